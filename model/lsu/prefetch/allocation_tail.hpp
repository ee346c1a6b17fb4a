// The parts of the stream allocation that the stride check shares: the
// victim of the access's half of the queue and the tail that starts a claimed
// stream.
#pragma once

#include "kernel/method.hpp"
#include "model/common/common.hpp"

namespace model::prefetch {

// The oldest unprotected entry of the side's half, the highest of equal ages,
// in `stream` (a and w hold the half's bounds); false when every entry of the
// half is protected.
bool choose_victim(L1Dcache& dc, inst& rec);

// The tail of an allocation whose entry `stream` is claimed and waited for:
// still the instruction's, the entry gets its ramp, its fields and its first
// L2 touches, and a load watches where its missing line came from.
kernel::Task<> join_allocation_tail(kernel::Ctx c);

}  // namespace model::prefetch
