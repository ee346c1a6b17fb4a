// The swaps of the register cache that move a pair of registers for one
// operation: while one is in flight, another operation of the thread that
// names the same architected register must wait for it.
#pragma once

#include <iterator>

#include "model/mapper/operands/operand_records.hpp"

namespace model::operands {

// The first swap of the operation's architected register still in flight as a
// pair for another operation of the thread, or -1. The register, the most
// selective of the tests, is tested first: the table is nearly always empty.
inline int dual_swap_in_flight(const mapper& map, const inst& op, Cycle now) {
  const std::int64_t arch = op.arch_id;
  for (int i = 0; i < static_cast<int>(std::size(map.swap_dual_issue)); ++i) {
    const Swap_dual_issue_tag& s = map.swap_dual_issue[i];
    if (s.aarch_id != arch) [[likely]]
      continue;
    if (s.ttrace == op.trace && s.iid != op.id && (s.new_index_time == 0 || cyc(s.new_index_time) > now)) return i;
  }
  return -1;
}

}  // namespace model::operands
