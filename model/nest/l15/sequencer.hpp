// The parts of the L1.5 sequencer: the steps of a finished reload and the
// end of a store's line write, and the L2 copy of a line.
#pragma once

#include "kernel/method.hpp"
#include "model/nest/l15/l15.hpp"

namespace model::l15 {

// True when an array slot of either interleave is busy in cycle `now`: the
// sequencer has a slot to step. Without one it only walks the interleaves.
bool array_slot_busy(const gps& g, Cycle now);

// The reload in slot `slot` of interleave i (agent words `i`, `o`) ends: the
// line is installed; true when the sequencer ends its work for the cycle.
kernel::Task<bool> install_reload(kernel::Ctx c, int slot);

// The line-state check of the store that wrote way `z` of set `b` (agent
// words), then either the RC machine's release or an FB request for the
// line; `stamp` marks the machine's dispatch time for the request.
kernel::Task<> finish_store_line(kernel::Ctx c, bool stamp);

// The way of the L2 directory holding the line (-1 when none); the class is
// left in `a_cg`.
kernel::Task<std::int64_t> l2_copy_of(kernel::Ctx c, std::int64_t addr, std::int64_t haddr);

}  // namespace model::l15
