/*
 * Updates the mapper's completion entries, the statistics and the pipe-viewer stream when an
 * operation is rejected, finishes or leaves. The reject path is a coroutine that waits on a mapper
 * call; the rest are plain functions that end without suspending. They share the operation record:
 * its ids decide whether trace output is written, and cmpl_index with op_number picks the finish
 * record that both finish functions write.
 */
#include "model/front/brexec/unit_records.hpp"

#include "kernel/agents.hpp"
#include "kernel/build_config.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/brcr_queue/brcr.hpp"
#include "model/mapper/dispatch/mailbox_mark.hpp"
#include "support/cmpl_trace/cmpl_trace.hpp"

namespace model::brexec {
namespace {

constexpr std::int64_t kRecheckMark = 40;
constexpr std::int64_t kSourceWait = 7;  // + the recheck's reason code
constexpr std::int64_t kReportDelay = 2;
constexpr std::int64_t kTraceSlots = std::extent_v<decltype(stat_::cmpl_trace_info), 1>;

std::int64_t now() { return static_cast<std::int64_t>(cycle()); }

bool traced(const stat_& st, const inst& op) { return st.write_cmpl_trace_mode != 0 && op.id <= kLastTracedId; }

}  // namespace

kernel::Task<> reject_for_sources(kernel::Ctx c, int unit_row, UnitOp::StageCounts stat_::*power,
                                  std::int64_t weight) {
  UnitOp u(c);
  ++u.st.REJECT_STATS[unit_row][0].count;
  // The column is stage - 1, because count_stage has already advanced the stage: an operation now
  // at stage 4 is counted in column 3.
  u.count_exit(u.st.*power, 1);
  co_await call(methods::mapper::unset_targets_inst, u.bru.cmpl);
  op_milestone(kRecheckMark, u.op);
  if (!brcr::stall_reason_exists(kSourceWait + u.op.x)) co_await kernel::fail(15, here());
  brcr::charge(u.map, u.op, kSourceWait + u.op.x, weight);
  if (u.st.reg_usage != 0) {
    // x holds the reason code until the charge above has used it, so the delay may overwrite it
    // only here, ahead of the spawn.
    u.op.x = kReportDelay;
    spawn_on_copy(methods::mapper::delay_WB_inst, c.agent_data, u.bru.cmpl);
  }
}

void issue_milestone(std::int64_t value, const inst& op) {
  if (op.id <= kLastIssueTracedId) op_milestone(value, op);
}

void end_record(const inst& op) {
  if (!kScrollPrints || op.id < 1 || op.id > kLastTracedId) return;
  // Operations with a sub_id go 100 higher: trace 1 gives 101 without one and 201 with it.
  destroy_end(0, op.trace + 100 + (op.sub_id != 0 ? 100 : 0), op.id + op.sub_id);
}

void record_finish_time(mapper& map, const stat_& st, const inst& op) {
  Finished_tag& f = map.cmpl[op.cmpl_index].finished[op.op_number];
  f.ftime = now() + st.pmu_d_bru;
  f.pmu_r = op.cmpl_r;
}

void finish_member(mapper& map, const inst& op) {
  Cmpl_tag& entry = map.cmpl[op.cmpl_index];
  // Falls on each call, so finishing the same member twice would lower it twice.
  --entry.count[op.cmpl_sub_index].count;
  Finished_tag& f = entry.finished[op.op_number];
  f.done = 0;
  f.xtime = now();
  f.pmu_r = op.cmpl_r;
}

void note_finish_for_trace(stat_& st, const inst& op) {
  if (!traced(st, op)) return;
  // Instructions whose arch_id differs by a multiple of kTraceSlots share a slot, and the later
  // one overwrites the earlier.
  Cmpl_trace_info_tag& slot = st.cmpl_trace_info[op.trace][op.arch_id % kTraceSlots];
  slot.finish_time = now();
  slot.issue_time = op.cycle_issue;
}

void leave_machine(stat_& st, const inst& op) {
  free_mailbox(op);
  // Both counts stop at 0, and id 0 lowers neither. An expansion of three operations lowers ops
  // three times but aops once, at expand_seq 1.
  if (op.id != 0 && st.ops != 0) --st.ops;
  if (op.expand_seq == 1 && op.id != 0 && st.aops != 0) --st.aops;
  if (traced(st, op) && op.expand_seq == op.expand_max && !past_trace_end(st, op))
    write_cmpl_trace(static_cast<int>(op.arch_id), static_cast<int>(op.id), static_cast<int>(op.iaddr),
                     static_cast<int>(op.iaddr_b), static_cast<int>(op.iaddr_c), static_cast<int>(op.iaddr_d),
                     kernel::pass_time(), static_cast<int>(op.xaddr_d), static_cast<int>(op.xaddr_b),
                     static_cast<int>(op.xaddr_c), static_cast<int>(op.image), static_cast<int>(op.trace),
                     static_cast<int>(op.page_size), static_cast<int>(op.addr), static_cast<int>(op.addr_b));
}

}  // namespace model::brexec
