// The unified-queue positions known to be held, by an operation (iid) or by
// a place of uniq_buffer (staged): bit i of mapper::uniq_held for position i.
// The refill's search for free positions reads only the others.
//
// A clear bit promises nothing, so a cleared mapper (all positions free) and
// a writer that does not mark are both right. A set bit promises the position
// is held: every write that may free a position (iid or staged to 0) ends
// with `note_position`, which restates the bit from the record.
#pragma once

#include <cstdint>
#include <iterator>
#include <type_traits>

#include "model/common/common.hpp"

namespace model::issue {

inline constexpr std::size_t kUniqPositions = std::extent_v<decltype(mapper::uniq_pos)>;
static_assert(kUniqPositions <= 64, "the positions' marks fit in one word");

constexpr std::uint64_t position_bit(std::int64_t i) { return std::uint64_t{1} << i; }

// Position i (in range) has just been given an operation or staged.
inline void mark_held(mapper& m, std::int64_t i) {
  m.uniq_held = static_cast<std::int64_t>(static_cast<std::uint64_t>(m.uniq_held) | position_bit(i));
}

// Restates position i's bit (i in range) after a write of its iid or staged.
inline void note_position(mapper& m, std::int64_t i) {
  const Uniq_pos_tag& p = m.uniq_pos[i];
  const std::uint64_t held = p.iid != 0 || p.staged != 0 ? position_bit(i) : 0;
  m.uniq_held = static_cast<std::int64_t>((static_cast<std::uint64_t>(m.uniq_held) & ~position_bit(i)) | held);
}

// The positions not known to be held, bit i for position i.
inline std::uint64_t positions_maybe_free(const mapper& m) {
  constexpr std::uint64_t all = kUniqPositions == 64 ? ~std::uint64_t{0} : position_bit(kUniqPositions) - 1;
  return ~static_cast<std::uint64_t>(m.uniq_held) & all;
}

}  // namespace model::issue
