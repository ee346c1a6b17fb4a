// The two reductions of occupancy histograms (cycles with i entries in use)
// that the report's averages are made of.
#pragma once

#include "model/meta/vocabulary.hpp"

namespace stats {

// H: the sum over i < n of i x X[i], each product formed in 64 bits and added
// in single precision.
float weighted_sum(const model::Count_tag* x, int n);

// The single-precision sum of X[0 .. n-1].
float count_sum(const model::Count_tag* x, int n);

// M, the mean occupancy: each term i x X[i] (in single precision) divided by
// the count sum before it is added.
float mean_occupancy(const model::Count_tag* x, int n);

// The same mean over a total the caller gives (an event count rather than
// the count sum).
float mean_over(const model::Count_tag* x, int n, float total);

// H / E: the sum widened and divided by the cycle count in double.
inline double per_cycle(float weighted, double cycles) { return static_cast<double>(weighted) / cycles; }

}  // namespace stats
