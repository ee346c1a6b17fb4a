// The plain methods of the instruction-fetch unit that the fetch agent calls
// on the unit each cycle, for it to run their built bodies as functions
// (call_built, run_built_here); each is still defined as its method for its
// other callers.
#pragma once

#include "kernel/method.hpp"

namespace model {

void check_ifu_go(kernel::Ctx c);
void update_clb_stat(kernel::Ctx c);
void Bren_eat_update(kernel::Ctx c);

}  // namespace model
