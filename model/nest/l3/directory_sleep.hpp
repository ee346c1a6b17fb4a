// The L3 directories' sleep: while a slice's read and castout queues are
// empty, every test of its directory's wait fails, so the directory sleeps.
// Each entry into either queue (the L2 miss path's read, a castout into the
// L3, an other-core read or castout) wakes the directories of both slices.
#pragma once

#include "kernel/sleep.hpp"
#include "model/common/sleep_lists.hpp"

namespace model::nest {

inline kernel::SleepList& l3_directory_sleepers() { return kernel::sleep_list(sleep_lists::kL3Directory); }

inline void wake_l3_directories() { kernel::wake(l3_directory_sleepers()); }

}  // namespace model::nest
