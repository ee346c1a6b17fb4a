// The unified issue queue's quad rows of the statistics step.
#pragma once

#include "model/meta/vocabulary.hpp"

namespace model::fetch_stats {

// Samples the occupancy and the ready counts of each quad into their rows;
// `print` writes the quads' occupancy to standard error first.
void sample_quad_occupancy(const mapper& map, stat_& st, bool print);

}  // namespace model::fetch_stats
