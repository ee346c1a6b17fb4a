// The delta-table step of a load's stream allocation (with use_delta_table
// set): the load is installed into the delta table and matched against it.
// The allocation runs the function delta_table_step() holds; until the delta
// table is built, the function that stands for it stops the run with its
// name, as a method's placeholder does.
#pragma once

#include "model/common/common.hpp"

namespace model::prefetch {

using DeltaStep = void (*)(L1Dcache& dc, stat_& st, inst& load);

// The function the allocation runs for the step.
DeltaStep& delta_table_step();

}  // namespace model::prefetch
