// The entries of the ops asleep in the decode pipe's stages, their wakes and
// the booking of the stall counts their polls would have made.
//
// The sampler reads the by-stage row once a cycle at its place in the pass
// and clears it; a poll counts in the first reading after it. An entry noted
// at that reading stands for the op's poll since the one before (its poll or
// the run that noted it), and an entry a poll since that reading belongs to
// is still noted at it (the op resumes only at its place in a later cycle).
// So the sampler takes the entries as stalls; the slept cycles after its
// last reading go into the row when the op resumes or another reader asks.
#include "model/front/decode_pipe/held_sleep.hpp"

#include <algorithm>
#include <bit>
#include <optional>

#include "kernel/sleep.hpp"
#include "stats/pending_samples.hpp"

namespace model::decode_pipe {

std::uint64_t held_on[kHeldStages];
std::int64_t asleep_in_row[kHeldStages];

namespace {

constexpr int kEntries = 64;  // one bit each
std::uint64_t held_entries;   // the entries in use

constexpr std::uint64_t kNever = ~std::uint64_t{0};
std::uint64_t last_sampled = kNever;  // the cycle of the sampler's last reading

// An op asleep in its stage: its pipe words, its agent, the stage whose mark
// holds it, whether the by-stage row counts it and whether the sampler reads
// before it in the pass, and the last cycles whose stalls are in the by-slot
// and the by-stage rows.
struct Held {
  std::optional<Pipe> pipe;
  Agent* agent = nullptr;
  std::int64_t held_by = 0;
  bool in_row = false;
  bool after_sampler = false;
  std::uint64_t booked = 0;
  std::uint64_t in_stage_row = 0;
};
Held held[kEntries];

// The kernel execution the entries belong to: a new one leaves the entries of
// the old one behind.
std::uint64_t execution;

void forget_other_runs() {
  if (execution == kernel::executions) [[likely]]
    return;
  held_entries = 0;
  for (std::uint64_t& on : held_on) on = 0;
  for (std::int64_t& n : asleep_in_row) n = 0;
  last_sampled = kNever;
  execution = kernel::executions;
}

// The entry's agent is still its op's (and not one of an earlier run's records).
bool mine(const Held& h) { return h.agent->data == header_of(h.pipe->op); }

// The stalls of the entry's op through cycle `through`, as its polls would
// have counted them: in the by-slot row and the dispatch path's time all
// since the last booking, in the by-stage row those the sampler has not read.
void book(Held& h, std::uint64_t through) {
  if (through <= h.booked) return;
  const Pipe& p = *h.pipe;
  stat_& st = *p.st();
  st.in_dispatch_path_time = std::max(st.in_dispatch_path_time, static_cast<std::int64_t>(through) + 1);
  if (h.in_row) {
    count_slot(p, st.POWER_DECODE_STALL, static_cast<std::int64_t>(through - h.booked));
    std::uint64_t from = h.in_stage_row;
    if (last_sampled != kNever) from = std::max(from, last_sampled - (h.after_sampler ? 1 : 0));
    if (through > from) st.decode_stall[p.stage].count += static_cast<std::int64_t>(through - from);
    h.in_stage_row = std::max(from, through);
  }
  h.booked = through;
}

template <class Visit>
void for_each_held(std::uint64_t entries, Visit visit) {
  for (std::uint64_t bits = entries; bits != 0; bits &= bits - 1) visit(std::countr_zero(bits));
}

}  // namespace

int note_held(const Pipe& p) {
  forget_other_runs();
  if (held_entries == ~std::uint64_t{0}) return -1;
  const int e = std::countr_one(held_entries);
  Held& h = held[e];
  h.pipe = p;
  h.agent = kernel::running.agent;
  h.held_by = p.stage + 1;
  h.in_row = counted_in(p, p.st()->decode_stall);
  h.after_sampler = last_sampled == cycle();
  h.booked = h.in_stage_row = cycle();
  held_entries |= std::uint64_t{1} << e;
  held_on[h.held_by] |= std::uint64_t{1} << e;
  if (h.in_row) ++asleep_in_row[p.stage];
  return e;
}

void end_held(int entry) {
  if (entry < 0) return;
  Held& h = held[entry];
  book(h, cycle() - 1);
  held_entries &= ~(std::uint64_t{1} << entry);
  held_on[h.held_by] &= ~(std::uint64_t{1} << entry);
  if (h.in_row) --asleep_in_row[h.pipe->stage];
}

void book_held_stalls() {
  if (held_entries == 0) return;
  forget_other_runs();
  for_each_held(held_entries, [](int e) {
    Held& h = held[e];
    // The agent's count is the cycle of its next poll (the pass reaching a
    // sleeper moves it on).
    if (mine(h)) book(h, kernel::cycle_count_of(*h.agent) - 1);
  });
}

void note_sampled_cycle() {
  forget_other_runs();
  last_sampled = cycle();
}

bool wake_held_on(std::int64_t stage) {
  forget_other_runs();
  for_each_held(held_on[stage], [](int e) {
    const Held& h = held[e];
    if (h.agent->execute_at_time == kernel::kAsleep && mine(h)) kernel::wake_one(h.agent);
  });
  return true;
}

namespace {

const bool kept = stats::keeps_pending_samples(&book_held_stalls);

}  // namespace
}  // namespace model::decode_pipe
