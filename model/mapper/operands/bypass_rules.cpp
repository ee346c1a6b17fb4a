/*
 * Works out both delay rules from the operation and its source's rename entry alone, with no state
 * kept between calls.
 */
#include "model/mapper/operands/bypass_rules.hpp"

namespace model::operands {

std::int64_t mfspr_delay(const inst& op, const Rename_entry_tag& r) {
  if constexpr (kFourThreads) {
    // The four-thread core sorts the moves by the kind dispatch gave them.
    if (r.mfspr == 2) return 10;
    if (r.mfspr != 1) return -1;
    // One cycle comes off for each match: a writer in unit 19 on the operation's own side gives 4
    // - 2 = 2.
    std::int64_t x = 4;
    if ((r.written_from_unit == 19 || r.written_from_unit == 1) && x > 0) --x;
    if (op.myside == r.side && x > 0) --x;
    return x;
  } else {
    switch (r.mfspr_multi) {
      case 0: return 5;
      case 1: return 6;
      case 4: return r.written_from_unit == 4 ? 8 : 9;
      case 6: return 11;
      case 10: return 15;
      default: return -1;
    }
  }
}

bool short_branch_rule(const inst& op, const Rename_entry_tag& r, std::int64_t& x, std::int64_t& rename_written) {
  if (!short_branch_source(op, r)) return true;
  if (op.bcp8 >= 1 && op.bcp8 <= 9) {
    x = 3;
    rename_written = r.signal_t;
    return true;
  }
  // Marks 10 to 12 pass with `x` and `rename_written` as the caller had them.
  return op.bcp8 >= 10 && op.bcp8 <= 12;
}

}  // namespace model::operands
