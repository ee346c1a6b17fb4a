// The touch tables of the stream engine: per stream a column of L1 rows and
// one of L2 rows, each row with a count of the streams marked in it. Every
// change of a mark goes through these helpers so that the counts stay right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "model/common/common.hpp"
#include "model/common/empty_mark.hpp"

namespace model::prefetch {

inline constexpr std::int64_t kL1Rows = std::extent_v<decltype(L1Dcache::L1_line_offsets)>;
inline constexpr std::int64_t kL2Rows = std::extent_v<decltype(L1Dcache::L2_line_offsets)>;

// An L2 touch table known to hold no touch that the L2 scheduling step may
// send: the step sets it when its search finds none, and every write that
// marks a row, wakes a stream or lets a stream's L2 touches go again drops it.
// Time alone never lets a stream send again (an asleep stream stays asleep),
// and moving a stream's marks within its column gives no other stream one.
struct SendableL2Touches;
using NoSendableL2Touch = EmptyMark<SendableL2Touches>;

// The same for the L1 touch table and the L1 scheduling step, which sends the
// touches of every awake stream: a marked row or a woken stream drops it.
struct SendableL1Touches;
using NoSendableL1Touch = EmptyMark<SendableL1Touches>;

// Drops both marks: a stream woken or claimed may send on either table.
inline void drop_no_sendable_touch() {
  NoSendableL1Touch::drop();
  NoSendableL2Touch::drop();
}

// Marks a row; false (and the count unchanged) when it was marked already.
// The row may be of either table.
inline bool set_want(std::int64_t& want, Count_tag& row) {
  if (want == 1) return false;
  drop_no_sendable_touch();
  want = 1;
  ++row.count;
  return true;
}

// Clears a row's mark.
inline void clear_want(std::int64_t& want, Count_tag& row) {
  if (want == 0) return;
  want = 0;
  --row.count;
}

// Clears column s of a table; `row` is the caller's row counter.
template <class Cell, std::size_t Rows, std::size_t Cols>
void clear_column(Cell (&offsets)[Rows][Cols], Count_tag (&counts)[Rows], std::int64_t s, std::int64_t& row) {
  for (row = 0; row < static_cast<std::int64_t>(Rows); ++row) clear_want(offsets[row][s].want, counts[row]);
}

// The L2 row at which a stream's next ramp step starts placing marks, after
// an empty step and after a step of b marks (the ramp's first step places
// one row more).
constexpr std::int64_t offset_after_empty_step(std::int64_t offset) { return offset != 0 ? offset - 1 : 0; }
constexpr std::int64_t offset_after_step(std::int64_t offset, std::int64_t b, std::int64_t step) {
  return offset + b - 1 + (b > 1 && step == 0 ? 1 : 0);
}

}  // namespace model::prefetch
