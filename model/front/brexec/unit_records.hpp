// What the branch unit and the CR unit both write for an operation: the
// issue-stage milestones, the finish and completion records of its GCT
// member, the completion-trace slot, and the bookkeeping of an operation
// that leaves the machine.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

namespace model::brexec {

// The last id with pipe-viewer records, and the last with issue-stage records.
inline constexpr std::int64_t kLastTracedId = 799999999;
inline constexpr std::int64_t kLastIssueTracedId = 699999999;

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
