// The branch unit: one branch from its hand-over by the queue router through
// the issue wait, issue, two execution stages (the resolution against the
// fetch-time prediction in the second), the finish with the predictor
// updates, the wait for its group's completion and the branch statistics, to
// the release of its BIQ entry. A flush at any step ends the branch; a reject
// or a failed source recheck sends it back to the issue wait.
#include <cstddef>
#include <cstdio>

#include "kernel/agents.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "model/common/group_wait.hpp"
#include "model/front/branch/groups.hpp"
#include "model/front/brexec/biq_release.hpp"
#include "model/front/brexec/branch_stats.hpp"
#include "model/front/brexec/source_retest.hpp"
#include "model/front/brexec/unit_records.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/brcr_queue/brcr.hpp"
#include "model/mapper/operands/built_calls.hpp"
#include "model/mapper/operands/operand_records.hpp"
#include "model/mapper/operands/source_test.hpp"
#include "model/mapper/operands/swap_answers.hpp"
#include "model/mapper/operands/unwritten_source.hpp"
#include "model/mapper/waiting/own_test.hpp"
#include "model/meta/record_lines.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace brcr;
using namespace brexec;
using branch::fail_at;

constexpr std::int64_t kBeforeDispatchMark = 70, kBusyMark = 44, kLoadWaitMark = 72, kSourceMark = 43,
                       kIssueMark = 8, kSide0Mark = 16, kSide1Mark = 73, kConvertedNotTaken = 707, kConvertedTaken = 708, kFinishMark = 42, kCompleteMark = 20;
constexpr std::int64_t kBeforeDispatchWait = 1, kBusyWait = 3, kSourceWait = 7;
constexpr std::int64_t kRecheckWeight = 2;
constexpr int kBrRejectRow = 5;  // REJECT_STATS row of the branch unit
constexpr std::int64_t kWrongFinish = 501;  // cmpl_r of a mispredicted branch
constexpr std::int64_t kBrColumn = 10;      // POWER_FINISH column of the branch unit
constexpr int kBrRow = 0;                   // ISSUE/FINISH/COMPLETE row of the branch unit
constexpr std::int64_t kCountRegister = 301;
constexpr std::int64_t kNoDecrement = 1 << 23;    // image bit: the count register is not decremented
constexpr std::int64_t kPredictorWrites = 0x103;  // rejected bits: BHT, GHT, selector
constexpr std::int64_t kPowerOffAfter = 99;       // right global-table predictions before it powers off
constexpr std::int64_t kBlockRing = std::extent_v<decltype(mapper::block_bru), 1>;
constexpr bool kOutcomeLog = CORVANE_THREADS <= 2;

struct Br : UnitOp {
  using UnitOp::UnitOp;

  const FatPtr& ifu() const { return bru.traces[op.trace].ifu; }
  bool rejected() const { return covers(bru.reject[op.trace], op.id); }
  void stage_step() { count_stage(st.POWER_BRU); }
  void count_exit(int row) const { UnitOp::count_exit(st.POWER_BRU, row); }

  // The branches in flight in the branch unit, taken once at the start and
  // given back once: by a flush here or by the BIQ release.
  void biq_counts(std::int64_t n) {
    map.biqs_used += n;
    if (op.br_type > 3) map.number_br_link_ctr += n;
    if (op.branch_and_link != 0) map.number_br_and_link += n;
  }

  // The flushed branch's own flush record is withdrawn (immediate flush mode).
  void drop_own_flush() {
    Flush_tag& f = map.flush[op.trace];
    if (op.branch_wrong == 1 && f.id == op.id && map.delayed_flushing == 0) {
      f.id = 0;
      f.on = 0;
    }
  }

  bool debug_on() const { return in_print_window(st) && st.issue_debug != 0; }
  bool debug(std::int64_t above) const { return in_print_window(st) && st.issue_debug > above; }
};

// A flushed branch gives back its BIQ counts and, while it holds it, its
// queue place; `counted` when the flush was seen in a stepped stage.
Task<> leave_flushed(Ctx c, bool counted, bool holds_queue_place) {
  Br u(c);
  if (counted) u.count_exit(2);
  u.biq_counts(-1);
  if (holds_queue_place) co_await call(methods::br_unit::clear_brcr_issue_inst, c.object);
  co_await transfer(methods::mapper::clear_and_die_inst, u.bru.cmpl);
}

// Whether the unit holds the branch in this cycle, busy or blocked, with its
// milestone, stall count and debug line.
bool unit_holds(Br& u, std::int64_t t) {
  inst& op = u.op;
  if (t + 2 < u.map.br_unit_free_time[op.myside].xtime) {
    op_milestone(kBusyMark, op);
    charge(u.map, op, kBusyWait);
    return true;
  }
  // The blocked-cycle table has a row for side 0 only.
  if (op.myside == 0 && u.map.block_bru[0][t % kBlockRing].xtime == t) {
    if (u.debug(4)) std::fprintf(stderr, "BRU%d BLOCK ISSUE @ %f\n", static_cast<int>(op.myside), pass_time());
    return true;
  }
  return false;
}

// The cycle's milestone and stall count of a branch that failed its source test.
void source_wait(Br& u) {
  inst& op = u.op;
  if (!stall_reason_exists(kSourceWait + op.x)) {
    fail_unhandled();
    return;
  }
  op_milestone(op.x == 4 ? kLoadWaitMark : kSourceMark, op);
  charge(u.map, op, kSourceWait + op.x);
}

// The one waiting cycle before the dispatch cycle: the start sets the
// dispatch cycle two cycles on and waits one, and nothing else writes it
// while the unit holds the branch, so every later waiting cycle (again after
// a reject or a failed recheck) is past it.
void wait_before_dispatch(Br& u) {
  inst& op = u.op;
  if (u.debug_on())
    std::fprintf(stderr, "LOOP cycle_dispatch IN AWAIT_BR - id %d trace %d cycle_dispatch %d at %f\n",
                 static_cast<int>(op.id), static_cast<int>(op.trace), static_cast<int>(op.cycle_dispatch),
                 pass_time());
  charge(u.map, op, kBeforeDispatchWait);
  op_milestone(kBeforeDispatchMark, op);
}

// A waiting branch whose first source is unwritten reads its dispatch cycle
// right after `read_from_unit` (leaves_no_branch_delay), and `myside` in the
// same cycle: the record keeps the three on one line.
constexpr std::size_t kDispatchLineWords[] = {offsetof(inst, read_from_unit), offsetof(inst, myside)};
static_assert(on_lines(kDispatchLineWords, record_line(offsetof(inst, cycle_dispatch)), 0));

// The issue tests of one waiting cycle past the dispatch cycle; true when the
// branch issues now. Kept out of line: in line it grows the body's resume.
[[gnu::noinline]] bool may_issue(Ctx c) {
  Br u(c);
  inst& op = u.op;
  const std::int64_t t = now();
  if (u.rejected()) return false;
  // Most waiting branches fail the source test on a first source whose
  // producer has not written: while the built test stands, its short way
  // takes that outcome, with all the test leaves, without the call and
  // without the marks of a second test. A second test in the cycle would
  // fail the same way and leave the same: the short way reads nothing the
  // test writes.
  if (stands_built<methods::mapper::get_sources_inst, &operands::get_sources>() &&
      operands::fails_first_unwritten(u.map, op, cycle())) {
    if (!unit_holds(u, t)) source_wait(u);
    return false;
  }
  const SourceTestMarks before(u.map, u.st, op);
  const bool ready = test_built_on<methods::mapper::get_sources_inst, &operands::get_sources>(c, u.bru.cmpl);
  if (ready) ++u.st.br_ready_in_queue;
  if (kernel::failed()) return false;
  if (unit_holds(u, t)) return false;
  if (retest_repeats(before, u.map, u.st)) {
    repeat_source_test(before, u.map, u.st, op);
    if (ready) return true;
  } else {
    if (test_built_on<methods::mapper::get_sources_inst, &operands::get_sources>(c, u.bru.cmpl)) return true;
    if (kernel::failed()) return false;
  }
  source_wait(u);
  return false;
}

// Issue in this cycle: the unit's busy time, the targets, the statistics.
Task<> issue(Ctx c) {
  Br u(c);
  inst& op = u.op;
  const std::int64_t t = now();
  ++u.map.br_issue_this_cycle;
  ++u.map.br_issue_trace[op.trace].issued;
  u.map.iop_issued[op.trace][op.id % 256] = {op.id, t};
  u.map.br_unit_free_time[op.myside].xtime = t + 2 + op.ebusy;
  co_await call(methods::mapper::set_targets_inst, u.bru.cmpl);
  u.st.bru_issue[t % 10].tstamp = t;
  if ((op.image & kNoDecrement) == 0) {
    const bool reads_count = op.reg_read_A == kCountRegister || op.reg_read_B == kCountRegister ||
                             op.reg_read_C == kCountRegister;
    if (reads_count && op.br_type == 3) ++u.st.POWER_BR_ISSUE[0].count;
    if (op.br_type >= 4 && op.br_type <= 7) ++u.st.POWER_BR_ISSUE[1].count;
    if (op.branch_and_link != 0) ++u.st.POWER_BR_ISSUE[4].count;
  }
  op.stage = 0;
  op.u = 0;
  if (in_print_window(u.st) && u.st.load_chain_debug != 0)
    std::fprintf(stderr, "+ id %d trace %d calling set_dep_load_write from cr_await at %f\n",
                 static_cast<int>(op.id), static_cast<int>(op.trace), pass_time());
  co_await call(methods::mapper::set_dep_load_write_inst, u.bru.cmpl);
  issue_milestone(kIssueMark, op);
  ++u.st.ISSUE[kBrRow][op.myside].count;
  ++u.st.cum_issue;
}

// The resolution step's predictor work: the count cache, the direction-table
// write, the outcome log, the global table's power state and the planned write.
Task<> start_predictor_updates(Ctx c) {
  Br u(c);
  inst& op = u.op;
  if (op.actually_taken != 0 && op.actually_taken != 1) co_await unhandled_value();
  if (op.actually_taken == 1) {
    if (op.update_cnt_cache != 0 && op.br_type > 5) {
      ++u.st.POWER_CNT_CAH_WRITE;
      if constexpr (kFourThreads) {
        u.bru.xx = op.id > branch::kWrongPath ? 1 : 0;
        op.val1 = 0;
        op.rq = 0;
        op.rq_tag = 0;
        co_await call(methods::ifetch_unit::update_cnt_cache_inst, u.ifu());
      } else if (u.st.perfect_count_cache == 0) {
        spawn_on_copy(methods::br_unit::update_cnt_cache_sequence_inst, c.agent_data, c.object);
      }
    }
    co_await call(methods::ifetch_unit::update_cnt_tgt_inst, u.ifu());
  }
  op.rejected = 0;
  if (co_await test(methods::br_unit::check_BHT_GHT_write_inst, c.object)) u.bru.BHT_write_block_ifetch = now() + 1;
  if constexpr (kOutcomeLog) start_outcome_log(u.ifu());
  if (!kFourThreads && op.id <= kLastTracedId) {
    if (op.branch_wrong != 0 && op.branch_wrong != 1) co_await unhandled_value();
    if (op.branch_wrong == 1) {
      u.bru.cosk_ght_powered_off = 0;
      u.bru.cosk_ght_powered_off_count = 0;
    } else if (op.br_type % 2 == 1) {
      if (op.my_BIQ_lgt == op.actually_taken) {
        if (++u.bru.cosk_ght_powered_off_count > kPowerOffAfter) u.bru.cosk_ght_powered_off = 1;
      } else {
        u.bru.cosk_ght_powered_off = 0;
        u.bru.cosk_ght_powered_off_count = 0;
      }
    }
  }
  if ((op.rejected & kPredictorWrites) != 0) {
    op.a = 1;
    const std::int64_t due = now() + 2 + op.a;
    u.bru.BHT_update_t[due % 10] = {due, op.id, op.rejected, u.bru.b_ind, u.bru.g_ind, u.bru.a_ind};
  }
}

// The group has completed: the completion counts and statistics.
Task<> count_completion(Ctx c) {
  Br u(c);
  inst& op = u.op;
  if (op.iaddr + 4 == op.target_addr && (op.inst_flags & 8) != 0) {
    ++u.st.MISC[30 + op.trace].count;
    ++u.st.MISC[38].count;
  }
  if (op.csi != 0) ++u.map.flush[op.trace].context_switch;
  co_await call(methods::mapper::log_iss_cmpl_inst, u.bru.cmpl);
  co_await call(methods::mapper::log_ser_stats_inst, u.bru.cmpl);
  if (op.lpar_id == 100) {
    Partition_switch_time_tag& p = u.map.partition_switch_time[op.part_id];
    if (p.drain == 0) {
      std::fprintf(stderr, " drain 0 : id %d tr %d part_id %d lpar_id %d time %f \n", static_cast<int>(op.id),
                   static_cast<int>(op.trace), static_cast<int>(op.part_id), static_cast<int>(op.lpar_id),
                   pass_time());
      java_exit(pass_time());
    }
    --p.drain;
  }
  const std::int64_t r = co_await call(methods::mapper::stwcx_pass_fail_inst, u.bru.cmpl);
  if (auto bad = count_completed(u.st, op, r)) co_await fail_at(bad);
  if (op.bcp8 == brcr::kConverted) co_return;
  if (auto bad = count_outcome(u.st, op)) co_await fail_at(bad);
  if (op.br_type == 6) co_await call(methods::br_unit::bcctr_stats_inst, c.object);
  if (auto bad = count_confidence(u.st, op)) co_await fail_at(bad);
}

Task<> branch_unit(Ctx c) {
  Br u(c);
  inst& op = *operands::pinned(&u.op);  // kept in the frame across the waits
  if (u.flushed()) {
    // Flushed as it arrives: it has taken no counts yet, but the queue place.
    co_await call(methods::br_unit::clear_brcr_issue_inst, c.object);
    co_await transfer(methods::mapper::clear_and_die_inst, u.bru.cmpl);
  }
  op.cycle_in_q = 0;
  op.cycle_dispatch = now() + 2;
  u.biq_counts(1);
  co_await wait_for(1);
  if (u.flushed()) co_await kernel::transfer<&leave_flushed>(c.object, false, true);
  wait_before_dispatch(u);
  co_await wait_for(1);

  // The issue wait, issue and the two execution stages, again after a reject.
  for (;;) {
    for (;;) {
      if (u.flushed()) co_await kernel::transfer<&leave_flushed>(c.object, false, true);
      // A branch reads general registers only when a compare was folded into
      // it: it takes the answers of the swaps dispatch asked for as a CR
      // operation does (its queue entry keeps no copy of its sources).
      if (!kFourThreads && !operands::take_swap_answers(u.map, op, nullptr, "BR")) co_await fail_at(branch::bad_here());
      // In the body's own context, without the kernel's call record: the
      // agent's line of calls (its data and returned value) stays unread.
      if (co_await waiting::test_own<&may_issue>(c)) break;
      co_await wait_for(1);
    }
    co_await kernel::call<&issue>(c.object);
    co_await wait_for(1);

    bool retry = false;
    for (int stage = 1; stage <= 2; ++stage) {
      u.stage_step();
      ++u.st.br_rf_exe;
      if (u.flushed()) co_await kernel::transfer<&leave_flushed>(c.object, true, true);
      if (u.rejected()) {
        u.count_exit(1);
        co_await call(methods::mapper::unset_targets_inst, u.bru.cmpl);
        op.retry_issue = 1;
        op.retry_issue_type = 4;
        retry = true;
        break;
      }
      if (stage == 2) break;
      if (u.st.reg_usage != 0) co_await call(methods::mapper::report_regs_read_inst, u.bru.cmpl);
      if (op.myside != 0 && op.myside != 1) co_await unhandled_value();
      issue_milestone(op.myside == 0 ? kSide0Mark : kSide1Mark, op);
      co_await wait_for(1);
    }
    if (!retry && !co_await test(methods::mapper::recheck_sources_inst, u.bru.cmpl)) {
      co_await kernel::call<&reject_for_sources>(c.object, kBrRejectRow, &stat_::POWER_BRU, kRecheckWeight);
      op.retry_issue = 1;
      op.retry_issue_type = 16;
      retry = true;
    }
    if (!retry) break;
    co_await wait_for(1);
  }

  // Execution: the branch leaves the queue and is resolved.
  co_await call(methods::br_unit::clear_brcr_issue_inst, c.object);
  u.bru.branch_exe_time = now();
  ++u.st.POWER_BIQ_READ;
  if (op.bcp8 == brcr::kConverted && op.id <= kLastTracedId) {
    if (op.actually_taken != 0 && op.actually_taken != 1) co_await unhandled_value();
    if (kScrollPrints)
      milestone(op.actually_taken == 1 ? kConvertedTaken : kConvertedNotTaken, op.trace + 100, op.id);
  }
  co_await call(methods::ifetch_unit::detect_br_wrong_inst, u.ifu());
  co_await wait_for(1);

  // Resolution step (stage 3): the finish is reported.
  u.st.bru_3 = op.stage == 2 ? 1 : 0;
  u.stage_step();
  if (u.flushed()) co_await kernel::transfer<&leave_flushed>(c.object, true, false);
  u.drop_own_flush();
  op_milestone(kFinishMark, op);
  if (op.branch_wrong == 1) op.cmpl_r = kWrongFinish;
  record_finish_time(u.map, u.st, op);
  co_await call(methods::mapper::log_dsp_issue_inst, u.bru.cmpl);
  ++u.st.POWER_FINISH[op.myside][kBrColumn].count;
  note_finish_for_trace(u.st, op);
  if (u.st.reg_usage != 0) co_await call(methods::mapper::report_regs_written_inst, u.bru.cmpl);
  ++u.st.FINISH[kBrRow][op.myside].count;
  co_await kernel::call<&start_predictor_updates>(c.object);
  co_await wait_for(1);

  // Stage 4: the direction update starts.
  u.stage_step();
  if (u.flushed()) co_await kernel::transfer<&leave_flushed>(c.object, true, false);
  u.drop_own_flush();
  if (op.br_type % 2 == 1 && (op.bcp8 == 0 || op.bcp8 == 12) && op.priori == 0)
    spawn_on_copy(methods::br_unit::update_BHT_GHT_sequence_inst, c.agent_data, c.object);
  co_await call(methods::ifetch_unit::complete_br_link_stack_inst, u.ifu());
  if (!kFourThreads && op.bcp8 == brcr::kConverted) co_await call(methods::br_unit::test_bcp8_confid_inst, c.object);

  // Two more stages before the GCT finish (none with four threads).
  if constexpr (!kFourThreads) {
    op.x = 2;
    do {
      co_await wait_for(1);
      u.stage_step();
      if (u.flushed()) co_await kernel::transfer<&leave_flushed>(c.object, true, false);
    } while (--op.x != 0);
  }
  if (op.branch_wrong == 1) op.cmpl_r = kWrongFinish;
  finish_member(u.map, op);
  op.cmpl_index = 1000;
  co_await wait_for(1);

  // Stage 7 and the wait for the group's completion.
  ++op.stage;
  if (u.flushed()) co_await kernel::transfer<&leave_flushed>(c.object, false, false);
  op.y = now() - 2 - op.cycle_dispatch;
  for (;;) {
    if (u.flushed()) co_await kernel::transfer<&leave_flushed>(c.object, false, false);
    if (op.gtag <= u.map.complete[op.trace].cmpl_gtag) break;
    co_await wait_for_group(u.map, op);
  }
  co_await kernel::call<&count_completion>(c.object);

  leave_machine(u.st, op);
  ++u.st.COMPLETE[kBrRow][op.myside].count;
  op_milestone(kCompleteMark, op);
  end_record(op);
  co_await transfer(methods::ifetch_unit::drop_BIQ_inst, u.ifu());
}

const bool defined = define_method<&branch_unit>(methods::br_unit::br_inst);

}  // namespace
}  // namespace model
