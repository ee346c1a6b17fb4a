// The parts of the branch and CR queue agent's cycle that take no step of
// their own: the occupancy and readiness statistics with the freeing of held
// entries, the CR unit's block and the candidates, and the two compactions
// with their trickle counts.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

namespace model::brcr {

// Turns the cycle's readiness marks into the readiness counts and clears them.
void count_readiness(stat_& st);

// Empties the branch queue's entries whose hold has run out, then counts its
// occupancy into its histograms.
void count_branch_queue(mapper& map, stat_& st);

// Empties the CR queue's entries whose hold has run out, then counts its
// occupancy into its histograms and adds the SPR-read forms' share to the
// unified queue's counts; returns the number of occupied entries, or -1 when
// an SPR-read entry's slot lies outside 0 to 7.
int count_cr_queue(mapper& map, stat_& st);

// True when the parameter file blocks CR selection in this cycle.
bool cr_unit_blocked(const mapper& map);

// True for an entry the queue agent may select: occupied and selectable.
bool cr_candidate(const Cr_slot_tag& e);

// The two compactions towards the high end, each followed by its trickle counts.
void compact_branch_queue(mapper& map, stat_& st);
void compact_cr_queue(mapper& map, stat_& st);

}  // namespace model::brcr
