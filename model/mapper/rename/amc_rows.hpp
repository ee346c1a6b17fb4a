// The architected register cache (AMC) rows: the row hash, the victim-way
// choice and the search for the rename entry that holds a register's value.
#pragma once

#include <cstdint>
#include <iterator>

#include "model/mapper/rename/rename_words.hpp"

namespace model::rename {

// The row mask of each thread; the four-thread build has none.
constexpr std::int64_t kRowMask[8] = {
    0,  CORVANE_THREADS == 8 ? 0 : 16,  CORVANE_THREADS == 8 ? 16 : 0, 16,
    8,  CORVANE_THREADS == 8 ? 8 : 24,  CORVANE_THREADS == 8 ? 24 : 8, 24};

// True when a thread number has a row mask (every thread in the four-thread
// build, which has no mask).
inline bool has_row_mask(std::int64_t thread) {
  return kFourThreads || static_cast<std::uint64_t>(thread) <= 7;
}

// The AMC row of a register (within its class) of a thread with a row mask.
inline std::int64_t amc_row(std::int64_t reg, std::int64_t thread) {
  std::uint64_t r = static_cast<std::uint64_t>(reg);
  if (r > 31) r -= 32;
  if constexpr (!kFourThreads) r ^= static_cast<std::uint64_t>(kRowMask[thread]);
  return static_cast<std::int64_t>(r & 31);
}

// The way with the least tstamp from the bound 2^32 - 1, the later way on
// equal stamps; -1 when both stamps are above the bound.
inline int least_recent_way(const Amc_gpr_tag (&row)[2]) {
  std::uint64_t best = kLeastBound;
  int way = -1;
  for (int w = 0; w < 2; ++w) {
    if (static_cast<std::uint64_t>(row[w].tstamp) <= best) {
      best = static_cast<std::uint64_t>(row[w].tstamp);
      way = w;
    }
  }
  return way;
}

// The first way of a row that holds register `reg` of `thread`; -1 when
// neither does.
inline int way_holding(const Amc_gpr_tag (&row)[2], std::int64_t reg, std::int64_t thread) {
  for (int w = 0; w < 2; ++w)
    if (row[w].valid == 1 && row[w].reg_amc == reg && row[w].trace_amc == thread) return w;
  return -1;
}

// The rename entry of a pool half (an array or a span of entries) that holds
// register `reg` of `thread` as its oldest value: valid, not held by the SAR or
// a castout, the least `wid` (not above `wid_bound`), the higher index on equal
// `wid`; -1 when there is none.
template <class Pool>
int oldest_value_entry(const Pool& pool, std::int64_t reg, std::int64_t thread,
                       std::uint64_t wid_bound = ~std::uint64_t{0}) {
  std::uint64_t best = wid_bound;
  int found = -1;
  for (int i = 0; i < static_cast<int>(std::size(pool)); ++i) {
    const Rename_entry_tag& e = pool[i];
    if (e.valid == 0 || e.stop_dealloc != 0 || e.arch_reg != reg || e.trace_reg != thread) continue;
    if (static_cast<std::uint64_t>(e.wid) <= best) {
      best = static_cast<std::uint64_t>(e.wid);
      found = i;
    }
  }
  return found;
}

}  // namespace model::rename
