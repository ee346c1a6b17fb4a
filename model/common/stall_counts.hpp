// The writes of a completion-table entry's stall counters. The eight-thread
// build keeps a mark per stall row of each entry (`mapper::stall_rows_set`,
// a word per entry): a row whose bit is clear holds zeros only, so that the
// stall-reason search (tell_moi), which there runs for many waiting groups
// each cycle, passes over the rows without one. A row is marked where one of
// its counters leaves zero (a counter already non-zero has its row marked);
// the marks are cleared with a fresh entry's rows, and by the search where it
// finds a row empty. The other builds keep no marks: there the writers' test
// costs more than the search would save.
#pragma once

#include <cstdint>
#include <type_traits>

#include "model/common/common.hpp"

namespace model {

inline constexpr bool kStallRowMarks = CORVANE_THREADS == 8;
static_assert(!kStallRowMarks || std::extent_v<decltype(mapper::stall_rows_set)> == std::extent_v<decltype(mapper::cmpl)>);

// The stall-row marks of completion-table entry i; null in a build without
// marks.
inline std::int64_t* stall_row_marks(mapper& map, std::int64_t i) {
  if constexpr (kStallRowMarks) return &map.stall_rows_set[i];
  return nullptr;
}

// Entry i's row `row` may hold a non-zero counter.
inline void mark_stall_row(mapper& map, std::int64_t i, std::int64_t row) {
  if constexpr (kStallRowMarks) map.stall_rows_set[i] |= std::int64_t{1} << row;
}

// Entry i's rows all hold zeros (a fresh entry's).
inline void clear_stall_row_marks(mapper& map, std::int64_t i) {
  if constexpr (kStallRowMarks) map.stall_rows_set[i] = 0;
}

// Adds n to counter `reason` of entry i's row `row`.
inline void raise_stall_count(mapper& map, std::int64_t i, std::int64_t row, std::int64_t reason,
                              std::int64_t n = 1) {
  std::int64_t& count = map.cmpl[i].stall_reason[row].why[reason].count;
  if (count == 0) mark_stall_row(map, i, row);
  count += n;
}

// Sets counter `reason` of entry i's row `row` to n.
inline void set_stall_count(mapper& map, std::int64_t i, std::int64_t row, std::int64_t reason, std::int64_t n) {
  if (n != 0) mark_stall_row(map, i, row);
  map.cmpl[i].stall_reason[row].why[reason].count = n;
}

}  // namespace model
