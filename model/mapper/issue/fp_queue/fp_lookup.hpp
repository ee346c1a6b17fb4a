// Finding a split store's address half by its id and thread in the FX/LS
// queue's load-store half: the first entry by index that holds the op, as a
// search from index 0 finds it; for an id other than 0 only taken positions
// are read (an id of 0 also names every free entry).
#pragma once

#include <cstdint>

#include "model/common/common.hpp"

namespace model::issue {

// The load-store entry of the FX/LS queue holding op `id` of thread `trace`;
// null when none does.
Fx_slot_tag* load_store_entry_of(mapper& m, std::int64_t id, std::int64_t trace);

}  // namespace model::issue
