// Words and gates the prefetch engine's methods share: the table sizes of the
// build and the gate of the prefetch debug lines.
#pragma once

#include <cstdint>
#include <type_traits>

#include "model/common/common.hpp"

namespace model::prefetch {

inline constexpr bool kOneThread = CORVANE_THREADS == 1;
inline constexpr bool kFourThreads = CORVANE_THREADS == 4;

inline constexpr std::int64_t kStreams = std::extent_v<decltype(L1Dcache::tessel_prq)>;
inline constexpr std::int64_t kLmqEntries = std::extent_v<decltype(L1Dcache::LMQ)>;
inline constexpr std::int64_t kMachines = std::extent_v<decltype(L1Dcache::L1_prefetch_machine)>;

// The current cycle as a model word.
inline std::int64_t now() { return static_cast<std::int64_t>(cycle()); }

// A prefetch debug line of `level` is printed: tessel_print_prq reaches it
// inside the print window, in the builds with scroll prints.
inline bool prq_gate(const stat_& st, std::int64_t level) {
  return in_print_window(st) && st.tessel_print_prq >= level;
}

// True when v names a stream of the PRQ.
inline bool is_stream(std::int64_t v) { return v >= 0 && v < kStreams; }

}  // namespace model::prefetch
