#include "model/mapper/operands/source_timing.hpp"

#include <algorithm>

#include "decode/tables/decode_map.hpp"

namespace model::operands {

std::int64_t cr_producer_penalty(std::int64_t image) {
  const std::uint32_t word = static_cast<std::uint32_t>(image);
  const std::uint32_t po = (word >> 26) & 63;
  const std::int32_t xo = get_extended(word);
  const bool compare = (po == 31 && (xo == 0 || xo == 32 || xo == 64)) || po == 10;
  if ((compare && (word & 1) == 0) || po == 11) return 0;
  return po == 31 && xo == 544 ? 1 : 2;
}

bool back_to_back_blocks(mapper& map, const inst& op, const Rename_entry_tag& r, Cycle now) {
  return back_to_back_marked(map, op, r, now);
}

// The most the rules of source_timing add to the delay they start from
// before the branch delay: 3 for a branch's condition-register or link
// register source, 1 for a fixed-point result read across halves or through
// the fixed-exception register, 5 for an estimate, 1 for the back-to-back
// rule. (The not-ready delay of a condition register written in the cycle
// before applies to an unwritten source in cycle 1 only.)
constexpr std::int64_t kMostAdded = 3 + 1 + 5 + 1;

bool leaves_no_branch_delay(const mapper& map, const inst& op, const Rename_entry_tag& r, Cycle now) {
  if (r.written != 0 || r.mfspr != 0 || now < 2) return false;
  const std::int64_t rfu = op.read_from_unit;
  // The delays the rules start from or set.
  const std::int64_t start = std::max({map.reg_ready[r.written_from_unit][rfu].delay, std::int64_t{7},
                                       map.reg_ready[1][rfu].delay + 1, map.reg_ready[0][rfu].delay});
  return op.cycle_dispatch > start + kMostAdded;
}

}  // namespace model::operands
