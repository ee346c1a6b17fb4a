// The progress lines, the end test, and the calls after the end of the run.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "kernel/agents.hpp"
#include "kernel/driver/trace_end.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "kernel/run/cycle_steps.hpp"
#include "kernel/run/driver_state.hpp"
#include "kernel/run/output_streams.hpp"
#include "kernel/run/windows.hpp"

namespace run {
namespace {

constexpr int kLastDrainCycle = 499;           // the viewer window closes at the latest then

bool every_trace_ended() {
  const DriverState& s = state();
  for (int t = 0; t < s.threads; ++t)
    if (!driver::thread_done(*driver::stat_object, *driver::trace_readers[t], t)) return false;
  return true;
}

// The run's end point: max_inst, or with several threads the count at which
// the first trace to end had its last instruction completed (the statistics
// step's dump_max, which is max_inst until then).
std::int64_t end_point() {
  return std::min<std::int64_t>(driver::max_inst, driver::stat_object->dump_max);
}

// The completed count that count_thread selects has reached the end point;
// count_thread other than 0 to 2 never ends the run so.
bool limit_reached() {
  const model::stat_& st = *driver::stat_object;
  const auto limit = static_cast<std::uint64_t>(end_point());
  switch (kernel::run_parameters.count_thread) {
    case 2: return static_cast<std::uint64_t>(st.print_count) >= limit;
    case 0: return static_cast<std::uint64_t>(st.print_trace[0].number) >= limit;
    case 1: return static_cast<std::uint64_t>(st.print_trace[1].number) >= limit;
    default: return false;
  }
}

}  // namespace

void progress_line() {
  const model::stat_& st = *driver::stat_object;
  float& report_point = kernel::run_parameters.report_point;
  if (static_cast<float>(static_cast<std::uint64_t>(st.print_count)) < report_point) return;
  std::fprintf(stderr, " arch inst %d  time %f \n", static_cast<int>(st.print_count), state().time);
  for (int t = 0; t < state().threads; ++t)
    std::fprintf(stderr, " trace %d completed arch %d ", t, static_cast<int>(st.print_trace[t].number));
  std::fputs("\n", stderr);
  flush_and_force_errors();
  report_point = static_cast<float>(kernel::run_parameters.dump_interval) + report_point;
}

bool run_has_ended() {
  DriverState& s = state();
  const bool by_traces = driver::stat_object->end_of_trace_option2 != 0;
  if (!(by_traces ? every_trace_ended() : limit_reached())) return false;
  const model::stat_& st = *driver::stat_object;
  const int finished = driver::ending_thread;
  if (!by_traces && s.threads > 1 && finished >= 0 && end_point() < driver::max_inst)
    std::printf(" trace ended on trace %d ending, last arch inst %d completed, all threads %d at time %f\n", finished,
                static_cast<int>(st.kill_on[finished].count), static_cast<int>(st.print_count), s.time);
  else
    std::printf(by_traces ? " trace ended on both trace ending, max inst %d at time %f\n"
                          : " trace ended on max inst %d at time %f\n",
                driver::max_inst, s.time);
  s.ended = true;
  s.end_time = s.time;
  return true;
}

int after_the_end() {
  DriverState& s = state();
  const kernel::RunParameters& p = kernel::run_parameters;
  if (p.end_of_trace_option == 0) driver::trace_readers[0]->end_of_trace = 1;
  s.time += kCycle;
  T_execute_until(s.time);
  if (p.tolvane <= 0) return 1;
  clock_inc(1);
  const int t = static_cast<int>(s.time);
  const bool last = t == static_cast<int>(s.end_time) + kLastDrainCycle;
  if (driver::scroll_window == 0) {
    if (p.tolvane == 3 && t == p.scroll_begin) open_viewer_window();
    // A window the feed has closed leaves the stream writing: its last
    // records go out with the run's last cycle.
    else if (last) close_viewer_stream();
  } else if ((p.tolvane == 3 && t == p.scroll_end) || last) {
    close_viewer_window();
  }
  return 1;
}

}  // namespace run
