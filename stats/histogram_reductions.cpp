/*
 * Reduces occupancy histograms to single-precision sums and means, where mean_occupancy is
 * mean_over with the histogram's own count sum as the total.
 */
#include "stats/histogram_reductions.hpp"

#include <cstdint>

#include "stats/report_format.hpp"

namespace stats {

float weighted_sum(const model::Count_tag* x, int n) {
  float sum = 0;
  for (int i = 0; i < n; ++i)
    sum += static_cast<float>(static_cast<std::uint64_t>(i) * static_cast<std::uint64_t>(x[i].count));
  return sum;
}

float count_sum(const model::Count_tag* x, int n) {
  float sum = 0;
  for (int i = 0; i < n; ++i) sum += as_float(x[i].count);
  return sum;
}

float mean_occupancy(const model::Count_tag* x, int n) { return mean_over(x, n, count_sum(x, n)); }

// Counts {1, 3} over a total of 4 give 0/4 + 3/4 = 0.75; an all-zero histogram over a total of 0
// gives NaN.
float mean_over(const model::Count_tag* x, int n, float total) {
  float mean = 0;
  for (int i = 0; i < n; ++i) mean += static_cast<float>(i) * as_float(x[i].count) / total;
  return mean;
}

}  // namespace stats
