// The delta-table step of a load's stream allocation (with use_delta_table
// set): the load is installed into the delta table and, when the newest two
// address steps of its instruction repeat an earlier pair, L2 requests for
// the steps that followed that pair are queued.
#pragma once

#include "model/common/common.hpp"

namespace model::prefetch {

// Leaves in the load's w what the allocation's stream match reads: unchanged
// for a new instruction, else the number of steps found, or the last request
// attempt of a match.
void delta_table_step(fx_unit& u, L1Dcache& dc, stat_& st, inst& load);

}  // namespace model::prefetch
