// The references of a fetch unit that the stage agent and the core start-up
// follow: the parameter file sets them, and one left unset stops the run with
// its name rather than a null access.
#pragma once

#include "model/meta/vocabulary.hpp"

namespace model::stage {

// Stops the run naming the first unset reference among newgps, cmpl, dcache,
// bru, gpsctrl, icache and trace_read (and stat, when `with_stat`).
void require_unit_links(const ifetch_unit& ifu, bool with_stat);

}  // namespace model::stage
