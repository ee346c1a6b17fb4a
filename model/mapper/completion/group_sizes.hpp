// The group-size histograms GROUP_SIZE[kind][measure][size]: kind 0 per
// completed group, 1 per GCT entry over its correct-path groups, 2 per GCT
// entry over all its groups; the measures below. A size above the last bucket
// counts in it (a merged entry of up to ten groups can pass it).
#pragma once

#include <cstdint>
#include <type_traits>

#include "model/meta/vocabulary.hpp"

namespace model::completion {

enum Measure { kMillicoded = 0, kArchitected = 1, kArchitectedAndCracked = 2, kOperations = 3, kSlots = 4 };

// The order in which the measures are counted.
inline constexpr Measure kMeasureOrder[] = {kOperations, kArchitectedAndCracked, kArchitected, kMillicoded, kSlots};

inline std::int64_t group_size(const Grp_number_tag& g, Measure m) {
  switch (m) {
    case kMillicoded: return g.number_in_group_milli;
    case kArchitected: return g.number_in_group_arch;
    case kArchitectedAndCracked: return g.number_in_group_arch + g.number_in_group_crack;
    case kOperations: return g.number_in_group;
    case kSlots: return g.slots_used;
  }
  return 0;
}

inline void count_group_size(stat_& st, int kind, Measure m, std::int64_t size) {
  constexpr std::int64_t kLastBucket = std::extent_v<decltype(stat_::GROUP_SIZE), 2> - 1;
  const std::int64_t bucket = size < 0 ? 0 : size > kLastBucket ? kLastBucket : size;
  ++st.GROUP_SIZE[kind][m][bucket].count;
}

}  // namespace model::completion
