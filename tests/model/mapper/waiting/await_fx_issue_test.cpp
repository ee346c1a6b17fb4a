// The FX/LS issue wait loop, run as an operation's agent with stand-ins for
// the methods of the neighbouring units; the selector's issue code is written
// into the mailbox by hand.
#include <string>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/rename/sar_due_marks.hpp"
#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

using kernel::Ctx;
using kernel::Task;
using model::inst;

// What the stand-ins saw.
struct Seen {
  int refreshes = 0, cache_checks = 0, flush_releases = 0, ended = 0, bypass_logs = 0, bypass_tests = 0;
  bool not_in_cache = false;   // answer of the register-cache check
  std::int64_t grant_go = -1;  // the bypass test grants this issue code, when not -1
  const void* unit = nullptr;  // the unit object the operation went to
  std::string method;          // and the unit method
  std::int64_t unit_cycle = -1;
  std::int64_t emq_left = 0, lmq_left = 0;  // cycles the hold checks still hold
  std::int64_t refresh_fails_at = -1, cache_check_fails_at = -1;  // a runtime error in this cycle
};
Seen seen;

// The swap watch's pass over the sources is plain and runs the register-cache
// check and the GPR dump by id: their stand-ins are plain.
template <int N>
void counts_refresh(Ctx) {
  ++(N == 0 ? seen.refreshes : seen.cache_checks);
  if ((N == 0 ? seen.refresh_fails_at : seen.cache_check_fails_at) == static_cast<std::int64_t>(model::cycle()))
    kernel::fail_body(15, __LINE__);
}
Task<> releases_queue_entry(Ctx) {
  ++seen.flush_releases;
  co_return;
}
Task<> dies(Ctx) {
  ++seen.ended;
  co_return;
}
// The retry decisions run the register-cache question by id: its stand-in is plain.
bool answers_not_in_cache(Ctx) { return seen.not_in_cache; }
Task<> logs_bypass(Ctx) {
  ++seen.bypass_logs;
  co_return;
}
Task<bool> grants_bypass(Ctx c) {
  ++seen.bypass_tests;
  if (seen.grant_go < 0) co_return false;
  static_cast<model::Mail_tag*>(c.data<inst>()->mailbox.addr)->go = seen.grant_go;
  co_return true;
}
template <int N>
void nothing(Ctx) {}
template <int N>
Task<bool> answers_false(Ctx) {
  co_return false;
}
// The translation (0) and load-miss-queue (1) hold checks: they hold for the
// cycles left in `seen`.
template <int N>
Task<bool> holds_while_left(Ctx) {
  std::int64_t& left = N == 0 ? seen.emq_left : seen.lmq_left;
  if (left == 0) co_return false;
  --left;
  co_return true;
}
template <int N>
Task<> unit_method(Ctx c) {
  static const char* const names[] = {"upper", "upper_store", "lsu_stagen", "lsu_load", "lsqa"};
  seen.unit = c.object;
  seen.method = names[N];
  seen.unit_cycle = static_cast<std::int64_t>(model::cycle());
  co_return;
}

const bool replaced = model::replace_method_for_test<&counts_refresh<0>>(m::mapper::get_real_tag_inst) &&
                      model::replace_method_for_test<&counts_refresh<1>>(m::mapper::check_reads_amc_inst) &&
                      model::replace_method_for_test<&releases_queue_entry>(m::mapper::flush_fx_issue_inst) &&
                      model::replace_method_for_test<&dies>(m::mapper::clear_and_die_inst) &&
                      model::replace_method_for_test<&answers_not_in_cache>(m::mapper::check_not_in_amc_inst) &&
                      model::replace_method_for_test<&logs_bypass>(m::mapper::log_dsp_bypass_inst) &&
                      model::replace_method_for_test<&grants_bypass>(m::mapper::test_dsp_bypass_inst) &&
                      model::replace_method_for_test<&nothing<0>>(m::mapper::log_power_issue_inst) &&
                      model::replace_method_for_test<&nothing<1>>(m::mapper::print_gpr_all_inst) &&
                      model::replace_method_for_test<&holds_while_left<0>>(m::mapper::check_emq_hold_inst) &&
                      model::replace_method_for_test<&holds_while_left<1>>(m::mapper::check_lmq_hold_inst) &&
                      model::replace_method_for_test<&answers_false<2>>(m::mapper::check_fx_unit_busy_inst) &&
                      model::replace_method_for_test<&unit_method<0>>(m::fx_unit::upper_inst) &&
                      model::replace_method_for_test<&unit_method<1>>(m::fx_unit::upper_store_inst) &&
                      model::replace_method_for_test<&unit_method<2>>(m::fx_unit::lsu_stagen_inst) &&
                      model::replace_method_for_test<&unit_method<3>>(m::fx_unit::lsu_load_inst) &&
                      model::replace_method_for_test<&unit_method<4>>(m::mapper::await_lsqa_issue_inst);

constexpr bool kFour = CORVANE_THREADS == 4;

class AwaitFxIssue : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    seen = Seen{};
    op = new_op();
    op->fxu = 1;
    op->cmpl_index = 2;
    op->arch_id = 1234;  // no free paired-swap entry matches it
    mail = &out->mail[9];
    mail->iid = 100;
    ptr_assign(&op->mailbox, header_of(op), mail, header_of(out));
    slot = &fx_entry(*map, 1, 30);
    slot->iid = 100;
    slot->trace_iss = 0;
  }
  // Places the operation, dispatched in cycle d, and starts its loop in cycle `start`.
  void place(std::int64_t d, std::int64_t start) {
    op->cycle_dispatched = op->cycle_dispatch = d;
    reach(start);
    start_on_op(m::mapper::await_fx_issue_inst, op);
  }
  // Runs up to and through cycle `cycle`.
  void through(std::int64_t cycle) { reach(cycle + 1); }
  // Ends the loop by a flush of its operation in cycle `cycle` and checks that it ended.
  void end_by_flush(std::int64_t cycle) {
    map->flush[0].on = 1;
    map->flush[0].id = 1;
    through(cycle);
    EXPECT_EQ(seen.ended, 1);
    map->flush[0].on = 0;
  }
  std::int64_t stall(int k) const { return map->cmpl[2].stall_reason[op->id % 16].why[k].count; }
  std::int64_t dsp(int col) const { return out->DSP_BYPASS[0][col].count; }
  const void* fxu_unit(int k) const { return map->cluster[k].fxu.hdr; }

  inst* op = nullptr;
  model::Mail_tag* mail = nullptr;
  model::Fx_slot_tag* slot = nullptr;
};

TEST_F(AwaitFxIssue, BeforeItsDispatchCycleTheOperationCountsStallOneAndIsFlushedOutOfThatWait) {
  place(40, 30);
  through(33);
  EXPECT_EQ(stall(1), 4);
  // Each waited cycle's refresh runs the methods standing in the slots of the
  // real-tag and register-cache checks.
  EXPECT_EQ(seen.refreshes, 3);
  EXPECT_EQ(seen.cache_checks, 3);
  map->flush[0] = {};
  map->flush[0].on = 1;
  map->flush[0].id = 50;
  map->reject[0].on = 1;
  through(34);
  EXPECT_EQ(seen.flush_releases, 1);
  EXPECT_EQ(seen.ended, 1);
  EXPECT_EQ(map->reject[0].on, 0);
}

// A wait's debug lines meet the print window of the cycle they are written in.
TEST_F(AwaitFxIssue, TheDispatchCycleWaitsLinesMeetTheWindowOfTheirCycle) {
  out->issue_debug = 1;
  out->scroll_begin2 = 35;
  out->scroll_end2 = 50;
  place(40, 30);
  testing::internal::CaptureStderr();
  through(39);
  const std::string err = testing::internal::GetCapturedStderr();
  int lines = 0;
  for (std::size_t at = err.find("LOOP cycle_dispatch IN AWAIT_FX - id"); at != std::string::npos;
       at = err.find("LOOP cycle_dispatch IN AWAIT_FX - id", at + 1))
    ++lines;
  EXPECT_EQ(lines, kScrollPrints ? 5 : 0) << err;  // cycles 35 to 39
}

TEST_F(AwaitFxIssue, TheBypassWindowsLinesMeetTheWindowOfTheirCycle) {
  if (kFour) GTEST_SKIP() << "no dispatch-bypass window in the four-thread core";
  struct Case {
    std::int64_t begin, end;  // the print window, from the dispatch cycle
    bool enters, exits;       // the lines of the dispatch cycle and of the window's last cycle
  };
  std::int64_t d = 20;
  for (const Case k : {Case{0, 3, true, false}, Case{4, 10, false, true}}) {
    SCOPED_TRACE(testing::Message() << "window " << k.begin << " to " << k.end);
    SetUp();
    out->issue_debug = 1;
    out->scroll_begin2 = d + k.begin;
    out->scroll_end2 = d + k.end;
    place(d, d);
    testing::internal::CaptureStderr();
    through(d + 4);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("IN DSP_BYASS IN AWAIT_FX - id") != std::string::npos, kScrollPrints && k.enters) << err;
    EXPECT_EQ(err.find("EXIT DSP_BYASS IN AWAIT_FX - id") != std::string::npos, kScrollPrints && k.exits) << err;
    d += 20;
  }
}

TEST_F(AwaitFxIssue, AFullDispatchBypassWindowThenTheQueue) {
  if (kFour) GTEST_SKIP() << "no dispatch-bypass window in the four-thread core";
  map->fxu_eligible = 10;
  place(20, 20);
  through(20);
  EXPECT_EQ(mail->go, 5);
  EXPECT_EQ(map->fxu_eligible, 9);
  EXPECT_EQ(seen.bypass_logs, 1);
  through(23);
  EXPECT_EQ(seen.bypass_tests, 1) << "tested three cycles after dispatch";
  EXPECT_EQ(mail->go, 5);
  through(24);
  EXPECT_EQ(mail->go, 2);
  EXPECT_EQ(map->fxu_eligible, 10);
  EXPECT_EQ(dsp(9), 4) << "each cycle after dispatch, never more than the blocked ones";
  for (int col = 0; col < 4; ++col) EXPECT_EQ(dsp(col), 1) << col;
  EXPECT_EQ(stall(11), 4);
  mail->go = 11;  // the selector picks it
  through(26);
  EXPECT_EQ(seen.method, "upper");
  EXPECT_EQ(seen.unit, fxu_unit(1));
  EXPECT_EQ(seen.unit_cycle, 25);
  EXPECT_EQ(map->fxu_eligible, 9);
}

TEST_F(AwaitFxIssue, ABypassGrantedThreeCyclesAfterDispatchIssuesAtOnce) {
  if (kFour) GTEST_SKIP() << "no dispatch-bypass window in the four-thread core";
  seen.grant_go = 12;
  place(20, 20);
  through(23);
  EXPECT_EQ(seen.method, "upper");
  EXPECT_EQ(seen.unit, fxu_unit(2));
  EXPECT_EQ(dsp(9), 2);  // the two blocked cycles; the issuing one is not counted
  EXPECT_EQ(map->iop_issued[0][100].issue_time, 23);
}

TEST_F(AwaitFxIssue, ABlockedOperationIsLoggedAndWaitsOutTheWindowUntested) {
  if (kFour) GTEST_SKIP() << "no dispatch-bypass window in the four-thread core";
  op->issue_flag = 0x20;
  place(20, 20);
  through(24);
  EXPECT_EQ(seen.bypass_logs, 1);
  EXPECT_EQ(seen.bypass_tests, 0);
  EXPECT_EQ(mail->go, 2);
}

TEST_F(AwaitFxIssue, ARejectedOperationGoesBackToTheQueue) {
  op->fxu = 0;
  slot = &fx_entry(*map, 0, 12);
  slot->iid = 100;
  op->retry_issue = 1;
  mail->go = 3;
  map->lsu_eligible = 4;
  place(10, 50);
  through(50);
  EXPECT_EQ(seen.bypass_logs, 0) << "no window for a retry";
  EXPECT_EQ(mail->go, 2);
  EXPECT_EQ(map->lsu_eligible, 5);
  EXPECT_EQ(slot->tstamp_retry, 50);
  EXPECT_EQ(op->retry_issue, 0);
  EXPECT_EQ(out->POWER_LSU_REJECT[0][1].count, 1);
  through(53);
  EXPECT_EQ(stall(6), 3) << "a load-store operation waiting in the queue";
}

// The rejected operation's queue entry is searched for from the queue's floor,
// by its id, thread and sub id: an entry at the floor is found, and entries
// above the floor with the same id of another thread or sub id are passed over.
struct FloorCase {
  std::int64_t floor;
  int at;  // the operation's entry; the positions from the floor up to it hold the others
};

class QueueEntrySearch : public AwaitFxIssue, public testing::WithParamInterface<FloorCase> {};

TEST_P(QueueEntrySearch, TheRejectedOperationStampsItsOwnEntry) {
  const FloorCase k = GetParam();
  op->fxu = 0;
  map->grup_fx_issue_q_start = k.floor;
  const auto entry = [this](int p) -> model::Fx_slot_tag& { return fx_entry(*map, 0, p); };
  entry(k.at).iid = 100;
  for (int p = static_cast<int>(k.floor); p < k.at; ++p) {
    entry(p).iid = 100;
    if (p % 2 == 0 && CORVANE_THREADS > 1)
      entry(p).trace_iss = 1;
    else
      entry(p).sub_iid = op->sub_id + 1;
  }
  op->retry_issue = 1;
  mail->go = 3;
  place(10, 50);
  through(50);
  EXPECT_EQ(entry(k.at).tstamp_retry, 50);
  for (int p = static_cast<int>(k.floor); p < k.at; ++p) EXPECT_EQ(entry(p).tstamp_retry, 0) << "position " << p;
}

INSTANTIATE_TEST_SUITE_P(Floors, QueueEntrySearch,
                         testing::Values(FloorCase{12, 12}, FloorCase{10, 12}, FloorCase{0, 3}),
                         [](const auto& i) {
                           return "Floor" + std::to_string(i.param.floor) + "At" + std::to_string(i.param.at);
                         });

TEST_F(AwaitFxIssue, ASpinLastsItsCyclesTheCacheWaitOrUntilTheEarlyOut) {
  struct Row {
    bool not_in_cache, bypass_booked;
    std::int64_t lasts;
  };
  op->fxu = 0;
  slot = &fx_entry(*map, 0, 12);
  slot->iid = 100;
  op->swap_req_max = 3;
  std::int64_t start = 100;
  for (const Row& r : {Row{false, false, 5}, Row{true, true, 5 + 3 + 2}, Row{true, false, 7}}) {
    SCOPED_TRACE(r.lasts);
    seen = Seen{};
    seen.not_in_cache = r.not_in_cache;
    op->retry_issue = 5;
    op->retry_issue_type = 0;
    // The early-out test runs when 4 cycles are left, seven cycles in, and looks 5 cycles ahead.
    const std::int64_t ahead = start + 7 + (kFour ? 4 : 5);
    auto& req = map->gpr_sar_bypass_req[0][0][ahead % 16];
    req = {};
    if (r.bypass_booked) {
      req.xtime = ahead;
      req.iid = 100;
    }
    model::rename::SarDueMarks::forget();
    place(10, start);
    through(start + r.lasts - 1);
    EXPECT_EQ(op->retry_issue, 5);
    through(start + r.lasts);
    EXPECT_EQ(op->retry_issue, 0);
    EXPECT_EQ(slot->tstamp_retry, start + r.lasts);
    end_by_flush(start + r.lasts + 1);
    start += 50;
  }
}

// The holds run only for an operation a translation miss or the load-miss
// queue rejected; each ends in the cycle its check lets the operation go, and
// the load-miss-queue hold adds five penalty cycles.
TEST_F(AwaitFxIssue, TheHoldsKeepARejectedOperationOutOfTheQueueUntilTheirChecksLetGo) {
  struct Row {
    const char* what;
    std::int64_t trans2, lmq_hold, emq_left, lmq_left;
    std::int64_t back_after, stall85, stall86;
  };
  op->fxu = 0;
  slot = &fx_entry(*map, 0, 12);
  slot->iid = 100;
  std::int64_t start = 100;
  for (const Row& r : {Row{"no hold", 0, 0, 4, 4, 0, 0, 0}, Row{"translation, let go at once", 1, 0, 0, 4, 0, 0, 0},
                       Row{"translation", 1, 0, 3, 4, 3, 3, 0}, Row{"load-miss queue", 0, 1, 4, 2, 2 + 5, 0, 2 + 5}}) {
    SCOPED_TRACE(r.what);
    seen = Seen{};
    seen.emq_left = r.emq_left;
    seen.lmq_left = r.lmq_left;
    op->retry_issue = 1;
    op->rejected_trans2 = r.trans2;
    op->lmq_hold = r.lmq_hold;
    const std::int64_t stall85 = stall(85), stall86 = stall(86);
    place(10, start);
    through(start + r.back_after);
    EXPECT_EQ(op->retry_issue, 0) << "back in the queue";
    EXPECT_EQ(slot->tstamp_retry, start + r.back_after);
    EXPECT_EQ(stall(85) - stall85, r.stall85);
    EXPECT_EQ(stall(86) - stall86, r.stall86);
    end_by_flush(start + r.back_after + 1);
    start += 50;
  }
}

// A selector that tests the operation without issuing it writes 3; the
// operation waits that cycle out and is eligible for the next selection (an
// operation left at 3 would never be selected again).
TEST_F(AwaitFxIssue, AGoOfThreeWaitsOneCycleWithoutAStallOrASourcePollThenIsEligibleAgain) {
  op->retry_issue = 1;
  place(10, 50);
  through(50);
  mail->go = 3;
  through(51);
  EXPECT_EQ(mail->go, 2);
  EXPECT_EQ(stall(5), 0);
  EXPECT_EQ(op->fx_exe_time, 0);
  through(53);
  EXPECT_EQ(stall(5), 2);
  EXPECT_EQ(op->fx_exe_time, 2) << "sources polled ready";
}

TEST_F(AwaitFxIssue, SelectionCodesChooseTheSideAndThePipe) {
  op->retry_issue = 1;
  model::Rename_entry_tag* t = gpr(20, 100);
  t->written_from_unit = 1;
  link_target(op, 0, t);
  place(10, 50);
  through(50);
  mail->go = 21;  // a fixed-point operation on load-store pipe side 1
  mail->half = 2;
  through(51);
  EXPECT_EQ(seen.method, "upper");
  EXPECT_EQ(op->fx_on_lsu, 1);
  EXPECT_EQ(op->myside, 3);
  EXPECT_EQ(seen.unit, fxu_unit(3));
  EXPECT_EQ(t->written_from_unit, 0);
}

TEST_F(AwaitFxIssue, ImpossibleSelectionsStopTheRun) {
  op->retry_issue = 1;
  place(10, 50);
  through(50);
  mail->go = 24;
  EXPECT_EXIT(through(51), testing::ExitedWithCode(1), "ERROR: myside > 3 id 100 trace 0 myside 4 at 51");
  op->access = 1;
  mail->go = 11;
  EXPECT_EXIT(through(51), testing::ExitedWithCode(1), " load going to fxu\\? id 100 time 51");
}

// The stop lines print their words as the int of a %d: the low 32 bits, signed.
TEST_F(AwaitFxIssue, ARejectedOperationWithoutItsQueueEntryStopsTheRunNamingItsIdsLowWord) {
  op->id = (std::int64_t{1} << 32) + 100;
  mail->iid = op->id;
  op->retry_issue = 1;
  place(10, 50);
  EXPECT_EXIT(through(50), testing::ExitedWithCode(1), "1 fx issue slot dispeared 100 trace 0 at 50");
  op->id = (std::int64_t{1} << 31) + 100;
  mail->iid = op->id;
  EXPECT_EXIT(through(50), testing::ExitedWithCode(1), "1 fx issue slot dispeared -2147483548 trace 0 at 50");
}

TEST_F(AwaitFxIssue, ALoadGoesToTheLoadPipeWithItsLoadToUseLatency) {
  op->fxu = 0;
  op->access = 1;
  slot = &fx_entry(*map, 0, 12);
  slot->iid = 100;
  op->retry_issue = 1;
  model::Rename_entry_tag* t = gpr(20, 100);
  link_target(op, 0, t);
  auto* dcache = static_cast<model::L1Dcache*>(map->dcache.addr);
  dcache->extra_cache_access_cycles[1].cyc = 2;
  place(10, 50);
  through(50);
  mail->go = 11;
  through(51);
  EXPECT_EQ(seen.method, "lsu_load");
  // 2 extra + 5 (4 in the four-thread core) + 1 for the shipped idrel_lsu_pipe 0.
  const std::int64_t w = 2 + (kFour ? 4 : 5) + (out->idrel_lsu_pipe == 0 ? 1 : 0) + (out->extra_lsu_load_stage != 0);
  EXPECT_EQ(op->w, w + map->dwyn_extra_cache_access_cycle);
  EXPECT_EQ(t->load_dep[0].write_time, 51 + op->w);
  EXPECT_EQ(map->ls_sources_rdy[1].count, 1);
}

TEST_F(AwaitFxIssue, InternalOperationsReleaseNoClaimAndPollNoSources) {
  for (const std::int64_t id : {std::int64_t{100}, std::int64_t{800000000}}) {
    SCOPED_TRACE(id);
    seen = Seen{};
    op->id = mail->iid = slot->iid = id;
    op->retry_issue = 1;
    op->access = 2;
    model::Issue_srq_tag& claim = map->issue_srq[3];
    claim = {};
    claim.iid = id;
    claim.issue_t = 7;
    ptr_assign(&op->issue_srq_held, header_of(op), &claim, header_of(map));
    mail->go = 2;
    const std::int64_t start = id == 100 ? 50 : 80;
    place(10, start);
    through(start + 2);
    EXPECT_EQ(claim.issue_t, id == 100 ? 0 : 7);
    EXPECT_EQ(op->fx_exe_time, id == 100 ? 2 : 0);
    map->flush[0].on = 1;
    map->flush[0].id = 0;  // flush the thread
    through(start + 3);
    map->flush[0].on = 0;
  }
}

// A refresh callee that fails in a waiting cycle of the queue stops the run
// there, whichever of the two it is.
class RefreshFailure : public AwaitFxIssue, public testing::WithParamInterface<std::int64_t Seen::*> {};

TEST_P(RefreshFailure, InAQueueWaitStopsTheRun) {
  op->retry_issue = 1;
  place(10, 50);
  through(52);
  EXPECT_EQ(stall(5), 2);
  seen.*GetParam() = 53;
  EXPECT_DEATH(
      {
        stdout_to_stderr();
        through(53);
      },
      "RUNTIME_CODE_ERROR\\) code 15");
}

INSTANTIATE_TEST_SUITE_P(Callees, RefreshFailure,
                         testing::Values(&Seen::refresh_fails_at, &Seen::cache_check_fails_at));

// A serializing operation waits in the queue counting its stall without a
// source poll; a serialize mark other than 0 or 1 is a runtime error of the
// waiting cycle, which ends there.
TEST_F(AwaitFxIssue, ASerializeMarkOfOneWaitsUnpolledAndAnyOtherIsARuntimeError) {
  op->retry_issue = 1;
  op->serialize = 1;
  place(10, 50);
  through(52);
  EXPECT_EQ(stall(5), 2);
  EXPECT_EQ(op->fx_exe_time, 0);
  EXPECT_EQ(op->prefetch, 0);
  op->serialize = 2;
  EXPECT_DEATH(
      {
        stdout_to_stderr();
        through(53);
      },
      "RUNTIME_CODE_ERROR\\) code 15");
}

class SwapWatch : public AwaitFxIssue {
 protected:
  void SetUp() override {
    AwaitFxIssue::SetUp();
    if (kFour) GTEST_SKIP() << "no swap watch in the four-thread core";
    op->retry_issue = 1;  // skips the window
    old_entry = gpr(1);
    old_entry->arch_reg = 5;
    link_source(op, 0, old_entry, 50);
  }
  model::Swap_mailbox_tag* request_swap(int k, model::Rename_entry_tag* e, int box_index) {
    e->not_in_amc = 1;
    op->read[k].swap_requested = 1;
    model::Swap_mailbox_tag* box = &map->swap_mailbox[box_index];
    *box = {100, 0, 1000, 0};
    ptr_assign(&op->read[k].swap_box, header_of(op), box, header_of(map));
    return box;
  }
  model::Rename_entry_tag* old_entry = nullptr;
};

TEST_F(SwapWatch, ASwappedBackSourceIsRepointedAtOnceWithItsQueueCopy) {
  old_entry->not_in_amc = 3;
  old_entry->new_index = 7;
  model::Rename_entry_tag* fresh = gpr(7, 90);
  fresh->arch_reg = 5;
  place(10, 50);
  through(50);
  EXPECT_EQ(op->read[0].rename.addr, fresh);
  EXPECT_EQ(op->read[0].inst_wid, 90);
  EXPECT_EQ(slot->read[0].rename.addr, fresh);
  EXPECT_EQ(mail->go, 2) << "back in the queue at once";
  EXPECT_EQ(out->AMC_stats[0][0][14].count, 1);
}

TEST_F(SwapWatch, AKilledSwapKeepsThePointerAndRetries) {
  model::Swap_mailbox_tag* box = request_swap(0, old_entry, 40);
  box->new_index = 1001;
  place(10, 50);
  through(50);
  EXPECT_EQ(op->read[0].rename.addr, old_entry);
  EXPECT_EQ(op->read[0].swap_requested, 0);
  EXPECT_EQ(box->iid, 0) << "the mailbox is free again";
  EXPECT_EQ(mail->go, 2);
}

TEST_F(SwapWatch, TwoOpenSwapsHoldTheOperationUntilBothAreDone) {
  model::Rename_entry_tag* second = gpr(2);
  second->arch_reg = 6;
  link_source(op, 1, second, 50);
  model::Swap_mailbox_tag* first_box = request_swap(0, old_entry, 40);
  model::Swap_mailbox_tag* second_box = request_swap(1, second, 41);
  op->retry_issue = 0;
  op->cycle_dispatched = 0;
  op->cycle_dispatch = 0;
  reach(50);
  start_on_op(m::mapper::await_fx_issue_inst, op);
  through(52);
  EXPECT_EQ(mail->go, 5);
  EXPECT_EQ(stall(24), 3);
  EXPECT_EQ(out->AMC_stats[0][0][13].count, 6);
  first_box->new_index = 8;
  first_box->new_index_time = 53;
  gpr(8, 90)->arch_reg = 5;
  through(53);
  EXPECT_NE(op->read[0].rename.addr, old_entry);
  EXPECT_EQ(stall(24), 4) << "still waiting for the second";
  second_box->new_index = 9;
  gpr(9, 91)->arch_reg = 6;
  through(54);
  EXPECT_EQ(op->read[1].inst_wid, 91);
  EXPECT_EQ(stall(24), 4);
  EXPECT_EQ(mail->go, 2);
}

// The watch is entered for any pass that does not let the operation go: a
// source whose cache state has no rule is the watch's runtime error.
TEST_F(SwapWatch, ASourceWhoseCacheStateHasNoRuleIsARuntimeError) {
  old_entry->not_in_amc = 2;
  place(10, 50);
  EXPECT_DEATH(
      {
        stdout_to_stderr();
        through(50);
      },
      "RUNTIME_CODE_ERROR");
}

TEST_F(SwapWatch, SourcesWithABypassReadAreNotWatched) {
  old_entry->not_in_amc = 1;
  op->read[0].swap_requested = 2;
  place(10, 50);
  through(50);
  EXPECT_EQ(stall(24), 0);
  EXPECT_EQ(out->AMC_stats[0][0][12].count, 0);
  EXPECT_EQ(mail->go, 2);
}

}  // namespace
}  // namespace operands_test
