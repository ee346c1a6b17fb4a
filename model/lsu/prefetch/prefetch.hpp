// Words and gates the prefetch engine's methods share: the table sizes of the
// build and the gate of the prefetch debug lines.
#pragma once

#include <cstdint>
#include <type_traits>

#include "model/common/common.hpp"
#include "model/common/operation.hpp"

namespace model::prefetch {

inline constexpr bool kOneThread = CORVANE_THREADS == 1;
inline constexpr bool kFourThreads = CORVANE_THREADS == 4;

inline constexpr std::int64_t kStreams = std::extent_v<decltype(L1Dcache::tessel_prq)>;
inline constexpr std::int64_t kLmqEntries = std::extent_v<decltype(L1Dcache::LMQ)>;
inline constexpr std::int64_t kMachines = std::extent_v<decltype(L1Dcache::L1_prefetch_machine)>;

// The kinds of data access (`access` of a record): 2 is a data reference of
// the trace that the engine does not count.
enum Access : std::int64_t { kStore = 0, kLoad = 1, kOther = 2 };

// The current cycle as a model word.
inline std::int64_t now() { return static_cast<std::int64_t>(cycle()); }

// A prefetch debug line of `level` is printed: tessel_print_prq reaches it
// (or, without a level, is not 0: a negative one prints too) inside the print
// window, in the builds with scroll prints. The level is tested first: it
// fails in most runs, in fewer instructions than the window.
inline bool prq_gate(const stat_& st, std::int64_t level) {
  return st.tessel_print_prq >= level && in_print_window(st);
}
inline bool prq_gate(const stat_& st) { return st.tessel_print_prq != 0 && in_print_window(st); }

// The gate of a line that tessel_track_prq can force: the track switch, or
// tessel_print_prq reaching `level` (without a level: not 0) inside the print
// window. The builds without scroll prints keep these lines under the whole
// gate.
inline bool track_gate(const stat_& st, std::int64_t level) {
  return st.tessel_track_prq != 0 || (in_window(st) && st.tessel_print_prq >= level);
}
inline bool track_gate(const stat_& st) {
  return st.tessel_track_prq != 0 || (in_window(st) && st.tessel_print_prq != 0);
}

// True when v names a stream of the PRQ.
inline bool is_stream(std::int64_t v) { return v >= 0 && v < kStreams; }

// Address units of the engine: a line of 128 bytes, a granule of 32 bytes
// (strides count granules, so a one-line stride is 4), a block of 16 lines.
inline constexpr std::int64_t kLineStride = 4;
inline std::int64_t line_address(std::int64_t addr) { return (addr >> 7) & 0x1ffffff; }
inline std::int64_t granule(std::int64_t addr) { return (addr >> 5) & 0x7ffffff; }
inline std::int64_t line_position(std::int64_t addr) { return (addr >> 7) & 0xf; }
inline bool same_block(std::int64_t line_a, std::int64_t line_b) {
  return ((line_a >> 4) & 0xfffffff) == ((line_b >> 4) & 0xfffffff);
}

}  // namespace model::prefetch
