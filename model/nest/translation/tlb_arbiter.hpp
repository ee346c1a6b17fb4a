// The TLB arbiter's sleep: while no request slot is valid, the token is free
// with no grace left and no first-level data-ERAT entry is protected, the
// arbiter's cycle changes nothing, so it sleeps. Whoever fills a request slot,
// takes the token or protects an entry wakes it.
#pragma once

#include <cstddef>

#include "kernel/sleep.hpp"
#include "model/common/group_wait.hpp"

namespace model::translation {

// The arbiter's list lies past the groups' lists of every thread.
inline kernel::SleepList& tlb_arbiter_sleepers() {
  return kernel::sleep_list(static_cast<std::size_t>(CORVANE_THREADS) * kTagLists);
}

inline void wake_tlb_arbiter() { kernel::wake(tlb_arbiter_sleepers()); }

}  // namespace model::translation
