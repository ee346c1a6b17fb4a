// The fetch unit's four root agents of every hardware thread.
#pragma once

namespace run {

// Starts, thread by thread for each kind, the agents "stage", "fetch",
// "btcalc" and "decode" (with dec_before_if above 0 "decode" right after
// "stage"), each with period 1.0 on a new "Ctrl" structure and the thread's
// fetch unit. A root method missing from the registry stops the run.
void start_root_agents();

}  // namespace run
