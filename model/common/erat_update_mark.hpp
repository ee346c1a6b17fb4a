// The stage agents' knowledge that every thread's list of data-ERAT tree
// updates of the cycle is empty, so that the per-cycle clear (every thread's
// stage agent clears every thread's list) has nothing to walk. The clear sets
// it; the one writer of the lists (`translation::list_tree_update`) drops it.
#pragma once

#include "model/common/empty_mark.hpp"

namespace model {

struct EratTreeUpdateLists;
using NoEratTreeUpdate = EmptyMark<EratTreeUpdateLists>;

}  // namespace model
