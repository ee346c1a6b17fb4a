// What the FX/LS and the FP/VSX issue queues share of the unified queue: the
// position an entering op takes, and the occupancy each queue's manager adds
// to the counts that dispatch tests.
#pragma once

#include "kernel/method.hpp"
#include "model/common/common.hpp"

namespace model::issue {

// The entering op's unified-queue position and its order among the ops
// dispatched with it (uniq_order); four threads take no position, only the
// order among the ops of their half dispatched this cycle.
void take_unified_position(kernel::Ctx c);

// Adds a queue's occupancy, the all-threads row of temp_q_count, to the
// counts per half and (not four threads) per quad.
void add_to_unified_counts(mapper& m, const Temp_q_count_tag& all);

}  // namespace model::issue
