// The starts of a resolved branch's agents in its thread's fetch unit that
// read a few fields of the branch: each on a small record (bb) that takes them
// from the branch's record as a spawn does, with the spawner's order.
#pragma once

#include "kernel/method.hpp"

namespace model::brexec {

// The confidence mark of the branch's BIQ entry, two cycles on.
void start_biq_mark(kernel::Target ifu);

// The branch's entry in the outcome rings, three cycles on.
void start_outcome_log(kernel::Target ifu);

}  // namespace model::brexec
