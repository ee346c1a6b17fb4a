#include "model/mapper/operands/source_timing.hpp"

#include <algorithm>

#include "decode/tables/decode_map.hpp"

namespace model::operands {
namespace {

// More than one of the operation's sources has its producer on queue half
// `half` leaving the queue in this cycle or later. Counted only when the
// back-to-back rule comes to it, which most source tests never do: the
// stamp's line of every source entry is left unread.
bool producers_leaving(const inst& op, std::int64_t half, Cycle now) {
  int n = 0;
  for (int k = 0; k < kSourceSlots; ++k) {
    const Rename_entry_tag* r = entry_of(op.read[k].rename);
    if (r == nullptr) break;
    if (r->uq_dealloc != 0 && cyc(r->uq_dealloc) >= now && r->side / 2 == half) ++n;
  }
  return n > 1;
}

// The back-to-back rule of a fixed-point consumer reading a fixed-point
// result. Its tests only read: the count of the producers, which reads every
// source's entry, comes last.
bool back_to_back_blocked(const mapper& map, const inst& op, const Rename_entry_tag& r, Cycle now) {
  const std::int64_t half = op.myside / 2;
  const Xtime_tag& block = map.block_fx_b2b[half][now % 4];
  return r.no_b2b != 0 || r.raw_reg == kXerPool || other_half(op, r) || map.testing_fx_ops_to_lsu != 0 ||
         (cyc(op.cycle_dispatched) == now - 4 && op.dtag == r.dtag) ||
         (cyc(block.xtime) == now && op.complex == 0 && op.fxu == 1) || producers_leaving(op, half, now);
}

}  // namespace

std::int64_t cr_producer_penalty(std::int64_t image) {
  const std::uint32_t word = static_cast<std::uint32_t>(image);
  const std::uint32_t po = (word >> 26) & 63;
  const std::int32_t xo = get_extended(word);
  const bool compare = (po == 31 && (xo == 0 || xo == 32 || xo == 64)) || po == 10;
  if ((compare && (word & 1) == 0) || po == 11) return 0;
  return po == 31 && xo == 544 ? 1 : 2;
}

bool back_to_back_blocks(mapper& map, const inst& op, const Rename_entry_tag& r, Cycle now) {
  map.stopped_fx_b2b = 0;
  if (!back_to_back_blocked(map, op, r, now)) return false;
  map.stopped_fx_b2b = 1;
  return true;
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
