// Words and small helpers of the L1 data cache's back end: the directory's
// geometry in this build, the set and tag of an address, the lookup of a line
// by its real address and the overlap rule of the bank checks.
#pragma once

#include <cstdint>
#include <type_traits>

#include "model/common/common.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/nest/nest_words.hpp"

namespace model::l1d {

using lsu::kLmqEntries;
using nest::hex;
using nest::kFourThreads;
using nest::now;
using nest::stop;
using nest::w;

constexpr std::int64_t kSets = std::extent_v<decltype(L1Dcache::dir), 0>;
constexpr std::int64_t kWays = std::extent_v<decltype(L1Dcache::dir), 1>;

// The side priority of a miss by load-store side (a smaller number wins the
// load pipe's concurrent-miss rule; 0 in an LMQ entry's miss_pri: none).
inline constexpr std::int64_t kMissPriority[] = {3, 1, 4, 2};

// The set of an effective address (its low word).
constexpr std::int64_t set_of(std::int64_t xaddr) { return (xaddr >> 7) & (kSets - 1); }

// The tag of a real address (its low word): bits 7 to 31.
constexpr std::int64_t tag_of(std::int64_t addr) { return (addr >> 7) & 0x1ffffff; }

// The way holds the line of real address `addr` with high word `addr_b`.
inline bool holds_line(const Dir4_tag& way, std::int64_t addr, std::int64_t addr_b) {
  return way.valid == 1 && way.tstamp != 0 && way.tag2 == addr_b && way.tag == tag_of(addr);
}

// The lowest way of set s holding the line, or -1.
inline std::int64_t way_holding(const L1Dcache& dc, std::int64_t s, std::int64_t addr, std::int64_t addr_b) {
  for (std::int64_t k = 0; k < kWays; ++k)
    if (holds_line(dc.dir[s][k], addr, addr_b)) return k;
  return -1;
}

// Invalidating a way drops it from the directory and from way selection.
inline void invalidate(Dir4_tag& way) { way.valid = way.thread_valid = 0; }

// The granule ranges [b0, b1] and [b2, b3] share a granule.
constexpr bool ranges_meet(std::int64_t b0, std::int64_t b1, std::int64_t b2, std::int64_t b3) {
  return (b0 <= b2 && b2 <= b1) || (b0 <= b3 && b3 <= b1) || (b0 <= b2 && b3 <= b1) || (b2 <= b0 && b1 <= b3);
}

}  // namespace model::l1d
