// The store-hit-load table of the L1 data cache: a few entries, each the
// 32-byte code block of an instruction that once took part in a
// store-hit-load flush. A flush installs an entry, a second one of the same
// block confirms it, and dispatch makes a confirmed store the producer of its
// base register so that the younger load waits for it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"

namespace model::shl {

inline constexpr bool kFourThreads = CORVANE_THREADS == 4;  // entries keyed by the load
inline constexpr std::int64_t kNone = 1000000;               // z: no entry
inline constexpr std::int64_t kEntries = std::extent_v<decltype(L1Dcache::SHL_TABLE)>;
inline constexpr std::int64_t kKeepsConfirmation = 999;      // a confirmed word a confirmation leaves alone

// The counters of SHL_TABLE this table writes (a row per thread and the
// all-threads row).
enum Counter : int {
  kConfirmed = 0,
  kInstalled = 1,
  kLookupHit = 3,
  kLookupFalseHit = 7,
  kOlderTakenBranch = 8,
  kFalseHit = 9,
  kLineCleared = 10,
  kBaseRegisterMismatch = 12,
  kAgedOut = 24,
};

inline void count(stat_& st, std::int64_t thread, Counter k) {
  ++st.SHL_TABLE[thread][k].count;
  ++st.SHL_TABLE[all_threads_row()][k].count;
}

// The tag of an instruction address: its 32-byte block, bits 5 to 17.
constexpr std::int64_t tag_of(std::int64_t iaddr) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(iaddr) >> 5) & 0x1fff);
}

// The first entry that `fits`, else kNone.
template <class Fits>
std::int64_t find(const L1Dcache& l1, Fits fits) {
  for (std::int64_t i = 0; i < kEntries; ++i)
    if (fits(l1.SHL_TABLE[i])) return i;
  return kNone;
}

// The two kinds of debug lines: the flush lines (bit 7 of flush_debug, every
// build) and the table's own lines (shl_debug in the print window).
inline bool flush_lines(const stat_& st) { return (st.flush_debug & 128) != 0; }
inline bool table_lines(const stat_& st) { return st.shl_debug != 0 && in_print_window(st); }

}  // namespace model::shl
