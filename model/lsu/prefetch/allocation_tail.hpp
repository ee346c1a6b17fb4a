// The parts of the stream allocation that the stride check and the stream
// update share: the victim of the access's half of the queue, the claim of
// an entry, the page question and the tail that starts a claimed stream.
#pragma once

#include "kernel/method.hpp"
#include "model/common/common.hpp"

namespace model::prefetch {

// The oldest unprotected entry of the side's half, the highest of equal ages,
// in `stream` (a and w hold the half's bounds); false when every entry of the
// half is protected.
bool choose_victim(L1Dcache& dc, inst& rec);

// The claim of entry `stream` for the instruction: its old stream is logged,
// its touch columns cleared and its sent touches and L2 feedback forgotten;
// the entry stays invalid until the new stream starts.
kernel::Task<> claim_entry(kernel::Ctx c);

// The answer (0 to 3) of the page-crossing check for the move from line
// address w to v in page class a; any other answer is a runtime error.
kernel::Task<std::int64_t> page_crossing(kernel::Ctx c);

// The tail of an allocation whose entry `stream` is claimed and waited for:
// still the instruction's, the entry gets its ramp, its fields and its first
// L2 touches, and a load watches where its missing line came from.
kernel::Task<> join_allocation_tail(kernel::Ctx c);

}  // namespace model::prefetch
