// What the branch unit and the CR unit both write for an operation: the
// issue-stage milestones, the finish and completion records of its GCT
// member, the completion-trace slot, and the bookkeeping of an operation
// that leaves the machine.
#pragma once

#include <cstdint>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/mapper/brcr_queue/brcr.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::brexec {

// The last id with issue-stage records (kLastTracedId: the last with pipe-viewer records).
inline constexpr std::int64_t kLastIssueTracedId = 699999999;

// The operation a method of the branch unit runs, with the objects it
// reaches: the unit, the mapper (`cmpl`) and the statistics (`stat`).
struct UnitOp {
  br_unit& bru;
  mapper& map;
  stat_& st;
  inst& op;

  explicit UnitOp(kernel::Ctx c)
      : bru(*c.self<br_unit>()), map(*deref<mapper>(bru.cmpl)), st(*deref<stat_>(bru.stat_)), op(*c.data<inst>()) {}

  // True while the thread's flush covers the operation.
  bool flushed() const { return brcr::flushed(map, op); }
  // A counted stage of the unit's stage histogram (row 0 at stage mod 15),
  // and a flush (row 2) or reject (row 1) seen in the stage just counted.
  using StageCounts = Count_tag[3][15];
  void count_stage(StageCounts& power) {
    ++power[0][op.stage % 15].count;
    ++op.stage;
  }
  void count_exit(StageCounts& power, int row) const { ++power[row][(op.stage - 1) % 15].count; }
};

// A failed source recheck at execution, in the unit's agent: the unit's
// reject counts (REJECT_STATS row `unit_row`, the stage histogram), the
// targets withdrawn, the source's wait (7 + the reason code in `x`) weighted,
// and with register-usage statistics the write-back report two cycles later.
kernel::Task<> reject_for_sources(kernel::Ctx c, int unit_row, UnitOp::StageCounts stat_::*power,
                                  std::int64_t weight);

// A milestone of an issue stage (the issue and first execution cycles): only
// for ids up to 699999999.
void issue_milestone(std::int64_t value, const inst& op);

// The operation's end record in the pipe-viewer stream.
void end_record(const inst& op);

// The finish cycle as the PMU records it, and the finish reason.
void record_finish_time(mapper& map, const stat_& st, const inst& op);

// The member counts as finished in its GCT entry.
void finish_member(mapper& map, const inst& op);

// The finish and issue cycles in the instruction's completion-trace slot.
void note_finish_for_trace(stat_& st, const inst& op);

// An operation that leaves the machine: frees its mailbox, lowers the
// operations (and, for an expansion's first, instructions) in flight, and
// writes the completion-trace entry of an expansion's last operation.
void leave_machine(stat_& st, const inst& op);

}  // namespace model::brexec
