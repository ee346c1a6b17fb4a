// The L2 cycles in which the array scheduling and the directory dispatch
// start nothing that waits: the nest driver runs them as plain steps, the
// same steps in the same order as the methods' bodies, random draws included.
#pragma once

#include "kernel/method.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {

// No demand at the head of the array queue and no stage-1 slot in use: only
// refreshes, the stage-1 fill and the hit transit can move.
bool L2_cac_starts_nothing(const gps& g);

// No demand at the head of the directory queue, no read slot and no stage-2
// slot in use: no directory read happens this cycle.
bool L2_dir_reads_nothing(const gps& g);

// Whether the bodies standing for the two methods are the built ones and not
// stand-ins a test put in their places.
bool L2_cac_stands_built();
bool L2_dir_stands_built();

// The two cycles where their tests above hold, as plain steps.
void quiet_L2_cac(kernel::Ctx c);
void quiet_L2_dir(kernel::Ctx c);

}  // namespace model::nest
