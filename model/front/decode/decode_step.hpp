// The master decoder's sub-call of a thread's decode step
// (ifetch_unit::decode_ctrl), run as a function where the step's coroutine
// would neither wait nor set up the master decoder: in a cycle from the
// model's start on, once the master decoder runs, on the model's one schedule
// list. The same steps in the same order; a stand-in a test put in the
// method's place, and every other case, take the call by id.
#pragma once

#include "kernel/method.hpp"
#include "model/inventory/built_steps.hpp"

namespace model {
struct mapper;
struct stat_;
}  // namespace model

namespace model::decode {

// The decode step's work as a sub-call: the thread's words, the decode cycle
// unless the stage word says it ran, the end of the cycle; true.
bool decode_step(kernel::Ctx c);

using DecodeStep = BuiltStep<methods::ifetch_unit::decode_ctrl, &decode_step, kernel::Expect::Truth>;

// Whether the cycle's sub-calls run the step as a function: the built step in
// its slot, the master decoder set up and on the one schedule list, the model
// started. The master asks once a cycle: no decode step writes what it reads,
// and every thread's unit has the master's mapper and statistics object.
bool steps_run_as_function(const mapper& map, const stat_& st);

// co_await run_decode_step(c, unit, as_function): the call from the master
// decoder's body, whose context is c, of the decode step on the thread's unit,
// as a function where the cycle's steps_run_as_function said so; true.
DecodeStep run_decode_step(kernel::Ctx c, kernel::Target unit, bool as_function);

}  // namespace model::decode
