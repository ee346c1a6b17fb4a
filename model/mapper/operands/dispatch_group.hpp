// The four-thread core's source test of an operation dispatched within the
// last three cycles: the early-issue permissions and the dispatch-group rule,
// which judge the sources by their writers' dispatch groups instead of their
// write times.
#pragma once

#include <cstdint>

#include "model/mapper/operands/operand_records.hpp"

namespace model::operands {

struct EarlyIssue {
  bool refuse = false;  // the source test fails (the operation's `x` is 4)
  int bad_line = 0;     // source line of an operation kind with no ring
};

// The early-issue test of an operation that is not a branch, before its
// sources are looked at.
EarlyIssue early_issue_test(mapper& map, inst& op, Cycle now);

// Whether the dispatch-bypass blocks' `seen` marks (block_dsp_3_fx, _fp and
// _ls) are ever set: only the early-issue test sets one, and it runs in the
// four-thread core alone; every other write of a mark stores 0. In the other
// builds the marks stay 0, and the per-cycle clears of them are left out.
inline constexpr bool kBypassMarksSet = kFourThreads;

// The dispatch-group rule for one source with delay x: stamps the two-cycle
// permission ring, sets `y` to 1 when the writer is no recent neighbour, and
// keeps the call's summaries `block_get_sources` and `ready_get_sources`.
// Returns the source line of an operation kind with no ring, else 0.
int dispatch_group_rule(mapper& map, inst& op, const Rename_entry_tag& r, Cycle now);

// The end of a call under the dispatch-group rule once every source passed:
// counts the outcome and returns whether the operation passes.
bool dispatch_group_result(mapper& map, inst& op, Cycle now);

}  // namespace model::operands
