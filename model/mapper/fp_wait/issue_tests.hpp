// What the FP and the vector issue tests share: the issue hold of another
// operation, the source test's short way, the source failure that the
// readiness probe records, and the probe itself.
#pragma once

#include "kernel/method.hpp"
#include "model/inventory/built_steps.hpp"
#include "model/mapper/operands/operand_records.hpp"
#include "model/mapper/operands/source_test.hpp"
#include "model/mapper/operands/unwritten_source.hpp"

namespace model::fp_wait {

// Another operation holds the next-to-finish issue hold.
inline bool held_by_other(const mapper& map, const inst& op) {
  return map.block_issue_id != 0 && (map.block_issue_id != op.id || map.block_issue_trace != op.trace);
}

// Whether the source test (the method get_sources, the built one) fails on
// the operation's first source as one whose producer has not written: true,
// with all that test leaves, where the test's call is spared; false, leaving
// nothing, when the test goes on past that source or a stand-in takes the
// method's place. Of the FP waits' tests on matrix-fp about a third fail so.
[[gnu::always_inline]] inline bool first_source_fails(mapper& map, inst& op) {
  return stands_built<methods::mapper::get_sources_inst, &operands::get_sources>() &&
         operands::fails_first_unwritten(map, op, cycle());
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
