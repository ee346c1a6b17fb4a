// The stall reason of a completing group. Only the first 16 stall-reason
// records of the completion-table entry take part.
#include "support/threads/model_functions.hpp"

#include <bit>
#include <cstdint>
#include <iterator>
#include <span>

#include "model/common/host_stores.hpp"
#include "model/common/stall_counts.hpp"

namespace {

inline constexpr int kRecordsTakingPart = 16;
inline constexpr int kNoneFlushed = 100;
inline constexpr int kReasons = 98;
inline constexpr int kBandFirst = 8;  // reasons 8 to 17 count as one band
inline constexpr int kBandLast = 17;

bool in_band(int reason) { return reason >= kBandFirst && reason <= kBandLast; }

// The first reason with a non-zero counter, or -1. The counters are tested a
// block at a time up to the block holding the first non-zero one: a record
// of a finished operation whose counters were all taken holds zeros all
// through its row, and is tested again every cycle its group waits. The
// first block is short: it holds the dispatch hold's counter (reason 1),
// which the search then finds with few tests.
struct Block {
  int from, n;
};
inline constexpr Block kBlocks[] = {{0, 8}, {8, 16}, {24, 16}, {40, 16}, {56, 16}, {72, 16}, {88, 8}};
static_assert(kBlocks[std::size(kBlocks) - 1].from + kBlocks[std::size(kBlocks) - 1].n <= kReasons);

[[gnu::always_inline]] inline int first_reason(const model::Stall_reason_tag& r) {
  int j = 0;
  for (const Block& b : kBlocks) {
    std::int64_t any = 0;
    for (int k = 0; k < b.n; ++k) any |= r.why[b.from + k].count;
    if (any != 0) break;
    j = b.from + b.n;
  }
  for (; j < kReasons; ++j)
    if (r.why[j].count != 0) return j;
  return -1;
}

// The highest first reason among the group's finished records taking part;
// a reason of the band does not displace a chosen one of the band.
struct Choice {
  int best = 0;
  model::Stall_reason_tag* chosen = nullptr;
  std::int64_t* row_marks = nullptr;  // the entry's stall-row marks, or null: every record is tested
};

[[gnu::always_inline]] inline bool takes_part(const model::Cmpl_tag& entry, const model::Stall_reason_tag& s,
                                              int tag) {
  return s.iid != 0 && s.ggtag == tag && entry.finished[s.op_num].done != 0;
}

// Record s's first reason j (-1: none) against the choice so far.
[[gnu::always_inline]] inline void weigh(Choice& c, int j, model::Stall_reason_tag& s) {
  if (j <= c.best || (in_band(j) && in_band(c.best))) return;
  c.best = j;
  c.chosen = &s;
}

// The walk stays a loop: it runs for every waiting group each cycle, and one
// copy of the block search touches fewer instruction lines than sixteen,
// which costs more than the loop's own steps over the empty records. With
// stall-row marks it visits the marked records only, in record order (a
// record without its mark holds zeros, and has no first reason), and takes
// the mark off a record taking part that it finds empty: a finished
// operation's record whose counters were all taken is then not read again
// while its group waits.
[[gnu::always_inline]] inline void choose_reason(model::Cmpl_tag& entry, const int& tag, Choice& c) {
  if constexpr (model::kStallRowMarks) {
    constexpr std::uint32_t kAll = (std::uint32_t{1} << kRecordsTakingPart) - 1;
    std::uint32_t rows = c.row_marks != nullptr ? static_cast<std::uint32_t>(*c.row_marks) & kAll : kAll;
#pragma clang loop unroll(disable)
    for (; rows != 0; rows &= rows - 1) {
      const int r = std::countr_zero(rows);
      model::Stall_reason_tag& s = entry.stall_reason[r];
      if (!takes_part(entry, s, tag)) continue;
      const int j = first_reason(s);
      if (j < 0 && c.row_marks != nullptr) *c.row_marks &= ~(std::int64_t{1} << r);
      weigh(c, j, s);
    }
  } else {
#pragma clang loop unroll(disable)
    for (model::Stall_reason_tag& s : std::span(entry.stall_reason, kRecordsTakingPart))
      if (takes_part(entry, s, tag)) weigh(c, first_reason(s), s);
  }
}

}  // namespace

int tell_moi(model::Cmpl_tag* entry, int mode, std::int64_t* result, int tag, std::int64_t* row_marks) {
  if (mode > 0) {
    for (int r = 0; r < kRecordsTakingPart; ++r)
      if (entry->stall_reason[r].flushed != 0) return static_cast<int>(entry->stall_reason[r].flushed);
    return kNoneFlushed;
  }
  // On a host with 32-byte vector stores the rows' tests load 32 bytes at a time.
  Choice c;
  c.row_marks = row_marks;
  model::run_for_host_stores<&choose_reason>(*entry, tag, c);
  if (c.best == 0) return 0;
  *result = c.chosen->iid;
  --c.chosen->why[c.best].count;
  return c.best;
}
