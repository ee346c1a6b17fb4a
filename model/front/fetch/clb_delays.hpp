// The branch unit's cache-line-buffer delays index the 10-entry buffer ring
// from the current cycle; an offset of 10 or more would land in the entry of
// an earlier cycle and count a charge or release at the wrong time.
#pragma once

#include "model/meta/vocabulary.hpp"

namespace model::fetch {

// Stops the run with a message naming the delays when any offset the buffer
// accounting forms from them lies outside 0 to 9.
void check_clb_delays(const br_unit& bru, double time);

}  // namespace model::fetch
