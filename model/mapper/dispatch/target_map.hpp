// The wait of target mapping at dispatch: an FPSCR or NON target whose pool
// has no free entry waits, once a cycle, until one frees; the op's thread's
// flush ends the op meanwhile. Target mapping itself never waits.
#pragma once

#include "kernel/method.hpp"
#include "model/mapper/dispatch/dispatch.hpp"

namespace model::dispatch {

// Whether the op's target register (op.reg, target slot op.j) must wait for
// a free entry before it is mapped.
bool waits_for_shared_entry(const Dispatch& d);

// The wait, a sub-call of the op's dispatch: the target's slot points nowhere
// while it waits.
kernel::Task<> wait_for_shared_entry(kernel::Ctx c);

}  // namespace model::dispatch
