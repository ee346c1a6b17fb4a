/*
 * Switches debug prints and pipe-viewer output on and off at two shared bounds of simulated time,
 * scroll_begin and scroll_end. The tests compare for equality, so a bound acts only when a call
 * arrives with exactly that time. The viewer keeps its state in driver::scroll_window; the debug
 * prints keep none.
 */
#include "kernel/run/windows.hpp"

#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "kernel/run/driver.hpp"
#include "kernel/run/output_streams.hpp"
#include "src/zaravi_intfc/zaravi_intfc.hpp"

namespace run {
namespace {

constexpr std::uint32_t kAdapterDebugFlag = 0x80000000u;

// quillon_debug 1 and 2 switch the trace adapter's prints, 2 and 3 the trace
// reader's.
void switch_trace_debug(bool on) {
  const auto& p = kernel::run_parameters;
  const char* state = on ? "on" : "off";
  if (p.quillon_debug <= 2) {
    std::fprintf(stderr, "QUILLON DEBUG - %s time %f.\n", state, global_time());
    if (on)
      kernel::run_parameters.trace_flags |= kAdapterDebugFlag;
    else
      kernel::run_parameters.trace_flags &= ~kAdapterDebugFlag;
  }
  if (p.quillon_debug >= 2) {
    std::fprintf(stderr, "ZARAVI DEBUG - %s time %f.\n", state, global_time());
    if (on)
      zaravi_debug_on();
    else
      zaravi_debug_off();
  }
}

}  // namespace

void trace_debug_window(int t) {
  if (kernel::run_parameters.quillon_debug <= 0) return;
  // When both bounds are equal, the prints go on and off again within one call.
  if (t == kernel::run_parameters.scroll_begin) switch_trace_debug(true);
  if (t == kernel::run_parameters.scroll_end) switch_trace_debug(false);
}

void open_viewer_window() {
  std::fprintf(stderr, "Java Scrolling - scroll on time %f.\n", global_time());
  flush_and_force_output();
  set_auto_stats(kPipeWrite);
  driver::scroll_window = 1;
}

void close_viewer_window() {
  std::fprintf(stderr, "Java Scrolling - scroll off time %f.\n", global_time());
  flush_and_force_output();
  // The mode leaves kPipeWrite before the writer is closed; the other order would leave writing
  // enabled on a closed writer.
  set_auto_stats(kPipeOff);
  close_file_writer();
  driver::scroll_window = 0;
}

void viewer_window_by_time(int t) {
  if (kernel::run_parameters.tolvane != 3) return;
  // Start-up may already have set scroll_window to 1 for a scroll_begin of 0 or 1; the window is
  // then not opened twice.
  if (driver::scroll_window == 0 && t == kernel::run_parameters.scroll_begin) open_viewer_window();
  if (driver::scroll_window == 1 && t == kernel::run_parameters.scroll_end) close_viewer_window();
}

}  // namespace run
