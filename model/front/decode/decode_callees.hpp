// The plain methods of the instruction-fetch unit that the decode cycle and
// the master decoder's selection call on a unit, for them to run their built
// bodies as functions (run_built_here, call_built); each is still defined as
// its method for its other callers.
#pragma once

#include "kernel/method.hpp"

namespace model {

void reg_read_count(kernel::Ctx c);
bool reg_read_count_inst(kernel::Ctx c);
void log_depend_regs(kernel::Ctx c);
bool check_fusion_regs(kernel::Ctx c);
bool grup_formation(kernel::Ctx c);
void update_clb_count(kernel::Ctx c);
bool detect_flush_state(kernel::Ctx c);

}  // namespace model
