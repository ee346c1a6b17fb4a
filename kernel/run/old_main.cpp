// old_main: one simulated cycle of the run (the first call also starts it);
// corvane_main: the program's loop of cycles and the drain after the end.
#include "kernel/agents.hpp"
#include "kernel/feed/trace_feed.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "kernel/run/cycle_steps.hpp"
#include "kernel/run/driver.hpp"
#include "kernel/run/driver_state.hpp"
#include "kernel/run/output_streams.hpp"
#include "kernel/run/startup.hpp"
#include "kernel/run/windows.hpp"
#include "support/dumps/dumps.hpp"
#include "support/fetch_groups/lookup_writes.hpp"
#include "support/random/random_streams.hpp"
#include "support/wrong_path/wrong_path.hpp"

namespace run {
namespace {

// Keeps every thread's ring filled ahead of its head, then serves the
// repositioning requests, refilling again after each round.
void refill_rings() {
  const DriverState& s = state();
  const std::int64_t ahead = kernel::run_parameters.correct_path_adv;
  // A repositioned head can leave too little read ahead of it, so every round that served a
  // request is followed by another fill; the loop ends when no thread asks.
  for (;;) {
    for (int t = 0; t < s.threads; ++t) {
      model::trace_read& r = *driver::trace_readers[t];
      // With correct_path_adv 200 and the head at arch_id 1000, the ring is filled while
      // tail_arch_count is below 1200, by one fill call per round.
      if (r.tail_arch_count < r.I[r.head_count % kRingSize].arch_id + ahead) {
        fill_inst_buffer(&r, s.time);
        fetch_group::lookup_inputs_written(t);
      }
      stop_on_empty_trace(r);
    }
    if (!reposition_threads()) return;
  }
}

int cycle() {
  DriverState& s = state();
  const kernel::RunParameters& p = kernel::run_parameters;
  refill_rings();
  // Time advances only after the refill, so the model's step finds the rings and decode buffers
  // already served.
  s.time += kCycle;
  const int t = static_cast<int>(s.time);
  trace_debug_window(t);
  T_execute_until(s.time);
  // Both bounds are exclusive: begin 100 and end 200 print at times 101 to 199.
  if ((p.ifx_recording & 1) != 0 && p.ifx_recording_begin < s.time && s.time < p.ifx_recording_end) print_IF1(s.time);
  driver::completed_copy = static_cast<std::int32_t>(driver::stat_object->print_count);
  if ((p.tolvane == 3 || p.scroll_pipe == 3) && t == p.scroll_end) flush_and_force_output();
  if (p.tolvane > 0) {
    clock_inc(1);
    viewer_window_by_time(t);
  }
  progress_line();
  return run_has_ended() ? 1 : 0;
}

}  // namespace

void apply_ts_threshold() {
  const kernel::RunParameters& p = kernel::run_parameters;
  if (p.use_TS_prob > 0) set_TS_thresholds(p.use_TS_prob_thresholds[0], p.use_TS_prob_thresholds[1], 2.0);
}

}  // namespace run

int old_main(int argc, char** argv) {
  run::DriverState& s = run::state();
  // Installed before start_up, so an interrupt during start-up is already noted and acted on at
  // the next call.
  if (s.first_call) run::install_crash_handler();
  run::end_if_interrupted();
  run::apply_ts_threshold();
  if (s.ended) {
    // After the end, requests are still served from what the rings hold, but nothing refills them.
    if (kernel::run_parameters.end_of_trace_option > 0) run::reposition_threads();
    return run::after_the_end();
  }
  if (s.first_call) run::start_up(argc, argv);
  return run::cycle();
}

int corvane_main(int argc, char** argv) {
  while (old_main(argc, argv) <= 0) {
  }
  // The call that found the end is not counted: an end at time 1200 drains through 1201 to 1700,
  // which takes in the viewer's last closing point at 1699.
  for (int i = 0; i < run::kDrainCycles; ++i) old_main(argc, argv);
  return 0;
}
