// The wait of target mapping at dispatch: a target whose rail is empty (an
// earlier target of the dispatch group or another thread's group took it in
// this cycle) and whose pool has no free entry, or an FPSCR or NON target
// whose pool has none, waits, once a cycle, until its rail is refilled or an
// entry frees; the op's thread's flush ends the op meanwhile. The waiting op
// holds its thread group's dispatcher, so decode lets no later group of the
// thread group in. Target mapping itself never waits.
#pragma once

#include "kernel/method.hpp"
#include "model/mapper/dispatch/dispatch.hpp"

namespace model::dispatch {

// Whether the op's target register (op.reg, target slot op.j) must wait for
// an entry before it is mapped.
bool waits_for_entry(const Dispatch& d);

// The wait, a sub-call of the op's dispatch: the target's slot points nowhere
// while it waits.
kernel::Task<> wait_for_entry(kernel::Ctx c);

}  // namespace model::dispatch
