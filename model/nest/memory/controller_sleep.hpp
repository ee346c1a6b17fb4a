// The memory controller's sleep: while both in-transit rings and both queues
// are empty (and the chiplet timing and the L4 prefetch are off) its cycle
// only books the empty queues' samples, so it sleeps and books them in one
// step. The L3 miss path and the castouts to memory wake it when they put a
// request into a ring.
#pragma once

#include "kernel/sleep.hpp"
#include "model/common/sleep_lists.hpp"

namespace model::nest {

inline kernel::SleepList& memory_controller_sleepers() { return kernel::sleep_list(sleep_lists::kMemoryController); }

inline void wake_memory_controller() { kernel::wake(memory_controller_sleepers()); }

}  // namespace model::nest
