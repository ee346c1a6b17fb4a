// The usage histogram block of the queue sections: per-cycle occupancy rows of
// a counter with a thread and a combined slot, then each slot's mean.
#pragma once

#include <array>

#include "model/meta/vocabulary.hpp"

namespace stats {

// Slot s's buckets of a counter H[s][b]: the threads 0 .. T-1, then slot T.
using SlotRows = std::array<const model::Count_tag*, 9>;

template <int Buckets>
SlotRows slot_rows(const model::Count_tag (&h)[9][Buckets]) {
  SlotRows rows;
  for (int s = 0; s < 9; ++s) rows[s] = h[s];
  return rows;
}

struct UsageHistogram {
  const char* title;
  const char* label;  // the row label: a format of one integer, the bucket
  int buckets;
  const char* glossary[2] = {nullptr, nullptr};  // printed with explain_stats
};

// A row prints when the low 32 bits of its thread and combined counts add up
// above 0; the means follow for every slot, the combined one last.
void print_usage_histogram(const UsageHistogram& h, const SlotRows& rows, int traces);

}  // namespace stats
