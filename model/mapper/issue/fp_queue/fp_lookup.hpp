// Finding an op's records by its id and thread: its place in the FP/VSX
// queue, and a split store's address half in the FX/LS queue's load-store
// half. Each is the first record by index that holds the op, as a search
// from index 0 finds it; for an id other than 0 only taken places and
// positions are read (an id of 0 also names every free record).
#pragma once

#include <cstdint>

#include "model/common/common.hpp"

namespace model::issue {

// The FP/VSX place holding op `id` of thread `trace`; -1 when none does.
int fp_place_of(const mapper& m, std::int64_t id, std::int64_t trace);

// The load-store entry of the FX/LS queue holding op `id` of thread `trace`;
// null when none does.
Fx_slot_tag* load_store_entry_of(mapper& m, std::int64_t id, std::int64_t trace);

}  // namespace model::issue
