// The plain methods of the mapper that the prefetch scheduler calls on the
// mapper each cycle, for it to run their built bodies as functions
// (call_built); each is still defined as its method for its other callers.
#pragma once

#include "kernel/method.hpp"

namespace model {

void backfill_uniq_quads(kernel::Ctx c);
void set_sar_side_latch(kernel::Ctx c);
void sar_bypass_arb(kernel::Ctx c);

}  // namespace model
