// The master decoder's sub-call of a thread's decode step
// (ifetch_unit::decode_ctrl), run as a function where the step's coroutine
// would neither wait nor set up the master decoder: in a cycle from the
// model's start on, once the master decoder runs, on the model's one schedule
// list. The same steps in the same order; a stand-in a test put in the
// method's place, and every other case, take the call by id.
#pragma once

#include "kernel/method.hpp"
#include "model/inventory/built_steps.hpp"

namespace model::decode {

// The decode step's work as a sub-call: the thread's words, the decode cycle
// unless the stage word says it ran, the end of the cycle; true.
bool decode_step(kernel::Ctx c);

using DecodeStep = BuiltStep<methods::ifetch_unit::decode_ctrl, &decode_step, kernel::Expect::Truth>;

// co_await run_decode_step(c, unit): the call from the master decoder's
// body, whose context is c, of the decode step on the thread's unit; true.
DecodeStep run_decode_step(kernel::Ctx c, kernel::Target unit);

}  // namespace model::decode
