// The issue micro-throttle's accounting in the statistics step: issue events
// per interval, the ring of interval counts and its histograms, the throttle
// level and the blocked pipes; and the generator that would fill the block
// tables by random draws, which the running model does not start.
#pragma once

#include "kernel/method.hpp"
#include "model/front/fetch_stats/sampling.hpp"

namespace model::fetch_stats {

// One call's accounting. A throttle level outside 0 to 15 stops the run
// naming its slot.
void account_uthrottle(Sampled& s);

// The block generator: one chain per unit (vector-scalar, load-store, load,
// fixed-point) draws, for each of the next 32 cycles and each of the unit's
// two pipe sides, whether the side is blocked 32 cycles ahead. Runs on thread
// 0's unit with a ctrl record whose dummy is the control position.
kernel::Task<> generate_uthrottle_blocks(kernel::Ctx c);

}  // namespace model::fetch_stats
