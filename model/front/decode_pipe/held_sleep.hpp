// An op that only the next stage's mark holds in its stage sleeps through its
// stage cycles instead of polling (in the builds where the issue-queue router
// never names a re-entry cycle): the mark's clearing wakes it (Pipe::mark),
// and so do the thread's flush-record writes and completion-tag moves, as
// they wake every operation waiting for its group. Its stall counts, one a
// cycle while it polled, are kept exact for their readers: the per-cycle
// sampler of the by-stage row takes a sleeping op as a stall of the cycle,
// and the cycles slept are booked when it resumes and whenever another
// reader asks first (stats::add_pending_samples).
#pragma once

#include <algorithm>
#include <cstdint>

#include "model/front/decode_pipe/stage_step.hpp"

namespace model::decode_pipe {

// The held cycles an op polls before it sleeps: most holds are short, and
// a sleep costs more than a poll or two.
inline constexpr std::int64_t kPollsBeforeSleep = 2;

// The op has polled its polls in its stage, only the next stage held it in
// this cycle's step, and the step of the next cycle would find the same
// unless a write that wakes it comes first.
inline bool held_quiet(const Pipe& p) {
  if constexpr (!kPipe.held_ops_sleep) return false;
  if (p.held_polls < kPollsBeforeSleep || !next_stage_marked(p)) return false;
  return p.map()->dispatch_info[p.group()].reset_order < static_cast<std::int64_t>(cycle());
}

// The op enters a stage, or was held in it for one more cycle (counted in
// the builds whose held ops sleep).
inline void start_polls(Pipe& p) {
  if constexpr (kPipe.held_ops_sleep) p.held_polls = 0;
}
inline void count_poll(Pipe& p) {
  if constexpr (kPipe.held_ops_sleep)
    p.held_polls = static_cast<std::uint8_t>(std::min<std::int64_t>(p.held_polls + 1, kPollsBeforeSleep));
}

// The op, held in this cycle, sleeps from the next on: its entry, or -1 when
// every entry is taken (it polls then).
int note_held(const Pipe& p);

// The op of the entry resumes: the stalls of the cycles it slept are booked
// and the entry freed.
void end_held(int entry);

// The stalls of every sleeping op up to the cycles their polls would have
// reached by now are booked.
void book_held_stalls();

// By stage, the sleeping ops whose stalls the by-stage row counts.
extern std::int64_t asleep_in_row[kHeldStages];

// The per-cycle sampler reads the by-stage row of stalls (and clears it
// after): a stage with a sleeping op has a stall in the cycle.
inline bool stalled_in_cycle(const stat_& st, std::int64_t stage) {
  return st.decode_stall[stage].count != 0 || (kPipe.held_ops_sleep && asleep_in_row[stage] != 0);
}
void note_sampled_cycle();
inline void note_stalls_sampled() {
  if constexpr (kPipe.held_ops_sleep) note_sampled_cycle();
}

}  // namespace model::decode_pipe
