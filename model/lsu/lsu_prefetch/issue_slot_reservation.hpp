// The issue schedulers' question to the issue-slot reservation ring, as a
// function the selection can run in place of its call by id.
#pragma once

#include <cstdint>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"

namespace model::lsu {

// How many cycles ahead of the asked cycle the reservation is looked up.
inline constexpr std::int64_t kL1PrefetchLookAhead = CORVANE_THREADS == 4 ? 4 : 5;

// Whether an L1 prefetch reserved the load-store issue slot of cycle `now` of
// mapper m's side `side`.
inline bool L1_prefetch_reserved(const mapper& m, std::int64_t side, std::int64_t now) {
  return ring_taken(m.L1_prefetch_priority_cycle[side], now + kL1PrefetchLookAhead);
}

// On a fixed-point unit, for the side in the agent data's myside: whether an
// L1 prefetch reserved that side's load-store issue slot of this cycle. The
// body of the unit's look_at_L1_prefetch method.
bool look_at_L1_prefetch(kernel::Ctx c);

}  // namespace model::lsu
