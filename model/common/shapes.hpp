// Sizes of the per-thread rings and queues of the front end in this build,
// read from the vocabulary's arrays so that they follow it.
#pragma once

#include <cstdint>
#include <type_traits>

#include "model/meta/vocabulary.hpp"

namespace model {

inline constexpr std::int64_t kDecodeBufs = std::extent_v<decltype(ifetch_unit::decode_buf)>;  // fetch-group ring
inline constexpr std::int64_t kBiqEntries = std::extent_v<decltype(ifetch_unit::BIQ)>;
inline constexpr std::int64_t kGroupSlots = std::extent_v<decltype(Decode_buf_save0_tag::inst)>;
inline constexpr std::int64_t kTraceRing = std::extent_v<decltype(trace_read::I)>;  // instruction ring

}  // namespace model
