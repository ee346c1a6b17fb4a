// The register-cache statistics of dispatch: per op, which classes its
// sources read and how many of its GPR and FPR sources missed the register
// cache (counted by source mapping in the scratch counts tempa and tempb).
#pragma once

#include "model/mapper/dispatch/dispatch.hpp"

namespace model::dispatch {

// Before source mapping: the ops with sources of each class and the number
// of GPR and FPR sources; clears the miss counts.
void count_sources(const Dispatch& d);

// After source mapping: the ops with missed sources.
void count_missed_sources(const Dispatch& d);

}  // namespace model::dispatch
