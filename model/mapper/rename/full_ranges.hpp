// The rails whose Buffer walked its whole range and found no free entry. An
// entry of a staged pool turns free only where a writer clears its valid or
// staged word or writes its ready time, or where its ready time comes due. So
// while no such writer has called forget_full_ranges() since the walk, and
// the cycle is before the earliest ready time of the range's entries that wait
// for one, the walk would find none again: the Buffer sweep skips it.
#pragma once

#include <cstdint>

namespace model::rename {

struct FullRange {
  const void* rail = nullptr;  // the rail found full
  std::uint64_t epoch = 0;     // full_range_epoch then
  std::int64_t until = 0;      // the first cycle an entry of the range may come due (0: not looked for)
};

// Moved on by every write that may free an entry or change a rail's range.
inline std::uint64_t full_range_epoch = 1;

// Drops every mark: called by each writer that clears an entry's valid or
// staged word, writes its ready time, or cuts the rails.
inline void forget_full_ranges() { ++full_range_epoch; }

// The marks of each staged class and thread-group half, by rail.
inline constexpr int kMostRails = 6;
inline FullRange full_ranges[6][2][kMostRails];

}  // namespace model::rename
