/*
 * Prints one line per occupancy bucket that has counts, the combined slot first and then the
 * threads, followed by the mean of each slot.
 */
#include "stats/usage_histogram.hpp"

#include <cstdio>

#include "kernel/parms/run_parameters.hpp"
#include "stats/histogram_reductions.hpp"
#include "stats/section_rules.hpp"

namespace stats {

void print_usage_histogram(const UsageHistogram& h, const SlotRows& rows, int traces) {
  std::puts(h.title);
  for (int b = 0; b < h.buckets; ++b) {
    Sum32 gate;
    // Slot traces is included, so traces may be at most 8 for the nine entries of rows.
    for (int s = 0; s <= traces; ++s) gate += rows[s][b].count;
    if (gate.value() <= 0) continue;
    std::printf(h.label, b);
    std::printf("(ALL:%8d) ", low32(rows[traces][b].count));
    for (int t = 0; t < traces; ++t) std::printf("(T%d:%8d) ", t, low32(rows[t][b].count));
    std::fputs("\n", stdout);
  }
  std::fputs("\n", stdout);
  for (int s = 0; s <= traces; ++s) {
    const auto mean = static_cast<double>(mean_occupancy(rows[s], h.buckets));
    if (s < traces)
      std::printf(" avg. thread %d : %f\n", s, mean);
    else
      std::printf(" avg. all      : %f\n", mean);
  }
  std::fputs("\n", stdout);
  // The first glossary line decides for both, so a caller that sets it must set the second too, as
  // puts needs a string.
  if (kernel::run_parameters.explain_stats > 0 && h.glossary[0]) {
    std::puts(h.glossary[0]);
    std::puts(h.glossary[1]);
  }
}

}  // namespace stats
