// The steps of a driver cycle, shared by old_main's files.
#pragma once

namespace run {

// Moves each thread that asked for it (do_ifetch) back to its re-fetch point
// and refills its decode buffer; see reposition.cpp. Whether any thread asked.
bool reposition_threads();

// Prints the progress line when the completed count has passed the report
// point (at most one per cycle).
void progress_line();

// The end test; prints the end message and marks the run ended when it holds.
bool run_has_ended();

// A call after the end: the model runs on without refills; the viewer window
// is closed at the latest 499 cycles after the end. Returns 1.
int after_the_end();

// With use_TS_prob on, the third TS threshold is 2.0 (above every draw).
void apply_ts_threshold();

// Installs clean_exit_on_sig for SIGSEGV and the interrupt handler, which
// notes SIGINT, SIGTERM or SIGHUP for end_if_interrupted.
void install_crash_handler();

// After an interrupt: the interrupted line on both streams, the report so
// far and the viewer stream closed, then exit with status 128 plus the
// signal. Called at each cycle boundary; without an interrupt it returns.
void end_if_interrupted();

}  // namespace run
