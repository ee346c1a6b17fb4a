// The plain methods of the instruction-fetch unit that the decode cycle calls
// on the unit, for it to run their built bodies as functions
// (run_built_here); each is still defined as its method for its other
// callers.
#pragma once

#include "kernel/method.hpp"

namespace model {

void reg_read_count(kernel::Ctx c);
bool reg_read_count_inst(kernel::Ctx c);
void log_depend_regs(kernel::Ctx c);
bool check_fusion_regs(kernel::Ctx c);
bool grup_formation(kernel::Ctx c);
void update_clb_count(kernel::Ctx c);

}  // namespace model
