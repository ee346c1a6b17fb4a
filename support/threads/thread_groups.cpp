/*
 * Turns a thread number into a group number under three separately chosen rules and keeps the
 * answers. keep_groups fills the table for the low thread numbers from the current run parameters,
 * while groups_beyond computes the groups of a single thread on request.
 */
#include "support/threads/thread_groups.hpp"

#include "kernel/parms/run_parameters.hpp"
#include "support/threads/kept_thread_groups.hpp"

namespace {

// The group of thread t under rule `rule`; `last_rule` is the highest rule the
// caller knows (the fetch side stops at 3).
int group_of(std::uint64_t t, std::int32_t rule, std::int32_t last_rule) {
  if (rule > last_rule) return 0;
  switch (rule) {
    // With 4 traces, threads 0 and 1 get group 0 and threads 2 and 3 get group 1.
    case 1: return t >= static_cast<std::uint64_t>(kernel::run_parameters.gps_number_of_traces / 2) ? 1 : 0;
    case 2: return static_cast<int>(t & 1);
    case 3: return (t & 2) != 0 ? 1 : 0;  // threads 2, 3, 6 and 7
    // Pairs neighbours: threads 6 and 7 get group 3.
    case 4: return static_cast<int>(t >> 1);
    default: return 0;
  }
}

}  // namespace

int calc_trace_grup(std::uint64_t thread) { return group_of(thread, kernel::run_parameters.trace_grup_alg, 4); }

int calc_trace_grup_ifu(std::uint64_t thread) {
  return group_of(thread, kernel::run_parameters.trace_grup_alg_ifu, 3);
}

int calc_trace_grup_vsx(std::uint64_t thread) {
  return group_of(thread, kernel::run_parameters.trace_grup_alg_vsx, 4);
}

namespace thread_groups {

namespace {

Groups groups_of(std::uint64_t thread) {
  return {calc_trace_grup(thread), calc_trace_grup_ifu(thread), calc_trace_grup_vsx(thread)};
}

}  // namespace

const Groups& groups_beyond(std::uint64_t thread) {
  // One shared slot backs the returned reference, so the next call overwrites what an earlier
  // caller still holds.
  kept.beyond = groups_of(thread);
  return kept.beyond;
}

void keep_groups() {
  kept.rules = rules_of(kernel::run_parameters);
  for (std::uint64_t t = 0; t < kKeptThreads; ++t) kept.groups[t] = groups_of(t);
}

}  // namespace thread_groups
