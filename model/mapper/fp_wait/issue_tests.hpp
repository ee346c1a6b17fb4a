// What the FP and the vector issue tests share: the issue hold of another
// operation, the source failure that the readiness probe records, and the
// probe itself.
#pragma once

#include "kernel/method.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model::fp_wait {

// Another operation holds the next-to-finish issue hold.
inline bool held_by_other(const mapper& map, const inst& op) {
  return map.block_issue_id != 0 && (map.block_issue_id != op.id || map.block_issue_trace != op.trace);
}

// The probe's record of sources that are not ready: stall reason 7 + the
// class the source test left in `x` (its 100000000 mark taken off first; a
// reason beyond the counters counts nowhere), milestone 72 for class 4, else 43.
inline void count_sources_not_ready(mapper& map, const inst& op) {
  constexpr std::int64_t kMark = 100000000;
  const std::int64_t cls = op.x >= kMark ? op.x - kMark : op.x;
  if (cls >= 0 && cls < 91) add_stall(map, op, static_cast<int>(7 + cls));
  op_milestone(cls == 4 ? 72 : 43, op);
}

// The readiness census's probe, the body of the method test_fp_ready: the
// issue test of the operation's kind (FP or vector) in probe mode.
bool test_fp_ready(kernel::Ctx c);

}  // namespace model::fp_wait
