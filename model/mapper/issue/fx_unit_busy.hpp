// The busy test of an FX/LS operation's unit, for the issue test to run as a
// function.
#pragma once

#include "kernel/method.hpp"

namespace model {

// True when the operation's unit is busy in this cycle (the body of the
// method check_fx_unit_busy).
bool check_fx_unit_busy(kernel::Ctx c);

}  // namespace model
