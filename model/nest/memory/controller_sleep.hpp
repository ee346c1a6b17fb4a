// The memory controller's sleep: while both in-transit rings and both queues
// are empty (and the chiplet timing and the L4 prefetch are off) its cycle
// only books the empty queues' samples, so it sleeps and books them in one
// step. The L3 miss path and the castouts to memory wake it when they put a
// request into a ring.
#pragma once

#include <cstddef>

#include "kernel/sleep.hpp"
#include "model/common/group_wait.hpp"

namespace model::nest {

// The controller's list lies past the serializer lists of every thread.
inline kernel::SleepList& memory_controller_sleepers() {
  return kernel::sleep_list(static_cast<std::size_t>(CORVANE_THREADS) * (kTagLists + 1) + 1);
}

inline void wake_memory_controller() { kernel::wake(memory_controller_sleepers()); }

}  // namespace model::nest
