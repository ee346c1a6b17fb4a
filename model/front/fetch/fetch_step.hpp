// The master fetch agent's call of a thread's fetch work
// (ifetch_unit::fetch_ctrl), run as a function where the fetch agent's
// coroutine would neither wait nor set anything up: once the master runs, from
// the model's start on, on the model's one schedule list, with the banner
// printed. The same steps in the same order; a buffer underflow's stop, which
// waits a cycle, is then called from the master; a stand-in a test put in the
// method's place, and every other case, take the call by id.
#pragma once

#include "kernel/method.hpp"
#include "model/inventory/function_step.hpp"

namespace model::fetch {

// co_await run_fetch_step(unit): the master's call of the thread's fetch work
// on its unit.
FunctionStep run_fetch_step(const kernel::Target& unit);

}  // namespace model::fetch
