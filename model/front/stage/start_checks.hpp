// Values of the parameter file that index fixed tables of the core, refused
// at the start of the run rather than read outside their tables.
#pragma once

#include "model/front/fetch/unit.hpp"

namespace model::stage {

// The mapper's fetch and decode cycle patterns name threads of the eight-entry
// per-thread tables; trace_grup_alg_vsx must put every thread in a thread
// group of the completion limits, count_thread must count a thread the build
// has, the L1I's thread masks and candidate lists must fit the mask rules,
// each variable prefetch ramp's last cycle (tessel_ramp_cycles) must lie
// within its 20-cycle table, while the data prefetcher runs,
// d_prefetch_select must select one of its two schedules, the L1D's way-pair
// table must give every reachable replacement word a victim pair, and the
// data-ERAT victim rule 3 needs a node-tree leaf per row entry: a value
// outside stops the run with a message naming it.
void check_core_settings(const fetch::Unit& u);

}  // namespace model::stage
