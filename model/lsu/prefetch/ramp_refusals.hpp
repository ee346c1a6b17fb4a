// The ramp parameters a stream allocation refuses: a ramp count that names
// no ramp of the tables, and a ramp whose steps would place L2 touches
// outside the touch table. Each refusal names the parameter or the ramp and
// stops the run.
#pragma once

#include <cstdint>

#include "model/common/common.hpp"

namespace model::prefetch {

// prefetch_ramp_cycles must lie in 1 to 10: the last ramp it names is a
// row of the ramp tables.
void refuse_unsafe_ramp_count(const stat_& st);

// Ramp r, walked as a new stream walks it (its first touches on allocation,
// its ramp steps, its steady state), keeps every mark inside the L2 touch
// table, and its step count leaves room for the steady state's statistics.
void refuse_unsafe_ramp(const stat_& st, std::int64_t r);

}  // namespace model::prefetch
