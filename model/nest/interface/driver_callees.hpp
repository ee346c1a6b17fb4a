// The plain methods of the nest that the nest driver and its odd and even
// cycle steps call on it, for them to run their built bodies as functions
// (test_built, test_built_here, run_built_here); each is still defined as its
// method for its other callers.
#pragma once

#include "kernel/method.hpp"

namespace model {

bool nest_announces(kernel::Ctx c);

}  // namespace model

namespace model::l15 {

bool select_dispatch(kernel::Ctx c);
bool pre_select_dispatch(kernel::Ctx c);
void select_stage3(kernel::Ctx c);
void select_stage2(kernel::Ctx c);
void select_stage0(kernel::Ctx c);
void select_stage1(kernel::Ctx c);

}  // namespace model::l15
