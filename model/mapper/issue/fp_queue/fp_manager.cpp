// One cycle of the FP/VSX issue-queue manager, after the FX/LS manager's: it
// frees released places, counts occupancy into the statistics and the
// unified-queue counters dispatch tests, draws the FPU priority, runs the
// selection unless the queue is empty or the block window is open, and moves
// entries up into free places.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "kernel/parm_replace.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fp_queue/fp_queue.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "model/mapper/issue/unified_queue.hpp"
#include "support/threads/model_functions.hpp"

namespace model::issue {
namespace {

using namespace kernel;

constexpr std::int64_t kFpuPriorityDraw = 66;   // random code: 1 with probability 1/2
constexpr int kReach = kFourThreads ? 4 : 10;   // the farthest an entry moves in a cycle
constexpr int kEntryHistogram = 100;            // positions and counts the power histograms keep
constexpr std::int64_t kLongestRun = 20;        // log2 buckets of the empty runs; 20 takes the longer

int w(std::int64_t v) { return static_cast<int>(v); }

// Frees the released places whose time has come, and clears the bits of the
// free places; false when every place is free then.
bool free_released_places(mapper& m, std::int64_t t) {
  FpTaken& taken = fp_taken(m);
  each_taken_rising(taken, [&](int p) {
    Fp_slot_tag& f = m.fp_slot[p];
    if (f.iid == kReleased && f.ready_time <= t) f.iid = 0;
    if (f.iid == 0) taken.remove(p);
    return true;
  });
  return !taken.none();
}

// Counts the occupied places (released ones too) into the scratch op's x, the
// VSX ones into z, and per thread and slot into temp_q_count; false when a
// place names a slot above 7.
bool count_places(const mapper& m, inst& s, stat_& st) {
  const std::int64_t all = all_threads_row();
  bool valid = true;
  each_taken_rising(fp_taken(m), [&](int p) {
    const Fp_slot_tag& f = m.fp_slot[p];
    if (f.iid == 0) return true;
    if (p < kEntryHistogram) ++st.POWER_FPQ_ENTRY_HISTO[p].count;
    ++s.x;
    if (f.vmx_type2 != 0) ++s.z;
    ++st.temp_q_count[f.trace_iss].count;
    ++st.temp_q_count[all].count;
    if (f.slot < 0 || f.slot > 7) {
      valid = false;
      return false;
    }
    ++quad_count(st.temp_q_count[f.trace_iss], f.slot);
    ++quad_count(st.temp_q_count[all], f.slot);
    if (issue_gate(st, 6))
      std::fprintf(stderr, "count fp  quad id %d trace %d slot %d at [%d] at %f\n", w(f.iid_orig), w(f.trace_iss),
                   w(f.slot), p, pass_time());
    return true;
  });
  return valid;
}

// Adds the queue's occupancy to the counters the FX/LS manager filled.
void fold_into_unified_counts(mapper& m, const stat_& st, std::int64_t t) {
  add_to_unified_counts(m, st.temp_q_count[all_threads_row()]);
  for (int k = 0; k < CORVANE_THREADS; ++k) m.unified_queue_thread[t % 10][k].count += st.temp_q_count[k].count;
}

// A run of cycles without entries of a kind ends when one is there again.
void book_empty_run(stat_& st, int kind, std::int64_t count, std::int64_t& run) {
  if (count == 0) {
    ++run;
    return;
  }
  if (run == 0) return;
  const std::int64_t bucket = log_base2(static_cast<std::uint32_t>(run));
  ++st.POWER_VMQ_EMPTY_HISTO[kind][bucket < kLongestRun ? bucket : kLongestRun].count;
  run = 0;
}

// From the top down, a free place takes the highest occupied place at most
// kReach below it. Only the moves are made: the free places that find nothing
// within reach are passed over, down to the first that reaches an occupied one.
void compact(mapper& m, Header* owner) {
  FpTaken& taken = fp_taken(m);
  const auto held = [&](int p) {
    if (m.fp_slot[p].iid != 0) return true;
    taken.remove(p);
    return false;
  };
  bool moved = false;
  for (int x = kFpPlaces - 1; x >= 1;) {
    if (taken.has(x) && held(x)) {
      --x;
      continue;
    }
    int below = taken.highest_at_or_below(x - 1);
    while (below >= 0 && !held(below)) below = taken.highest_at_or_below(below - 1);
    if (below < 0) break;
    const int to = std::min(x, below + kReach);
    move_fp_place(m, owner, below, to);
    moved = true;
    x = to - 1;
  }
  if (moved) garbage_collection();
}

// The cycle's occupancy histograms and empty runs once the places are
// counted, and the FPU priority draw.
void book_cycle(mapper& m, const inst& s, stat_& st) {
  for (std::size_t j = 0; j < std::size(st.temp_q_count); ++j) {
    const std::int64_t n = st.temp_q_count[j].count;
    if (n >= 0 && n < 200) ++st.FPQ[j][n].count;
  }
  book_empty_run(st, 0, s.z, m.vmq_empty_in_a_row);
  book_empty_run(st, 1, s.x, m.fpq_empty_in_a_row);
  if (s.x < kEntryHistogram) ++st.POWER_FPQ_HISTO[s.x].count;
  if (!kFourThreads) {
    m.fpu_priority = kFpuPriorityDraw;
    T_parm_replace(&m.fpu_priority);
    if (issue_gate(st, 1)) std::fprintf(stderr, "FPU PRIO %d @ %f\n", w(m.fpu_priority), pass_time());
  }
}

}  // namespace

bool start_fp_cycle(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  stat_& st = stat_of(m);
  for (Issued_tag& unit : m.fpu_issue) unit.issued = 0;
  const bool occupied = free_released_places(m, issue::now());
  s.val1 = s.val2 = s.v = s.w = s.x = s.z = 0;
  for (Temp_q_count_tag& row : st.temp_q_count) row = {};
  // An empty queue counts no place, adds nothing to the unified counts and
  // selects nothing.
  if (!occupied) book_cycle(m, s, st);
  return occupied;
}

Task<> finish_fp_cycle(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  stat_& st = stat_of(m);
  const std::int64_t t = issue::now();
  if (!count_places(m, s, st)) co_await unhandled_value();
  fold_into_unified_counts(m, st, t);
  book_cycle(m, s, st);
  // The cycle is unsigned: a negative start never opens the window.
  const auto cycle = static_cast<std::uint64_t>(t);
  if (static_cast<std::uint64_t>(m.block_fp_issue_start) <= cycle &&
      cycle < static_cast<std::uint64_t>(m.block_fp_issue_end)) {
    ++st.STALL3[1].count;
  } else if (!co_await test(methods::mapper::schedule_fp_old_inst, c.object)) {
    co_await unhandled_value();
  }
  compact(m, c.object);
}

}  // namespace model::issue
