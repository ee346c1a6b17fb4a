// Thread 0's stage agent's call of the statistics step
// (ifetch_unit::print_stats_ctrl), run as a function where the step does not
// wait: with the built step in its slot, on the model's one schedule list,
// the hang check, the sampling and the counts run at once, and the step's
// report points (the reset, the end and the interval report), which may
// wait, are called from the stage agent only in a cycle that reaches one.
// The same steps in the same order; a stand-in a test put in the method's
// place, and a call off list 0, take the call by id.
#pragma once

#include "kernel/method.hpp"
#include "model/inventory/function_step.hpp"

namespace model::fetch_stats {

// co_await run_statistics_step(unit): the stage agent's call of the
// statistics step on its unit.
FunctionStep run_statistics_step(const kernel::Target& unit);

}  // namespace model::fetch_stats
