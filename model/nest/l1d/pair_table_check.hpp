// The start-up check of the L1 data cache's way-pair table.
#pragma once

#include "model/meta/vocabulary.hpp"

namespace model::l1d {

// Ends the run with a message naming the order bits when a full set's victim
// choice could find no pair of `encode_lru` (all 0 until the parameter file
// sets it): some order bits of the sets' replacement words, or bits their
// most-recent updates reach from them, match no row of the table. The
// four-thread build chooses its victims by the ways' stamps and has no such
// case.
void refuse_unmatched_pair_table(const L1Dcache& dc);

}  // namespace model::l1d
