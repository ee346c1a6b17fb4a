// The use patterns of the L2 banks and of the L2 reload bus, rows of 50
// entries in which entry k stands for the cycle t + 2k of an access at t:
// 1 tests and books that cycle, 2 books it untested, 0 leaves it, 9 ends the
// row. One decoder reads them all, so a test and its booking cannot read a
// row differently.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

namespace model::nest {

inline constexpr std::int64_t kPatternColumns = 50;
using PatternRow = Use_tag[kPatternColumns];

// What a pattern value asks of its cycle.
enum class Mark { unused, tested_and_booked, booked, row_end, invalid };

constexpr Mark mark_of(std::int64_t value) {
  switch (value) {
    case 0: return Mark::unused;
    case 1: return Mark::tested_and_booked;
    case 2: return Mark::booked;
    case 9: return Mark::row_end;
    default: return Mark::invalid;
  }
}

enum class Walk { done, stopped, invalid_value };

// Visits every used column of a row in order, up to its 9 (or, never reading
// past it, its last column); stops when the visit answers false.
template <class Visit>
Walk walk_row(const PatternRow& row, Visit visit) {
  for (std::int64_t k = 0; k < kPatternColumns; ++k) {
    const Mark m = mark_of(row[k].use);
    if (m == Mark::row_end) break;
    if (m == Mark::invalid) return Walk::invalid_value;
    if (m != Mark::unused && !visit(k, m)) return Walk::stopped;
  }
  return Walk::done;
}

}  // namespace model::nest
