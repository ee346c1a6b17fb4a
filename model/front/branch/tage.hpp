// The TAGE tables' index and tag, which the fetch side, the execution side
// and the fetch read of the cycle share: a hash of the history by the
// parameter file's geometry, the fetch-block index and the folded tag.
#pragma once

#include <cstdint>

#include "model/front/branch/groups.hpp"

namespace model::branch::tage {

inline constexpr std::int64_t kTables = std::extent_v<decltype(br_unit::tage)>;
inline constexpr std::int64_t kIndexMask = std::extent_v<decltype(br_unit::tage), 1> - 1;

// The history hash of table t; a used mask with a zero offset stops the run
// with a message naming the entry.
std::int64_t history_hash(const br_unit& bru, std::int64_t t, std::uint64_t h);

// The table index of a fetch-block address under a hash.
inline std::int64_t index_of(std::int64_t block_addr, std::int64_t hash) {
  return ((block_addr >> 4) & kIndexMask) ^ hash;
}

// The tag of table t for the branch at `addr` under the history h, into
// tage_ghv, chv and tag_cmp.
std::int64_t tag_of(br_unit& bru, std::int64_t t, std::uint64_t h, std::int64_t addr);

// The branch's word within its 16-byte block, kept with an entry.
inline std::int64_t location(std::int64_t addr) { return (addr >> 2) & 3; }

}  // namespace model::branch::tage
