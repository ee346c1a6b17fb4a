#include "model/mapper/brcr_queue/queue_step.hpp"

#include <bit>
#include <cstdio>
#include <type_traits>

#include "kernel/agents.hpp"
#include "model/common/rolled_clear.hpp"
#include "model/mapper/brcr_queue/brcr.hpp"
#include "model/mapper/brcr_queue/cr_entry.hpp"
#include "model/mapper/issue/unified_queue.hpp"
#include "model/nest/any_set.hpp"
#include "stats/pending_samples.hpp"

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

// One occupied entry of thread `thread` in the thread's and the totals row.
void count_entry(stat_& st, std::int64_t thread) {
  ++st.temp_q_count[thread].count;
  ++st.temp_q_count[all_threads_row()].count;
}

// The rows above the totals row belong to no thread in use, so they count
// an empty queue every cycle: those samples are counted here, a run of
// cycles a queue, and added to column 0 of the rows when a reader asks
// (stats::add_pending_samples) or the statistics object or the threads in
// use change. A row there that holds a count takes it the ordinary way.
struct IdleRows {
  stat_* st = nullptr;
  int traces = 0;
  std::int64_t branch = 0, cr = 0;
};
constinit IdleRows idle_rows;

void add_idle_rows() {
  IdleRows& s = idle_rows;
  if (s.branch == 0 && s.cr == 0) return;
  for (int r = s.traces + 1; r < kQueueRows; ++r) {
    s.st->BRQ[r][0].count += s.branch;
    s.st->CRQ[r][0].count += s.cr;
  }
  s.branch = s.cr = 0;
}

const bool kept = stats::keeps_pending_samples(&add_idle_rows);

IdleRows& idle_rows_of(stat_& st, int traces) {
  IdleRows& s = idle_rows;
  if (s.st != &st || s.traces != traces) {
    add_idle_rows();
    s.st = &st;
    s.traces = traces;
  }
  return s;
}

// The per-thread occupancy histogram of a queue: row r, column its count
// (`rows[r]`). The rows above the totals row are booked as idle samples
// (`idle`) while all of them are empty. Both queues' counts take this one
// body, out of line, so that a cycle runs its code once.
using QueueRows = std::int64_t[kQueueRows];
using Histogram = decltype(stat_::BRQ);
static_assert(std::is_same_v<Histogram, decltype(stat_::CRQ)>);

[[gnu::noinline]] void count_rows(stat_& st, Histogram& histogram, std::int64_t IdleRows::*idle,
                                  const QueueRows& rows) {
  const int traces = static_cast<int>(all_threads_row());
  const int used = traces < kQueueRows ? traces + 1 : kQueueRows;
  for (int r = 0; r < used; ++r) {
    const std::int64_t n = rows[r];
    if (n < kOccupancyColumns) ++histogram[r][n].count;
  }
  std::int64_t above = 0;
  for (int r = used; r < kQueueRows; ++r) above |= rows[r];
  if (above == 0) {
    ++(idle_rows_of(st, traces).*idle);
    return;
  }
  for (int r = used; r < kQueueRows; ++r) {
    const std::int64_t n = rows[r];
    if (n < kOccupancyColumns) ++histogram[r][n].count;
  }
}

// The CR queue's rows, from its per-thread counts.
void count_cr_rows(stat_& st) {
  QueueRows rows;
  for (int r = 0; r < kQueueRows; ++r) rows[r] = st.temp_q_count[r].count;
  count_rows(st, st.CRQ, &IdleRows::cr, rows);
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

// Counts and clears the marks of the positions a compaction moved entries
// from or to, a bit each: the only ones its moves mark; every other mark is
// zero and counts nothing. A compaction that moved nothing counts nothing.
template <class Trickle>
void count_trickles(mapper& map, Trickle& trickle, std::uint32_t moved) {
  for (; moved != 0; moved &= moved - 1) {
    const int i = std::countr_zero(moved);
    Temp_trickle_count_tag& m = map.temp_trickle_count2[i];
    trickle[0][i].count += m.src;
    trickle[1][i].count += m.dest;
    trickle[2][i].count += m.both;
    m = {};
  }
}

// The occupied entries of a queue, a bit per position.
template <class Slot, std::size_t N>
std::uint32_t held_bits(const Slot (&slots)[N]) {
  static_assert(N <= 32);
  std::uint32_t bits = 0;
  for (std::size_t p = 0; p < N; ++p) bits |= static_cast<std::uint32_t>(slots[p].iid != 0) << p;
  return bits;
}

// The bits of positions 0 to p - 1.
std::uint32_t below(int p) { return (std::uint32_t{1} << p) - 1; }

bool debug_on(const stat_& st, std::int64_t above) { return st.issue_debug > above && in_print_window(st); }

// Empties an entry whose hold has run out; true when the entry is occupied
// after it. Only an occupied entry can be held, so the counts' walks free the
// held entries on their way.
template <class Slot>
bool occupied_after_hold(Slot& e, std::int64_t t) {
  if (e.iid == kHeld && e.ready_time <= t) e.iid = 0;
  return e.iid != 0;
}

}  // namespace

void count_readiness(stat_& st) {
  if (st.br_ready_in_queue != 0) ++st.POWER_BRQ_READY;
  if (st.cr_ready_in_queue != 0) ++st.POWER_CRQ_READY;
  st.br_ready_in_queue = 0;
  st.cr_ready_in_queue = 0;
}

void count_branch_queue(mapper& map, stat_& st) {
  // The rows are counted here, not in temp_q_count: the CR queue's count,
  // which follows in the same step, clears that table before it counts.
  const std::int64_t t = now();
  QueueRows rows = {};
  int n = 0;
  // The occupied entries by their bits, in order: a short walk, whose code
  // a cycle reads in few lines.
  for (std::uint32_t held = held_bits(map.br_slot); held != 0; held &= held - 1) {
    const int v = std::countr_zero(held);
    Br_slot_tag& e = map.br_slot[v];
    if (!occupied_after_hold(e, t)) continue;
    ++st.POWER_BRQ_ENTRY_HISTO[v].count;
    ++n;
    ++rows[e.trace_iss];
    ++rows[all_threads_row()];
  }
  if (n < kHistogram) ++st.POWER_BRQ_HISTO[n].count;
  count_rows(st, st.BRQ, &IdleRows::branch, rows);
}

int count_cr_queue(mapper& map, stat_& st) {
  clear_rolled(st.temp_q_count);
  // An empty queue, the common case, holds no entry to free, counts in the
  // empty bucket of every row and adds nothing to the unified queue's counts.
  if (NoCrEntry::known(&map) || !any_set(map.cr_slot, &Cr_slot_tag::iid)) {
    NoCrEntry::set(&map);
    ++st.POWER_CRQ_HISTO[0].count;
    count_cr_rows(st);
    return 0;
  }
  const std::int64_t t = now();
  Temp_q_count_tag& all = st.temp_q_count[all_threads_row()];
  int n = 0;
  for (int v = 0; v < kCrEntries; ++v) {
    Cr_slot_tag& e = map.cr_slot[v];
    if (e.iid == 0 || !occupied_after_hold(e, t)) continue;
    ++st.POWER_CRQ_ENTRY_HISTO[v].count;
    ++n;
    count_entry(st, e.trace_iss);
    if (e.is_mfspr == 0) continue;
    if (e.slot < 0 || e.slot >= 8) {
      // The failing step still leaves every hold that has run out freed.
      for (int w = v + 1; w < kCrEntries; ++w) occupied_after_hold(map.cr_slot[w], t);
      return -1;
    }
    ++(st.temp_q_count[e.trace_iss].*kSlotCount[e.slot]);
    ++(all.*kSlotCount[e.slot]);
    if (debug_on(st, 6))
      std::fprintf(stderr, "count cr  quad id %d trace %d slot %d at %f\n", static_cast<int>(e.iid),
                   static_cast<int>(e.trace_iss), static_cast<int>(e.slot), kernel::pass_time());
  }
  if (n < kHistogram) ++st.POWER_CRQ_HISTO[n].count;
  issue::add_to_unified_counts(map, all);
  count_cr_rows(st);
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
  // A pass walks down from the top and moves the entry below each free
  // position up into it, the position it leaves tested next. The occupied
  // bits, kept through every move, give the next position where the walk
  // moves an entry; the positions it would pass over are not tested. A pass
  // that moves nothing leaves the queue as it was, so every pass after it
  // would move nothing either.
  std::uint32_t held = held_bits(map.br_slot);
  std::uint32_t touched = 0;
  for (int pass = 0; pass < kBranchPasses; ++pass) {
    bool moved = false;
    // Free positions with an occupied one below, at or under the walk.
    for (std::uint32_t open = ~held & held << 1 & below(kBrEntries); open != 0;) {
      const int p = std::bit_width(open) - 1;
      map.br_slot[p] = map.br_slot[p - 1];
      map.br_slot[p - 1].iid = 0;
      mark_move(map, p - 1, p);
      held ^= std::uint32_t{3} << (p - 1);
      touched |= std::uint32_t{3} << (p - 1);
      open = ~held & held << 1 & below(p);
      moved = true;
    }
    if (!moved) break;
  }
  count_trickles(map, st.POWER_BRQ_TRICKLE, touched);
}

void compact_cr_queue(mapper& map, stat_& st) {
  // A free position takes the highest occupied one within reach below it.
  // Once no position below the walk is occupied, nothing further moves.
  if (NoCrEntry::known(&map)) return;
  std::uint32_t held = held_bits(map.cr_slot);
  std::uint32_t touched = 0;
  for (int p = kCrEntries - 1; p >= 1 && (held & below(p)) != 0; --p) {
    if ((held >> p & 1) != 0) continue;
    const std::uint32_t reach = held & below(p) & ~below(p - kCrReach > 0 ? p - kCrReach : 0);
    if (reach == 0) continue;
    const int q = std::bit_width(reach) - 1;
    move_cr_entry(map, p, q);
    mark_move(map, q, p);
    held ^= std::uint32_t{1} << p | std::uint32_t{1} << q;
    touched |= std::uint32_t{1} << p | std::uint32_t{1} << q;
  }
  count_trickles(map, st.POWER_CRQ_TRICKLE, touched);
}

}  // namespace model::brcr
