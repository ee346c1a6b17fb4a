// The issue schedulers' question to the issue-slot reservation ring, as a
// function the selection can run in place of its call by id.
#pragma once

#include "kernel/method.hpp"

namespace model::lsu {

// On a fixed-point unit, for the side in the agent data's myside: whether an
// L1 prefetch reserved that side's load-store issue slot of this cycle. The
// body of the unit's look_at_L1_prefetch method.
bool look_at_L1_prefetch(kernel::Ctx c);

}  // namespace model::lsu
