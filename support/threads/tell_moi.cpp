// The stall reason of a completing group. Only the first 16 stall-reason
// records of the completion-table entry take part.
#include "support/threads/model_functions.hpp"

#include <span>

namespace {

inline constexpr int kRecordsTakingPart = 16;
inline constexpr int kNoneFlushed = 100;
inline constexpr int kReasons = 98;
inline constexpr int kBandFirst = 8;  // reasons 8 to 17 count as one band
inline constexpr int kBandLast = 17;

bool in_band(int reason) { return reason >= kBandFirst && reason <= kBandLast; }

// The first reason with a non-zero counter, or -1. The counters are tested a
// block of eight at a time up to the block holding the first non-zero one:
// many records taking part hold zeros far into the row or all through it.
inline constexpr int kBlock = 8;

int first_reason(const model::Stall_reason_tag& r) {
  int j = 0;
  for (; j + kBlock <= kReasons; j += kBlock) {
    std::int64_t any = 0;
    for (int k = 0; k < kBlock; ++k) any |= r.why[j + k].count;
    if (any != 0) break;
  }
  for (; j < kReasons; ++j)
    if (r.why[j].count != 0) return j;
  return -1;
}

}  // namespace

int tell_moi(model::Cmpl_tag* entry, int mode, std::int64_t* result, int tag) {
  if (mode > 0) {
    for (int r = 0; r < kRecordsTakingPart; ++r)
      if (entry->stall_reason[r].flushed != 0) return static_cast<int>(entry->stall_reason[r].flushed);
    return kNoneFlushed;
  }
  int best = 0;
  model::Stall_reason_tag* chosen = nullptr;
  for (model::Stall_reason_tag& s : std::span(entry->stall_reason, kRecordsTakingPart)) {
    if (s.iid == 0 || s.ggtag != tag || entry->finished[s.op_num].done == 0) continue;
    const int j = first_reason(s);
    if (j < 0 || j <= best || (in_band(j) && in_band(best))) continue;
    best = j;
    chosen = &s;
  }
  if (best == 0) return 0;
  *result = chosen->iid;
  --chosen->why[best].count;
  return best;
}
