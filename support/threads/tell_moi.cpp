// The stall reason of a completing group. Only the first 16 stall-reason
// records of the completion-table entry take part.
#include "support/threads/model_functions.hpp"

#include <iterator>
#include <span>

#include "model/common/host_stores.hpp"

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
};

// The walk stays a loop: it runs for every waiting group each cycle, and one
// copy of the block search touches fewer instruction lines than sixteen,
// which costs more than the loop's own steps over the empty records.
[[gnu::always_inline]] inline void choose_reason(model::Cmpl_tag& entry, const int& tag, Choice& c) {
#pragma clang loop unroll(disable)
  for (model::Stall_reason_tag& s : std::span(entry.stall_reason, kRecordsTakingPart)) {
    if (s.iid == 0 || s.ggtag != tag || entry.finished[s.op_num].done == 0) continue;
    const int j = first_reason(s);
    if (j < 0 || j <= c.best || (in_band(j) && in_band(c.best))) continue;
    c.best = j;
    c.chosen = &s;
  }
}

}  // namespace

int tell_moi(model::Cmpl_tag* entry, int mode, std::int64_t* result, int tag) {
  if (mode > 0) {
    for (int r = 0; r < kRecordsTakingPart; ++r)
      if (entry->stall_reason[r].flushed != 0) return static_cast<int>(entry->stall_reason[r].flushed);
    return kNoneFlushed;
  }
  // On a host with 32-byte vector stores the rows' tests load 32 bytes at a time.
  Choice c;
  model::run_for_host_stores<&choose_reason>(*entry, tag, c);
  if (c.best == 0) return 0;
  *result = c.chosen->iid;
  --c.chosen->why[c.best].count;
  return c.best;
}
