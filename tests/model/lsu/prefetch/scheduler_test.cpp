// The prefetch scheduler of the one-, two- and eight-thread cores: its first
// run, the order of its cycle, the nest's and the full queue's feedback into
// the stream table, its statistics and the port counts it clears.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/lsu/prefetch/touch_tables.hpp"
#include "model/nest/translation/emq_mark.hpp"
#include "tests/model/lsu/prefetch/prefetch_fixture.hpp"

namespace prefetch_test {
namespace {

using Names = std::vector<std::string>;
constexpr bool kOneThread = CORVANE_THREADS == 1;
constexpr int kStream = 5;

class SchedulerTest : public PrefetchTest {
 protected:
  // A wanted L1 touch of an awake stream, marked as the ramp marks it: the L1
  // step's looks find it.
  void want_L1_touch() { model::prefetch::set_want(l1->L1_offset[0][kStream].want, l1->L1_line_offsets[0]); }
};

TEST_F(SchedulerTest, FirstRunTurnsFusionOnNumbersTheLatchSourcesAndAllowsEveryMachineBothKinds) {
  map->fuse_any = 0;
  map->unified_queue_split_quads_issue_alg5_num_fxu4_tog2_cnt_dat = 7;
  map->fpr_side_latch[1][5].source_num = 9;
  for (auto& pm : l1->L1_prefetch_machine) pm.allow_L1 = pm.allow_L2 = 0;
  start_scheduler();
  run_cycles(1);
  EXPECT_EQ(map->fuse_any, 1);
  EXPECT_EQ(map->unified_queue_split_quads_issue_alg5_num_fxu4_tog2_cnt_dat, 0);
  for (auto& side : map->fpr_side_latch)
    for (int i = 0; i < 6; ++i) EXPECT_EQ(side[i].source_num, i % 3);
  for (auto& pm : l1->L1_prefetch_machine) EXPECT_EQ(pm.allow_L1 + pm.allow_L2, 2);
}

TEST_F(SchedulerTest, EachCycleRunsTheUpkeepTheBypassStepsAndOneSchedulingStepThenClearsThePorts) {
  l1->tessel_disable_touches = 0;
  st->issue_debug = 7;  // the queue's positions are shown around its upkeep in the print window (cycle 2)
  st->scroll_begin2 = st->scroll_end2 = 2;
  map->swap_queue_used[0].used = 5;
  map->swap_queue_used[1].used = 6;
  want_L1_touch();
  start_scheduler();
  run_until(3);
  EXPECT_EQ(calls_in(1), (Names{"backfill", "latch", "arb", "L2"}));
  EXPECT_EQ(calls_in(2), (Names{"look", "backfill", "look", "latch", "arb", "L1"}));
  EXPECT_EQ(calls_in(3), (Names{"backfill", "latch", "arb", "L2"}));
  for (int side = 0; side < 2; ++side) {
    EXPECT_EQ(map->sar_ports_used[side].used + map->castout_ports_used[side].used + map->swap_ports_used[side].used +
                  map->swap_queue_alloc[side].count,
              0);
    for (int c = 0; c <= 3; ++c) EXPECT_EQ(map->swap_queue_used_delay[side][c].used, 5 + side);
    EXPECT_EQ(map->swap_queue_used_delay[side][4].used, 0);
  }
}

// The L1 step is entered only in an even cycle whose looks find a touch to
// send: a wanted touch of an awake stream, a free machine, the rate limit
// past. Otherwise the step would end at once.
TEST_F(SchedulerTest, TheL1StepIsEnteredOnlyWhenItsLooksFindATouch) {
  enum What { kTouch, kNoTouch, kAsleep, kAllBusy, kLimitAhead, kLimitNow };
  l1->tessel_disable_touches = 0;
  start_scheduler();
  std::int64_t t = 0;
  for (What w : {kTouch, kNoTouch, kAsleep, kAllBusy, kLimitAhead, kLimitNow, kTouch}) {
    SCOPED_TRACE(w);
    t += 2;
    run_until(t - 1);
    model::prefetch::clear_want(l1->L1_offset[0][kStream].want, l1->L1_line_offsets[0]);
    l1->tessel_prq[kStream].sleep = 0;
    for (auto& pm : l1->L1_prefetch_machine) pm.count = 0;
    l1->L1_limit_tstmp = 0;
    if (w != kNoTouch) want_L1_touch();
    if (w == kAsleep) l1->tessel_prq[kStream].sleep = t - 1;  // asleep from cycle t on
    if (w == kAllBusy)
      for (auto& pm : l1->L1_prefetch_machine) pm.count = 1;
    if (w == kLimitAhead) l1->L1_limit_tstmp = t + 1;
    if (w == kLimitNow) l1->L1_limit_tstmp = t;
    run_until(t);
    const Names in = calls_in(t);
    const bool entered = w == kTouch || w == kLimitNow;
    EXPECT_EQ(std::count(in.begin(), in.end(), "L1"), entered ? 1 : 0);
  }
}

TEST_F(SchedulerTest, DisabledTouchesCountEveryCycleWhileTheFeedbackAndTheStatisticsRun) {
  ASSERT_NE(l1->tessel_disable_touches, 0) << "the shipped files keep touches off";
  map->logjam = 1;
  report(0, kStream, 1, 3);
  start_scheduler();
  run_cycles(5);
  EXPECT_EQ(fdcp(136), 5);
  EXPECT_EQ(calls_in(2), (Names{"backfill", "latch", "arb"}));
  EXPECT_EQ(l1->tessel_prq[kStream].L1_as_demand, 1);
  EXPECT_EQ(st->POWER_DSP_HOLD[1].count, 5);
}

// One report of each level on a stream in a given state: the stream's flags
// afterwards and the counters that moved (FDCP 114, 115, 116, 138, 139 and,
// in the one-thread core, 140 and 150 with the L1 depth).
struct ReportCase {
  std::int64_t level;
  std::int64_t demand, no_l2, hit_mode, ahead;  // before
  std::int64_t demand_after, no_l2_after, hit_mode_after, ahead_after_one_thread;
  std::vector<int> counted;
};

TEST_F(SchedulerTest, EachReportLevelTurnsTheStreamsTouchesAsTheLineWasFound) {
  const ReportCase cases[] = {
      {0, 1, 1, 3, 4, 1, 1, 3, 4, {}},
      {1, 0, 0, 3, 4, 1, 1, 4, 8, {114, 116, 140}},
      {1, 1, 1, 3, 8, 1, 1, 4, 8, {}},
      {2, 0, 0, 3, 4, 0, 1, 4, 8, {138, 140}},
      {3, 1, 1, 3, 8, 0, 0, 0, 4, {115, 139, 150}},
      {3, 0, 0, 3, 4, 0, 0, 0, 4, {}},
      {4, 1, 1, 3, 8, 0, 1, 3, 8, {115}},
      {7, 1, 1, 3, 8, 0, 1, 3, 8, {115}},
      {5, 1, 1, 3, 8, 1, 0, 3, 8, {139}},
      {6, 1, 1, 3, 8, 1, 0, 0, 4, {139, 150}},
      {8, 1, 1, 3, 8, 0, 0, 0, 4, {139, 150}},
  };
  const int watched[] = {114, 115, 116, 138, 139, 140, 150};
  start_scheduler();
  std::int64_t c = 1;
  for (const ReportCase& k : cases) {
    SCOPED_TRACE("level " + std::to_string(k.level) + " at cycle " + std::to_string(c));
    model::Tessel_prq_tag& p = l1->tessel_prq[kStream];
    p.L1_as_demand = k.demand;
    p.no_L2_touch = k.no_l2;
    p.hit_mode_counter = k.hit_mode;
    p.L1_ahead_max = k.ahead;
    report(3, kStream, k.level, c);
    std::vector<std::int64_t> before;
    for (int w : watched) before.push_back(fdcp(w));
    run_until(c);
    EXPECT_EQ(p.L1_as_demand, k.demand_after);
    EXPECT_EQ(p.no_L2_touch, k.no_l2_after);
    EXPECT_EQ(p.hit_mode_counter, k.hit_mode_after);
    EXPECT_EQ(p.L1_ahead_max, kOneThread ? k.ahead_after_one_thread : k.ahead);
    for (std::size_t i = 0; i < std::size(watched); ++i) {
      const bool depth = watched[i] == 140 || watched[i] == 150;
      const bool counted = std::find(k.counted.begin(), k.counted.end(), watched[i]) != k.counted.end() &&
                           (kOneThread || !depth);
      EXPECT_EQ(fdcp(watched[i]) - before[i], counted ? 1 : 0) << "FDCP " << watched[i];
    }
    ++c;
  }
}

TEST_F(SchedulerTest, TwoReportsOfOneStreamInOneCycleApplyInQueueOrder) {
  report(5, kStream, 3, 2);  // the later entry turns back what the earlier one set
  report(2, kStream, 1, 2);
  start_scheduler();
  run_until(2);
  const model::Tessel_prq_tag& p = l1->tessel_prq[kStream];
  EXPECT_EQ(p.L1_as_demand + p.no_L2_touch + p.hit_mode_counter, 0);
  for (int k : {114, 115, 116, 139}) EXPECT_EQ(fdcp(k), 1) << "FDCP " << k;
}

TEST_F(SchedulerTest, OnlyThisCyclesReportsOfPrefetchedLoadStreamsTakePart) {
  st->tessel_print_prq = 2;
  st->scroll_begin2 = 0;
  st->scroll_end2 = 100;
  l1->tessel_prq[6].store = 1;
  report(0, 6, 1, 4);                  // a store stream
  report(1, kStream, 1, 5);            // stamped for another cycle
  report(2, kStream, 1, 4).using_ = 0;  // an entry no longer in use
  report(3, kStream, 1, 4).prefetched = 0;
  report(4, 16, 1, 4);  // no stream of the queue
  start_scheduler();
  testing::internal::CaptureStderr();
  run_until(4);
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("L1 prefetch"), std::string::npos);
  for (int s : {kStream, 6}) EXPECT_EQ(l1->tessel_prq[s].hit_mode_counter, 0);
  EXPECT_EQ(fdcp(114), 0);
}

TEST_F(SchedulerTest, AReportPrintsItsEntryAndItsLevelsLine) {
  st->tessel_print_prq = 2;
  st->scroll_begin2 = st->scroll_end2 = 4;
  model::LMQ_tag& e = report(3, kStream, 2, 4);
  e.inst_id = 77;
  e.miss_addr = 0xabcd;
  start_scheduler();
  run_until(3);
  testing::internal::CaptureStderr();
  run_until(4);
  std::string expected = "L1 prefetch - in LMQ[3] with stream 5 id 77 addr 0000abcd nest_status 2 at 4.000000\n";
  if (kOneThread) expected += "L1 prefetch - hit in L2 stream 5 go far ahead 1 at 4.000000\n";
  expected += "L1 prefetch - hit in L2 stream 5 at 4.000000\nPREFETCH disabled on 4.000000\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}

TEST_F(SchedulerTest, AReportLevelTheNestNeverGivesStopsTheRun) {
  report(1, kStream, 9, 2);
  start_scheduler();
  EXPECT_EXIT(run_until_stop(2), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line 150992");
}

TEST_F(SchedulerTest, AFullLoadMissQueueStallsL1TouchesSixteenCyclesFromTheNextMultipleOfSixteen) {
  start_scheduler();
  run_until(20);
  l1->lmq_reject_feedback = 1;
  run_until(31);
  EXPECT_EQ(fdcp(147), 0);
  EXPECT_EQ(l1->lmq_reject_feedback, 1);
  run_until(32);
  EXPECT_EQ(fdcp(147), 1);
  EXPECT_EQ(l1->L1_limit_tstmp, 48);
  EXPECT_EQ(l1->lmq_reject_feedback, 0);
  run_until(64);
  EXPECT_EQ(fdcp(147), 1);
}

TEST_F(SchedulerTest, PendingEratMissesCountOncePerCycleOverallPerThreadAndByTableWalks) {
  const std::int64_t last = CORVANE_THREADS - 1;
  st->the_real_number_of_traces = CORVANE_THREADS;
  l1->emq[0] = {.iid = 5, .erat_update_time = 9, .trace_emq = last, .missed_tlb = 1};  // pending from cycle 10
  l1->emq[1] = {.iid = 6, .erat_update_time = 0, .trace_emq = last};                  // pending from cycle 1
  l1->emq[2] = {.iid = 7, .erat_update_time = 10, .trace_emq = 0, .missed_tlb = 1};   // pending from cycle 11
  l1->emq[3] = {.erat_update_time = 0, .trace_emq = 0, .missed_tlb = 1};              // free
  const auto pending = [this](std::int64_t t) { return st->PMU_DERAT_PENDING[t].count; };
  const auto rejects = [this](int k) { return st->POWER_LSU_REJECT[0][k].count; };
  start_scheduler();
  run_until(10);
  EXPECT_EQ(rejects(6), 10);
  EXPECT_EQ(pending(last), 10);
  if (last != 0) EXPECT_EQ(pending(0), 0);
  EXPECT_EQ(rejects(7), 1);
  EXPECT_EQ(rejects(9), 0);
  run_until(11);
  EXPECT_EQ(rejects(6), 11);
  EXPECT_EQ(pending(last), 11);
  if (last != 0) EXPECT_EQ(pending(0), 1);
  EXPECT_EQ(rejects(7), 1);
  EXPECT_EQ(rejects(9), 1);
}

// An empty queue is marked so after a cycle's count, and the mark stands
// until an allocation, which drops it: the entry it takes counts from the
// next cycle on, and the queue is not marked again while the entry is held.
TEST_F(SchedulerTest, AnEmptyEratMissQueueIsMarkedUntilAnAllocationDropsTheMark) {
  using model::translation::NoEmqEntry;
  const auto rejects = [this](int k) { return st->POWER_LSU_REJECT[0][k].count; };
  start_scheduler();
  run_until(3);
  EXPECT_TRUE(NoEmqEntry::known(l1));
  EXPECT_EQ(rejects(6), 0);
  l1->emq[3] = {.iid = 5, .erat_update_time = 0, .trace_emq = 0};
  NoEmqEntry::drop();  // as the allocation does
  run_until(5);
  EXPECT_EQ(rejects(6), 2);
  EXPECT_FALSE(NoEmqEntry::known(l1));
  l1->emq[3].iid = 0;  // released
  run_until(6);
  EXPECT_EQ(rejects(6), 2);
  EXPECT_TRUE(NoEmqEntry::known(l1));
}

TEST_F(SchedulerTest, TheDispatchHoldCountsHeldCyclesAndEpisodes) {
  start_scheduler();
  for (std::int64_t held : {0, 1, 1, 0, 1, 1, 1, 0}) {
    map->logjam = held;
    run_cycles(1);
  }
  EXPECT_EQ(st->POWER_DSP_HOLD[0].count, 2);
  EXPECT_EQ(st->POWER_DSP_HOLD[1].count, 5);
  EXPECT_EQ(map->logjam_last_cycle, 0);
}

}  // namespace
}  // namespace prefetch_test
