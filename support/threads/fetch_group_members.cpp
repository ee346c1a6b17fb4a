#include <cstdio>
#include <cstdlib>

#include "kernel/parms/disabled_threads.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "support/threads/thread_groups.hpp"

namespace {

// The eight-thread fetch choice offers the cycle's fetch slot to the first
// half of a fetch group's member list only (its round-robin ring has as many
// places as a group of the shipped grouping has members); the list holds the
// build's threads in order, so a thread placed further down never fetches.
constexpr int kOfferedMembers = CORVANE_THREADS / 2;

// The place of thread t in its fetch group's member list.
int member_place(int t) {
  int place = 0;
  for (int u = 0; u < t; ++u) place += calc_trace_grup_ifu(u) == calc_trace_grup_ifu(t);
  return place;
}

}  // namespace

void check_fetch_group_members() {
  if constexpr (CORVANE_THREADS != 8) return;
  const kernel::RunParameters& p = kernel::run_parameters;
  for (int t = 0; t < p.number_of_traces && t < CORVANE_THREADS; ++t) {
    if (kernel::thread_disabled(t)) continue;
    const int place = member_place(t);
    if (place < kOfferedMembers) continue;
    std::fprintf(stderr,
                 " trace_grup_alg_ifu = %d ??? it puts thread %d in fetch group %d behind %d other threads; the "
                 "eight-thread fetch choice offers the fetch slot to the first %d threads of a group only, so the "
                 "thread would never fetch\n",
                 p.trace_grup_alg_ifu, t, calc_trace_grup_ifu(t), place, kOfferedMembers);
    std::exit(1);
  }
}
