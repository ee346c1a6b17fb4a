// The TLB arbiter's sleep: while no request slot is valid, the token is free
// with no grace left and no first-level data-ERAT entry is protected, the
// arbiter's cycle changes nothing, so it sleeps. Whoever fills a request slot,
// takes the token or protects an entry wakes it.
#pragma once

#include "kernel/sleep.hpp"
#include "model/common/sleep_lists.hpp"

namespace model::translation {

inline kernel::SleepList& tlb_arbiter_sleepers() { return kernel::sleep_list(sleep_lists::kTlbArbiter); }

inline void wake_tlb_arbiter() { kernel::wake(tlb_arbiter_sleepers()); }

}  // namespace model::translation
