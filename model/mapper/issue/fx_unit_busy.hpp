// The busy test and the busy record of an FX/LS operation's unit, for the
// issue test and the selection to run as functions.
#pragma once

#include "kernel/method.hpp"

namespace model {

// True when the operation's unit is busy in this cycle (the body of the
// method check_fx_unit_busy).
bool check_fx_unit_busy(kernel::Ctx c);

// Records the operation's unit busy from this cycle (the body of the method
// log_fx_unit_busy).
void log_fx_unit_busy(kernel::Ctx c);

}  // namespace model
