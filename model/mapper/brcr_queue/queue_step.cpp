#include "model/mapper/brcr_queue/queue_step.hpp"

#include <cstdio>

#include "kernel/agents.hpp"
#include "model/mapper/brcr_queue/brcr.hpp"
#include "model/mapper/brcr_queue/cr_entry.hpp"
#include "model/mapper/issue/unified_queue.hpp"

namespace model::brcr {
namespace {

constexpr int kHistogram = static_cast<int>(std::extent_v<decltype(stat_::POWER_BRQ_HISTO)>);
constexpr int kQueueRows = static_cast<int>(std::extent_v<decltype(stat_::temp_q_count)>);
constexpr std::int64_t kOccupancyColumns = std::extent_v<decltype(stat_::BRQ), 1>;
constexpr int kTricklePositions = static_cast<int>(std::extent_v<decltype(mapper::temp_trickle_count2)>);
static_assert(kBrEntries <= kTricklePositions && kCrEntries <= kTricklePositions);
// Branch compaction passes per cycle; each closes one gap below every entry.
constexpr int kBranchPasses = kFourThreads ? 2 : 10;
// How far below an empty CR position the compaction looks for an entry.
constexpr int kCrReach = kFourThreads ? 2 : kCrEntries;

// The per-slot counters of a queue-count row, by unified-queue slot.
constexpr std::int64_t Temp_q_count_tag::*kSlotCount[] = {
    &Temp_q_count_tag::side0, &Temp_q_count_tag::side1, &Temp_q_count_tag::side2, &Temp_q_count_tag::side3,
    &Temp_q_count_tag::side4, &Temp_q_count_tag::side5, &Temp_q_count_tag::side6, &Temp_q_count_tag::side7};

void clear_queue_counts(stat_& st) {
  for (Temp_q_count_tag& row : st.temp_q_count) row = {};
}

// One occupied entry of thread `thread` in the thread's and the totals row.
void count_entry(stat_& st, std::int64_t thread) {
  ++st.temp_q_count[thread].count;
  ++st.temp_q_count[all_threads_row()].count;
}

// The per-thread occupancy histogram of a queue: row r, column its count.
template <class Histogram>
void count_rows(stat_& st, Histogram& histogram) {
  for (int r = 0; r < kQueueRows; ++r) {
    const std::int64_t n = st.temp_q_count[r].count;
    if (n < kOccupancyColumns) ++histogram[r][n].count;
  }
}

// Marks a compaction move from `from` to `to` and counts the marks when done.
void mark_move(mapper& map, int from, int to) {
  map.temp_trickle_count2[from].src = 1;
  Temp_trickle_count_tag& d = map.temp_trickle_count2[to];
  if (d.src == 0) {
    d.dest = 1;
  } else {
    d.src = 0;
    d.both = 1;
  }
}

// Counts and clears the marks of the first `positions` positions: those of
// the queue compacted, the only ones its moves mark; the rest stay zero. A
// compaction that moved nothing leaves every mark zero and counts nothing.
template <class Trickle>
void count_trickles(mapper& map, Trickle& trickle, int positions) {
  for (int i = 0; i < positions; ++i) {
    Temp_trickle_count_tag& m = map.temp_trickle_count2[i];
    trickle[0][i].count += m.src;
    trickle[1][i].count += m.dest;
    trickle[2][i].count += m.both;
    m = {};
  }
}

bool debug_on(const stat_& st, std::int64_t above) { return in_print_window(st) && st.issue_debug > above; }

}  // namespace

void free_released_entries(mapper& map) {
  const std::int64_t t = now();
  for (Br_slot_tag& e : map.br_slot)
    if (e.iid == kHeld && e.ready_time <= t) e.iid = 0;
  for (Cr_slot_tag& e : map.cr_slot)
    if (e.iid == kHeld && e.ready_time <= t) e.iid = 0;
}

void count_readiness(stat_& st) {
  if (st.br_ready_in_queue != 0) ++st.POWER_BRQ_READY;
  if (st.cr_ready_in_queue != 0) ++st.POWER_CRQ_READY;
  st.br_ready_in_queue = 0;
  st.cr_ready_in_queue = 0;
}

void count_branch_queue(const mapper& map, stat_& st) {
  // The rows are counted here, not in temp_q_count: the CR queue's count,
  // which follows in the same step, clears that table before it counts.
  std::int64_t rows[kQueueRows] = {};
  int n = 0;
  for (int v = 0; v < kBrEntries; ++v) {
    const Br_slot_tag& e = map.br_slot[v];
    if (e.iid == 0) continue;
    ++st.POWER_BRQ_ENTRY_HISTO[v].count;
    ++n;
    ++rows[e.trace_iss];
    ++rows[all_threads_row()];
  }
  if (n < kHistogram) ++st.POWER_BRQ_HISTO[n].count;
  for (int r = 0; r < kQueueRows; ++r)
    if (rows[r] < kOccupancyColumns) ++st.BRQ[r][rows[r]].count;
}

int count_cr_queue(mapper& map, stat_& st) {
  clear_queue_counts(st);
  Temp_q_count_tag& all = st.temp_q_count[all_threads_row()];
  int n = 0;
  for (int v = 0; v < kCrEntries; ++v) {
    const Cr_slot_tag& e = map.cr_slot[v];
    if (e.iid == 0) continue;
    ++st.POWER_CRQ_ENTRY_HISTO[v].count;
    ++n;
    count_entry(st, e.trace_iss);
    if (e.is_mfspr == 0) continue;
    if (e.slot < 0 || e.slot >= 8) return -1;
    ++(st.temp_q_count[e.trace_iss].*kSlotCount[e.slot]);
    ++(all.*kSlotCount[e.slot]);
    if (debug_on(st, 6))
      std::fprintf(stderr, "count cr  quad id %d trace %d slot %d at %f\n", static_cast<int>(e.iid),
                   static_cast<int>(e.trace_iss), static_cast<int>(e.slot), kernel::pass_time());
  }
  if (n < kHistogram) ++st.POWER_CRQ_HISTO[n].count;
  issue::add_to_unified_counts(map, all);
  count_rows(st, st.CRQ);
  return n;
}

bool cr_unit_blocked(const mapper& map) {
  const std::int64_t t = now();
  if (map.block_cru[t % 16].xtime != t) return false;
  if (debug_on(*deref<stat_>(map.stat_), 4)) std::fprintf(stderr, "CRU BLOCK ISSUE @ %f\n", kernel::pass_time());
  return true;
}

bool cr_candidate(const Cr_slot_tag& e) { return e.iid != 0 && e.iid != kHeld && e.exec == 0; }

void compact_branch_queue(mapper& map, stat_& st) {
  // A pass that moves nothing leaves the queue as it was, so every pass after
  // it would move nothing either.
  bool moved = true;
  bool any_moved = false;
  for (int pass = 0; pass < kBranchPasses && moved; ++pass) {
    moved = false;
    for (int p = kBrEntries - 1; p >= 1; --p) {
      if (map.br_slot[p].iid != 0 || map.br_slot[p - 1].iid == 0) continue;
      map.br_slot[p] = map.br_slot[p - 1];
      map.br_slot[p - 1].iid = 0;
      mark_move(map, p - 1, p);
      moved = any_moved = true;
    }
  }
  if (any_moved) count_trickles(map, st.POWER_BRQ_TRICKLE, kBrEntries);
}

void compact_cr_queue(mapper& map, stat_& st) {
  bool moved = false;
  for (int p = kCrEntries - 1; p >= 1; --p) {
    if (map.cr_slot[p].iid != 0) continue;
    for (int q = p - 1; q >= 0 && q >= p - kCrReach; --q) {
      if (map.cr_slot[q].iid == 0) continue;
      move_cr_entry(map, p, q);
      mark_move(map, q, p);
      moved = true;
      break;
    }
  }
  if (moved) count_trickles(map, st.POWER_CRQ_TRICKLE, kCrEntries);
}

}  // namespace model::brcr
