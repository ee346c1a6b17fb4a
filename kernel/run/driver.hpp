// The run driver: the model program's entry point. `corvane_main` steps the
// model one processor cycle per call of `old_main` until the end test holds,
// drains it for a fixed number of further cycles and ends the process.
#pragma once

// The program's main: calls old_main until it returns above 0, then exactly
// kDrainCycles more times; returns the process's exit status (0).
int corvane_main(int argc, char** argv);

// One simulated cycle; the first call also does the start-up. 0 while the run
// goes on, 1 on the call that finds the end and on every later call.
int old_main(int argc, char** argv);

// The SIGSEGV handler: reports the crash with a stack dump and the statistics
// report, then ends the process.
[[noreturn]] void clean_exit_on_sig(int sig);

// Prints the stack of the running process through the debugger, when one is
// installed.
void dumpstack();

namespace run {

inline constexpr int kDrainCycles = 500;

// The driver's simulated time; 1.0 is one processor cycle.
double global_time();

}  // namespace run
