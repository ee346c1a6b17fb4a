// The copies of the run parameters into the statistics object, through which
// the model reads them; the run driver makes them once at start-up.
#pragma once

#include "model/meta/vocabulary.hpp"

namespace kernel {

// Every parameter with a copy target in run_parameters.def (widened to 64
// bits), `prefetch_ramp` from the ramp values and `HEDGE_FETCH` from the
// hedge-fetch table.
void copy_run_parameters(model::stat_& s);

}  // namespace kernel
