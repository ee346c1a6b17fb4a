// Matching a value against the keys of a rule table row.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace feed {

inline bool listed(std::initializer_list<int> keys, std::int64_t v) {
  for (int k : keys)
    if (k == v) return true;
  return false;
}

}  // namespace feed
