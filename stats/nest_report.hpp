// Where the data of the core's requests came from and, with bren_nest set,
// the L1.5 and L2 detail; the part of the detailed report that follows the
// per-thread nest requests.
#pragma once

#include <cstdint>
#include <span>

#include "model/meta/vocabulary.hpp"
#include "stats/report_sections.hpp"

namespace stats {

void print_data_sources(const Report& report);
void print_l15_detail(const Report& report);
void print_l2_detail();

// The mean bucket of a histogram of n buckets: W / S, with S the sum of the
// counts and W the sum of index times count, each product and sum in single
// precision; an empty histogram gives not-a-number.
inline float histogram_mean(const model::Count_tag* x, int n) {
  float sum = 0, weight = 0;
  for (int i = 0; i < n; ++i) {
    const float count = static_cast<float>(static_cast<std::uint64_t>(x[i].count));
    sum += count;
    weight += static_cast<float>(i) * count;
  }
  return weight / sum;
}

// The rows of a slot's queue occupancies in use (" slot  n  counts") and the
// line of their means, for the queues of CLQ_RUVAN named, then a newline.
void print_queue_occupancy(const model::Count_tag (&by_queue)[20][50], std::span<const int> queues, int slot,
                           int occupancies);

// The data sources, the detail when bren_nest is set, and the two newlines
// before the LSQA statistics.
void print_nest_sources(Report& report);

}  // namespace stats
