// The CR unit: one condition-register or special-register move from its
// issue through execution, finish and the wait for its group's completion to
// the end of its agent. From the first execution cycle on it watches for a
// flush (the operation ends) and for its thread's reject signal (back to the
// CR wait); which counts a way out gives back depends on whether the finish
// step has released them already.
#include <optional>

#include "kernel/agents.hpp"
#include "model/common/group_wait.hpp"
#include "model/front/brexec/cr_refetch.hpp"
#include "model/front/brexec/unit_records.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/brcr_queue/brcr.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace brcr;
using namespace brexec;

constexpr std::int32_t kSerial = 11068;

constexpr std::int64_t kIssueMark = 8, kExecuteMark = 17, kFinishMark = 42,
                       kCompleteMark = 20;
constexpr std::int64_t kCrColumn = 11;   // POWER_FINISH column of the CR unit
constexpr int kCrRow = 1;                // ISSUE/FINISH/COMPLETE row of the CR unit
constexpr std::int64_t kSourceWeight = 5;
constexpr int kCrRejectRow = 6;  // REJECT_STATS row of the CR unit
constexpr std::int64_t kBusRing = std::extent_v<decltype(mapper::result_bus_fxu), 1>;
// With four threads a long move from a special register starts at most every
// three cycles.
constexpr std::int64_t kMfsprSpacing = 3, kLongMfspr = 5;

enum class Way {
  kEarlyFlush,
  kLateFlush,
  kWaitFlush,
  kEarlyReject,
  kSourceReject,
  kSpacingReject,  // four threads: the source-reject way with a unit conflict's retry mark
  kLateReject,
  kWaitReject
};

struct Cr : UnitOp {
  using UnitOp::UnitOp;

  bool rejected() const { return covers(map.reject[op.trace], op.id); }
  void count_cycle() { count_stage(st.POWER_CRU); }
  void count_exit(int row) const { UnitOp::count_exit(st.POWER_CRU, row); }

  // The flush and reject tests of a counted cycle, with the way each leads to.
  std::optional<Way> tests(Way on_flush, Way on_reject) {
    if (flushed()) {
      count_exit(2);
      return on_flush;
    }
    if (rejected()) {
      count_exit(1);
      return on_reject;
    }
    return std::nullopt;
  }

  bool writes_general_register() const { return op.reg_write_A < 100 || op.reg_write_B < 100 || op.reg_write_C < 100; }

  void reserve_result_bus() {
    const std::int64_t t = now();
    Result_bus_fxu_tag* ring = map.result_bus_fxu[op.myside];
    if constexpr (kFourThreads) {
      ring[(t + 5) % kBusRing] = {t + 5, 1};
      if (op.complex != 0) ring[(t + 6) % kBusRing].bbusy_time = t + 6;
    } else {
      const std::int64_t e = t + 4 + op.multi;
      ring[e % kBusRing] = {e, 1};
    }
  }

  // The counts the finish step gave back, taken again by a reject after it.
  void take_counts_again() {
    if (op.serialize != 0) ++map.serializer_count;
    if (op.spr_usage == 2) ++map.dispatch[op.trace].spr_score_board[op.spr_group].count;
  }
};

// One way out of the unit; it never comes back.
Task<> leave_unit(Ctx c, Way way) {
  Cr u(c);
  inst& op = u.op;
  switch (way) {
    case Way::kEarlyFlush:
      co_await call(methods::br_unit::clear_brcr_issue_inst, c.object);
      if (op.spr_usage == 2) spawn_on_copy(methods::mapper::clear_spr_write_inst, c.agent_data, u.bru.cmpl);
      if (op.serialize != 0) --u.map.serializer_count;
      break;
    case Way::kWaitFlush:
      op.cmpl_index = 1000;
      break;
    case Way::kLateFlush:
      break;
    case Way::kSourceReject:
    case Way::kSpacingReject:
      co_await kernel::call<&reject_for_sources>(c.object, kCrRejectRow, &stat_::POWER_CRU, kSourceWeight);
      op.retry_issue_type = way == Way::kSpacingReject ? 4 : 16;
      op.retry_issue = 2;
      co_await transfer(methods::mapper::await_cr_issue_inst, u.bru.cmpl);
      co_return;
    case Way::kEarlyReject:
    case Way::kLateReject:
    case Way::kWaitReject:
      co_await call(methods::mapper::unset_targets_inst, u.bru.cmpl);
      if (way != Way::kEarlyReject) {
        u.take_counts_again();
        // The finish step released the entry: the wait places the operation again.
        op.x = kEntryReleased;
      }
      if (way == Way::kWaitReject) {
        Cmpl_tag& entry = u.map.cmpl[op.cmpl_index];
        ++entry.count[op.cmpl_sub_index].count;
        entry.finished[op.op_number].done = op.id;
        entry.finished[op.op_number].xtime = 0;
      }
      op.retry_issue_type = 4;
      op.retry_issue = 1;
      co_await transfer(methods::mapper::await_cr_issue_inst, u.bru.cmpl);
      co_return;
  }
  co_await transfer(methods::mapper::clear_and_die_inst, u.bru.cmpl);
}

Task<> cr_unit(Ctx c) {
  Cr u(c);
  inst& op = u.op;
  const std::int64_t t = op.trace;
  const bool refetching = refetching_kind(op);
  std::optional<Way> out;

  // Issue, c0.
  u.st.cru_issue[now() % 10].tstamp = now();
  op.stage = 0;
  co_await call(methods::mapper::set_targets_inst, u.bru.cmpl);
  issue_milestone(kIssueMark, op);
  ++u.st.ISSUE[kCrRow][op.myside].count;
  ++u.st.cum_issue;
  if (u.writes_general_register()) u.reserve_result_bus();
  co_await wait_for(1);

  // First execution cycle, c1.
  u.count_cycle();
  ++u.st.cr_rf_exe;
  if ((out = u.tests(Way::kEarlyFlush, Way::kEarlyReject))) co_await kernel::transfer<&leave_unit>(c.object, *out);
  if (u.st.reg_usage != 0) co_await call(methods::mapper::report_regs_read_inst, u.bru.cmpl);
  op_milestone(kExecuteMark, op);
  co_await wait_for(1);

  // Second execution cycle, c2 (with four threads and `complex` one more).
  u.count_cycle();
  ++u.st.cr_rf_exe;
  if ((out = u.tests(Way::kEarlyFlush, Way::kEarlyReject))) co_await kernel::transfer<&leave_unit>(c.object, *out);
  if constexpr (kFourThreads) {
    if (op.complex != 0) {
      co_await wait_for(1);
      u.count_cycle();
      if ((out = u.tests(Way::kEarlyFlush, Way::kEarlyReject))) co_await kernel::transfer<&leave_unit>(c.object, *out);
    }
    if (op.opcode == 31 && op.opcode_ext == 339 && op.multi > kLongMfspr) {
      if (now() < u.map.last_mfspr_issue + kMfsprSpacing) co_await kernel::transfer<&leave_unit>(c.object, Way::kSpacingReject);
      u.map.last_mfspr_issue = now();
    }
  }
  if (!co_await test(methods::mapper::recheck_sources_inst, u.bru.cmpl))
    co_await kernel::transfer<&leave_unit>(c.object, Way::kSourceReject);

  // Latency: multi 1 and 2 take one countdown cycle, 3 two, and so on.
  if (!kFourThreads && op.multi != 0) {
    op.x = op.multi > 1 ? op.multi - 1 : 1;
    co_await wait_for(1);
    for (;;) {
      u.count_cycle();
      if ((out = u.tests(Way::kEarlyFlush, Way::kEarlyReject))) co_await kernel::transfer<&leave_unit>(c.object, *out);
      if (--op.x == 0) break;
      co_await wait_for(1);
    }
  }

  // Finish step, f.
  if (refetching) co_await kernel::call<&refetch_younger_groups>(c.object);
  if (op.serialize != 0) --u.map.serializer_count;
  if (op.spr_usage == 2) spawn_on_copy(methods::mapper::clear_spr_write_inst, c.agent_data, u.bru.cmpl);
  co_await wait_for(1);

  // Finish cycle, f + 1: the entry is released and the finish reported.
  u.count_cycle();
  co_await call(methods::br_unit::clear_brcr_issue_inst, c.object);
  op_milestone(kFinishMark, op);
  record_finish_time(u.map, u.st, op);
  co_await call(methods::mapper::log_dsp_issue_inst, u.bru.cmpl);
  ++u.st.POWER_FINISH[op.myside][kCrColumn].count;
  ++u.st.any_finish;
  ++u.st.any_finish_tr[t].count;
  ++u.st.FINISH[kCrRow][op.myside].count;
  note_finish_for_trace(u.st, op);
  if (u.flushed()) {
    u.count_exit(2);
    co_await kernel::transfer<&leave_unit>(c.object, Way::kLateFlush);
  }
  if (u.st.reg_usage != 0) co_await call(methods::mapper::report_regs_written_inst, u.bru.cmpl);
  if (refetching && op.flushed_last_cycle != 0) {
    op.z = op.flushed_last_cycle;
    co_await call(methods::ifetch_unit::reset_flush_inst, u.bru.traces[t].ifu);
    op.flushed_last_cycle = 0;
  }
  if (u.rejected()) {
    u.count_exit(1);
    co_await kernel::transfer<&leave_unit>(c.object, Way::kLateReject);
  }
  co_await wait_for(1);

  // f + 2 to f + 4 (four threads: f + 2 only), then the member is finished.
  for (op.x = kFourThreads ? 1 : 3; op.x != 0; --op.x) {
    u.count_cycle();
    if ((out = u.tests(Way::kLateFlush, Way::kLateReject))) co_await kernel::transfer<&leave_unit>(c.object, *out);
    if (op.x > 1) co_await wait_for(1);
  }
  finish_member(u.map, op);
  co_await wait_for(1);

  // The wait for the group's completion (asleep while the flush and reject
  // records are off: no writer turns the reject record on meanwhile).
  for (;;) {
    if (u.flushed()) co_await kernel::transfer<&leave_unit>(c.object, Way::kWaitFlush);
    if (u.rejected()) co_await kernel::transfer<&leave_unit>(c.object, Way::kWaitReject);
    if (op.gtag <= u.map.complete[t].cmpl_gtag) break;
    co_await wait_for_group(u.map, op, u.map.reject[t].on == 0);
  }

  // Completion.
  if (op.csi != 0) ++u.map.flush[t].context_switch;
  co_await call(methods::mapper::log_iss_cmpl_inst, u.bru.cmpl);
  co_await call(methods::mapper::log_ser_stats_inst, u.bru.cmpl);
  leave_machine(u.st, op);
  ++u.st.COMPLETE[kCrRow][op.myside].count;
  op_milestone(kCompleteMark, op);
  if constexpr (!kFourThreads) co_await call(methods::mapper::check_false_casout_inst, u.bru.cmpl);
  co_await wait_for(3);

  if constexpr (!kFourThreads) co_await call(methods::mapper::update_amc_inst, u.bru.cmpl);
  co_await call(methods::mapper::complete_dependency_inst, u.bru.cmpl);
  end_record(op);
  co_await end_agent();
}

const bool defined = define_method<&cr_unit>(methods::br_unit::cr_inst, kSerial);

}  // namespace
}  // namespace model
