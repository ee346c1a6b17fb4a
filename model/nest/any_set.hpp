// A quick test of a table most of whose sampled cycles find it empty.
#pragma once

#include <cstddef>
#include <cstdint>

namespace model {

// True when `field` is not zero in some entry of `table`. The union of the
// field over the table takes fewer instructions than a test per entry.
template <class Entry, std::size_t N>
bool any_set(const Entry (&table)[N], std::int64_t Entry::*field) {
  std::int64_t bits = 0;
  for (const Entry& e : table) bits |= e.*field;
  return bits != 0;
}

}  // namespace model
