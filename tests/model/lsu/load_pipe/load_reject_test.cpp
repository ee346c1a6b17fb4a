// The wait of a rejected load (its penalty, the LMQ wake-ups, the LRQ entry,
// the flushes, the LSQA return), the four-thread cancel to the nest and the
// wait for next-to-complete. Each method runs as the bottom frame of a load's
// agent from cycle kIssue (c below): its return ends the agent.
#include <string>

#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "tests/model/lsu/load_pipe/load_fixture.hpp"

namespace load_test {
namespace {

using fx_test::AwaitIssue;
using fx_test::FlushFxIssue;
using fx_test::ResetFlush;

// Puts loads into a simulated pipe one case at a time and checks the cycle in which their agents
// end and what they leave in the LRQ, LMQ, trace and nest request records. A test creates a load,
// sets its fields and the shared records before the clock moves, then advances with run_until and
// reads the records back. The clock runs on from case to case, so the loops take their start from
// now() and compare counters by difference. State that outlives a case, such as a request slot,
// has to be cleared by hand.
constexpr std::int64_t c = kIssue;

class LoadRejectTest : public LoadTest {
 protected:
  // The penalty travels in op.x. It has to be written before the clock is run, because the agent
  // takes its first step in the cycle that now() names.
  model::inst& rejected(std::int64_t penalty) {
    model::inst& op = load(m::fx_unit::load_reject_inst);
    op.x = penalty;
    return op;
  }
  // The first cycle in which the agent no longer runs.
  std::int64_t returned_at(const model::inst& op, std::int64_t last) {
    // Steps one cycle at a time from the current one, so the result is exact and not just an upper
    // bound; the clock is left just past that cycle. A load still running after cycle last gives
    // -1.
    for (std::int64_t k = static_cast<std::int64_t>(now()); k <= last; ++k) {
      run_until(k);
      if (!has_agent(&op)) return k;
    }
    return -1;
  }
};

TEST_F(LoadRejectTest, APenaltyOfPCyclesReturnsAfterPCyclesAndGivesUpTheLrqEntryAfterTwo) {
  struct Case {
    std::int64_t penalty, flag;
    std::int64_t dropped;  // cycle of the LRQ entry's release, -1 none
  };
  // Without the flag the entry goes in cycle 2 of the wait, so waits of 0 and 1 end before it and
  // leave the entry held. With 0x2000 set it goes in cycle 4: a wait of 3 is too short and a wait
  // of 4 just reaches it.
  const Case cases[] = {{0, 0, -1}, {1, 0, -1}, {2, 0, c + 2}, {5, 0, c + 2}, {3, 0x2000, -1}, {4, 0x2000, c + 4}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.penalty);
    const std::int64_t start = static_cast<std::int64_t>(now());
    model::inst& op = rejected(k.penalty);
    op.issue_flag = k.flag;
    model::LRQ_tag& e = hold_lrq_entry(op);
    std::int64_t dropped = -1;
    // The second condition makes sure that the first cycle is run. The loop ends with the agent,
    // so the check of the return cycle inside it is made once per case.
    for (std::int64_t t = start; has_agent(&op) || t == start; ++t) {
      run_until(t);
      // Keeps the first cycle in which the entry is free and moves it to the time base of the
      // table: a release at start + 2 is stored as c + 2.
      if (dropped < 0 && e.iid == 0) dropped = t - start + c;
      if (!has_agent(&op)) EXPECT_EQ(t, start + k.penalty);
    }
    EXPECT_EQ(dropped, k.dropped);
    EXPECT_EQ(op.stage, 0);
  }
}

TEST_F(LoadRejectTest, AnLmqWakeUpAddsFiveCyclesUnlessAnotherRejectCancelsOne) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> wakes;
    std::int64_t other;
    std::int64_t back;  // cycles after the call
    std::int64_t stall;
  };
  // The penalty is 5 throughout. One wake-up inside the wait gives 5 + 5 = 10 cycles and 5 stall
  // cycles; one at c + 7 finds the load gone. With two wake-ups and one cancelled, both are
  // charged (10 stall cycles) but the wait grows by 5 only once.
  const Case cases[] = {
      {"wake-up in the wait", {c + 2}, 0, 10, 5},
      {"wake-up after the penalty", {c + 7}, 0, 5, 0},
      {"another reject cancels the first", {c + 1, c + 3}, 1, 10, 10},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::int64_t start = static_cast<std::int64_t>(now());
    lmq_wakes.clear();
    // The table counts wake-ups from c, but later cases start later, so c + 2 becomes start + 2.
    for (std::int64_t w : k.wakes) lmq_wakes.push_back(w - c + start);
    const std::int64_t before = stall(86);
    model::inst& op = rejected(5);
    op.lmq_hold = 1000;
    op.rejected_other = k.other;
    EXPECT_EQ(returned_at(op, start + 20), start + k.back);
    EXPECT_EQ(stall(86) - before, k.stall);
    EXPECT_EQ(op.rejected_other, 0);
  }
}

TEST_F(LoadRejectTest, AFlushDuringTheWaitEndsTheLoad) {
  model::inst& op = rejected(5);
  model::LRQ_tag& e = hold_lrq_entry(op);
  map->reject[0].on = 1;
  run_until(c + 1);
  flush_thread();
  run_until(c + 2);
  EXPECT_EQ(calls[FlushFxIssue].cycle, c + 2);
  EXPECT_EQ(e.iid, 0);
  EXPECT_EQ(map->reject[0].on, 0);
  // A prefetch operation is not tested.
  model::inst& pf = rejected(3);
  // The thread is still flushed here. The prefetch starts at c + 3 and returns after its full
  // penalty at c + 6, which shows that the flush did not cut its wait short.
  pf.prefetch = 2;
  EXPECT_EQ(returned_at(pf, c + 10), c + 2 + 1 + 3);
  EXPECT_FALSE(has_agent(&op));  // the end of the flushed load, 4 cycles on
  EXPECT_EQ(calls[AwaitIssue].count, 0);
}

TEST_F(LoadRejectTest, AFlushTheLoadRaisedIsResetOnceInTheFirstCycleAfterTheCall) {
  model::inst& op = rejected(4);
  op.flushed_last_cycle = 77;
  // Runs past the end of the penalty at c + 4, so the count of one covers the whole wait.
  run_until(c + 6);
  EXPECT_EQ(calls[ResetFlush].count, 1);
  EXPECT_EQ(calls[ResetFlush].cycle, c + 1);
  EXPECT_EQ(calls[ResetFlush].z, 77);
  EXPECT_EQ(op.flushed_last_cycle, 0);
}

TEST_F(LoadRejectTest, ALoadTheLsqaHandlesGoesBackToTheLsqaAtOnce) {
  map->use_lsqa = 1;
  st->write_cmpl_trace_mode = 1;
  for (const std::int64_t go : {100, 101, 99}) {
    SCOPED_TRACE(go);
    // Clears the recorders, so that a cycle of -1 below means no call in this case.
    more = {};
    const std::int64_t start = static_cast<std::int64_t>(now());
    model::inst& op = rejected(3);
    op.stage = 7;
    give_mailbox(op, go);
    model::LRQ_tag& e = hold_lrq_entry(op);
    const std::int64_t traced = st->cmpl_trace_info[0][0].reject;
    // Five cycles are enough for the penalty of 3, so the LRQ entry is given up on both paths by
    // the time it is checked.
    run_until(start + 5);
    const bool lsqa = go > 99;
    EXPECT_EQ(more[AwaitLsqa].cycle, lsqa ? start : -1);
    EXPECT_EQ(op.retry_issue, lsqa ? 1 : 0);
    EXPECT_EQ(e.iid, 0);
    EXPECT_EQ(op.stage, lsqa ? 7 : 0);
    EXPECT_EQ(st->cmpl_trace_info[0][0].reject - traced, lsqa ? 0 : 1);
  }
}

TEST_F(LoadRejectTest, TheCpiReasonFollowsItsMode) {
  model::Finished_tag& f = map->cmpl[3].finished[2];
  struct Case {
    std::int64_t mode, reason, cmpl_r, pmu_r;
  };
  // Mode 0 keeps the reason, mode 1 turns 200 into 204 but leaves 7 alone, mode 2 keeps 200 and
  // puts 204 into pmu_r, and mode 3 turns 7 into 200.
  const Case cases[] = {{0, 200, 200, 0}, {1, 200, 204, 0}, {1, 7, 7, 0}, {2, 200, 200, 204}, {3, 7, 200, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    f.pmu_r = 0;
    st->cosk_pmu_cpi_stackx = k.mode;
    const std::int64_t start = static_cast<std::int64_t>(now());
    model::inst& op = rejected(0);
    op.cmpl_r = k.reason;
    run_until(start);
    EXPECT_EQ(op.cmpl_r, k.cmpl_r);
    EXPECT_EQ(f.pmu_r, k.pmu_r);
  }
  st->cosk_pmu_cpi_stackx = 4;
  rejected(0);
  // The run ends the process, so it happens in the child process of the death test and the
  // parent's clock does not move.
  EXPECT_EXIT(run_until_stop(static_cast<std::int64_t>(now())), testing::ExitedWithCode(1),
              "RUNTIME_CODE_ERROR\\) code 15");
}

TEST_F(LoadRejectTest, TheLmqEntryGivenUpLastCycleIsHeldTwoCyclesMoreAndANextToCompleteRejectIsNoted) {
  model::inst& op = rejected(0);
  op.rejected_ntc_time = c;
  auto& mine = l1->LMQ[3];
  mine.alloc_time = c - 1;
  mine.inst_id = 500;
  // Both entries carry the load's id 500, so the allocation time alone decides: c - 1 is held
  // until c + 2, c - 2 is left as it is.
  auto& older = l1->LMQ[1];
  older.alloc_time = c - 2;
  older.inst_id = 500;
  run_until(c);
  if constexpr (kFour) {
    EXPECT_EQ(mine.dealloc_time, 0);  // the four-thread build holds no entry here
  } else {
    EXPECT_EQ(mine.dealloc_time, c + 2);
    EXPECT_EQ(op.lmq_num, 3);
  }
  EXPECT_EQ(older.dealloc_time, 0);
  EXPECT_EQ(map->complete[0].load_ntc_rejected, 1);
  EXPECT_EQ(map->complete[0].load_ntc_rejected_time, c + 2);
  EXPECT_EQ(map->complete[0].load_ntc_rejected_id, 500);
}

TEST_F(LoadRejectTest, OnlyTheFourThreadBuildCancelsARejectedLoadAtTheNest) {
  const model::Lsu0_req_tag& slot = model::deref<model::core>(fxu->gps)->lsu0_req;
  model::inst& op = rejected(2);
  op.lsu_state = 2;
  run_until(c + 3);
  EXPECT_EQ(slot.cmd, kFour ? 100 : 0);
  EXPECT_EQ(slot.iid, kFour ? 500 : 0);
}

TEST_F(LoadRejectTest, ACancelGoesOutThroughTheSidesFreeRequestPort) {
  model::Lsu0_req_tag& slot = model::deref<model::core>(fxu->gps)->lsu0_req;
  struct Case {
    const char* name;
    std::int64_t lsu_state;
    bool port_taken, prefetch_cycle;
    std::int64_t cmd;
    bool counted;
  };
  const Case cases[] = {
      {"miss", 2, false, false, 100, true},       {"state 3", 3, false, false, 101, false},
      {"state 4", 4, false, false, 100, true},    {"port taken", 2, true, false, 0, false},
      {"prefetch cycle", 2, false, true, 0, false}, {"state 0", 0, false, false, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    slot = {};
    const std::int64_t start = static_cast<std::int64_t>(now());
    const std::int64_t reasons = st->cancel_load_reason[19].count, all = st->cancel_load_reason[29].count;
    model::inst& op = load(m::fx_unit::cancel_load_inst);
    op.lsu_state = k.lsu_state;
    op.reject_reason = 19;
    op.addr = 0x4480;
    op.addr_b = 0x99;
    if (k.port_taken) map->L2_req_this_cycle[0].xtime = start;
    // The priority marks form a ring of 20 cycles. A mark counts for the cycle stored in it, so
    // one left by an earlier case does not block a later one.
    if (k.prefetch_cycle) map->L1_prefetch_priority_cycle[0][start % 20].bbusy_time = start;
    run_until(start + 3);
    EXPECT_EQ(slot.cmd, k.cmd);
    if (k.cmd != 0) {
      EXPECT_EQ(slot.addr, 0x4480);
      EXPECT_EQ(slot.Haddr, 0x99);
      EXPECT_EQ(slot.lmqid, 10000);
      EXPECT_EQ(slot.iid, 500);
      EXPECT_EQ(slot.demand, 1);
      // A cancel that goes out marks the port as used in this cycle, the same mark that holds the
      // cancel back in the "port taken" case.
      EXPECT_EQ(map->L2_req_this_cycle[0].xtime, start);
    }
    EXPECT_EQ(st->cancel_load_reason[19].count - reasons, k.counted ? 1 : 0);
    EXPECT_EQ(st->cancel_load_reason[29].count - all, k.counted ? 1 : 0);
    EXPECT_FALSE(has_agent(&op));
  }
}

TEST_F(LoadRejectTest, ALoadThatHitALineItsThreadStillHoldsCancelsNothing) {
  st->inf_DL1 = 0;
  model::Lsu0_req_tag& slot = model::deref<model::core>(fxu->gps)->lsu0_req;
  auto& way = l1->dir[(0x4480 >> 7) & (model::lsu::kSizes.l1d_sets - 1)][5];
  ps_tag = 321;
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held);
    slot = {};
    way = {};
    way.pseudo_tag = 321;
    way.valid = 1;
    // The way matches and is valid in both cases; the thread bit alone decides whether the line
    // counts as held.
    way.thread_valid = held ? 1 : 2;  // thread 0's bit
    const std::int64_t start = static_cast<std::int64_t>(now());
    const std::int64_t gps = st->DC_GPS[0][3][19].count;
    model::inst& op = load(m::fx_unit::cancel_load_inst);
    op.lsu_state = 1;
    op.xaddr_a = op.addr = 0x4480;
    run_until(start + 3);
    // The recorders are not cleared between the cases, so 1 and then 2 means one lookup per case.
    EXPECT_EQ(more[PsTag].count, held ? 1 : 2);
    EXPECT_EQ(slot.cmd, held ? 0 : 100);
    EXPECT_EQ(st->DC_GPS[0][3][19].count - gps, held ? 1 : 0);
  }
  model::inst& op = load(m::fx_unit::cancel_load_inst);
  op.lsu_state = 5;
  EXPECT_EXIT(run_until_stop(static_cast<std::int64_t>(now())), testing::ExitedWithCode(1),
              " !!cancel_load id 500 tr 0 lsu_state 5 time");
}

TEST_F(LoadRejectTest, TheWaitForNextToCompleteReturnsThenOrEndsAFlushedLoad) {
  model::inst& op = load(m::fx_unit::delay_flush_to_ntc_inst);
  map->complete[0].cur_gtag = 12;
  run_until(c + 2);
  EXPECT_TRUE(has_agent(&op));
  map->cmpl[3].sub_gid[9].gid = 12;
  EXPECT_EQ(returned_at(op, c + 10), c + 3);

  model::inst& flushed = load(m::fx_unit::delay_flush_to_ntc_inst);
  const std::int64_t before = st->POWER_LSU_ST[0][2][0].count;
  // Takes back the match with group 12 before the clock moves; otherwise the second load would
  // return at once instead of waiting for the flush.
  map->cmpl[3].sub_gid[9].gid = 0;
  run_until(c + 5);
  flush_thread();
  run_until(c + 6);
  EXPECT_EQ(calls[FlushFxIssue].cycle, c + 6);
  run_until(c + 10);
  EXPECT_FALSE(has_agent(&flushed));
  EXPECT_EQ(st->POWER_LSU_ST[0][2][0].count - before, 1);
}

}  // namespace
}  // namespace load_test
