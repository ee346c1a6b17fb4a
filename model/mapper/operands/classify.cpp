// Two classifications made while dispatch maps an operation's registers: a
// condition-register source straight from the youngest older compare, and the
// group of a move from a special register.
#include <array>
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model::operands {
namespace {

using namespace kernel;

// Marks (`issue_flag` bit 4) an operation whose condition-register source
// `read[j]` was written by the youngest older compare of its thread outside
// its own dispatch group; `x` gets that compare's table index.
bool check_cmp_array(Ctx c) {
  const auto* map = c.self<mapper>();
  auto* op = c.data<inst>();
  const Rename_entry_tag* r = entry_of(op->read[op->j].rename);
  if (r == nullptr || op->id > kLastTracedId || r->written_from_unit != 1 || (op->br_type <= 1 && op->bcp8 <= 9))
    return true;
  int best = -1;
  std::int64_t best_id = 0;
  for (int k = 0; k < 50; ++k) {
    const Cmp_tracking_tag& e = map->cmp_tracking[op->trace][k];
    if (e.id_cmp != 0 && e.id_cmp < op->id && e.id_cmp >= best_id && e.gtag_cmp != op->dtag) {
      best = k;
      best_id = e.id_cmp;
    }
  }
  if (best >= 0) {
    op->x = best;
    if (r->wid == best_id) op->issue_flag |= 16;
  }
  return true;
}

// The word of a move to or from a special register with target register 0:
// the register number's two five-bit halves swapped in the SPR field.
constexpr std::uint32_t spr_move(std::uint32_t extended, std::uint32_t spr) {
  const std::uint32_t field = ((spr & 0x1F) << 5) | ((spr >> 5) & 0x1F);
  return (31u << 26) | (field << 11) | (extended << 1);
}

constexpr std::uint32_t kMfspr = 339, kMtspr = 467;

// The special registers whose moves form group 1.
constexpr std::array<std::uint32_t, 19> kGroupOneSprs = {1,   8,   9,   26,  27,  259, 272, 273, 274, 275,
                                                         287, 304, 305, 311, 314, 315, 897, 921, 922};
constexpr std::uint32_t kGroupOneMtspr = 897;
constexpr std::uint32_t kPmuSpr = 780;  // also 796: the compare ignores bit 20

// Target register (bits 21 to 25), bit 6 (339 against 371) and the record bit.
constexpr std::uint32_t kIgnored = 0x03E00000u | 0x40u | 1u;

constexpr std::int64_t mfspr_group(std::uint32_t image) {
  const std::uint32_t m = image & ~kIgnored;
  for (std::uint32_t spr : kGroupOneSprs)
    if (m == spr_move(kMfspr, spr)) return 1;
  if (m == spr_move(kMtspr, kGroupOneMtspr)) return 1;
  if ((image & ~(kIgnored | 0x00100000u)) == spr_move(kMfspr, kPmuSpr)) return 1;
  return 2;
}

std::int64_t check_mfspr(Ctx c) { return mfspr_group(static_cast<std::uint32_t>(c.data<inst>()->image)); }

const bool defined = define_method<&check_cmp_array>(methods::mapper::check_cmp_array_inst) &&
                     define_method<&check_mfspr>(methods::mapper::check_mfspr_inst);

}  // namespace
}  // namespace model::operands
