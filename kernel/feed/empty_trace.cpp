// The run's refusal of a trace that holds no instruction (an empty file, or
// one of its file headers only): a run of nothing has no figures to report.
#include <cstdio>
#include <cstdlib>

#include "kernel/driver/run_state.hpp"
#include "kernel/driver/trace_end.hpp"
#include "kernel/feed/trace_feed.hpp"

void stop_on_empty_trace(const model::trace_read& reader) {
  if (reader.end_of_trace == 0 || reader.first_read == 0) return;
  const auto t = static_cast<std::size_t>(reader.trace_number);
  if (driver::stat_object->kill_on[t].restart == driver::kThreadDone) return;
  const auto& traces = driver::driver_parameters.whs;
  const auto w = static_cast<std::size_t>(reader.pelgan_trace);
  if (w < traces.size())
    std::fprintf(stderr, "ERROR: trace %s of thread %zu holds no instructions\n", traces[w].name.c_str(), t);
  else
    std::fprintf(stderr, "ERROR: thread %zu reads workload %zu, which has no trace\n", t, w);
  std::exit(1);
}
