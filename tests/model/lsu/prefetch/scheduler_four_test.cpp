// The prefetch scheduler of the four-thread core: no calls into the issue
// queue and the register cache, both scheduling steps every cycle, the nest's
// reports taken oldest miss first and only noted, no full-queue feedback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/lsu/prefetch/touch_tables.hpp"
#include "tests/model/lsu/prefetch/prefetch_fixture.hpp"

namespace prefetch_test {
namespace {

using Names = std::vector<std::string>;

class FourThreadSchedulerTest : public PrefetchTest {};

TEST_F(FourThreadSchedulerTest, FirstRunOnlyClearsTheQueueCounter) {
  map->fuse_any = 0;
  map->unified_queue_split_quads_issue_alg5_num_fxu4_tog2_cnt_dat = 7;
  map->fpr_side_latch[1][1].source_num = 9;
  st->tessel_print_prq = 1;
  st->scroll_begin2 = 0;
  st->scroll_end2 = 10;
  start_scheduler();
  testing::internal::CaptureStderr();
  run_cycles(1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "PREFETCH disabled on 0.000000\n");
  EXPECT_EQ(map->unified_queue_split_quads_issue_alg5_num_fxu4_tog2_cnt_dat, 0);
  EXPECT_EQ(map->fuse_any, 0);
  EXPECT_EQ(map->fpr_side_latch[1][1].source_num, 9);
  EXPECT_EQ(l1->L1_prefetch_machine[0].allow_L1, 0);
}

// The L1 step is entered only when its looks find a wanted touch of an awake
// stream (every machine busy does not hold it back on this core).
TEST_F(FourThreadSchedulerTest, BothSchedulingStepsRunEveryCycleAndNothingElseIsCalled) {
  l1->tessel_disable_touches = 0;
  st->issue_debug = 7;
  st->scroll_begin2 = 0;
  st->scroll_end2 = 10;
  for (auto& pm : l1->L1_prefetch_machine) pm.count = 1;
  start_scheduler();
  run_cycles(1);
  EXPECT_EQ(calls_in(0), (Names{"L2"}));
  model::prefetch::set_want(l1->L1_offset[0][3].want, l1->L1_line_offsets[0]);  // as the ramp marks a row
  run_cycles(2);
  EXPECT_EQ(calls_in(1), (Names{"L1", "L2"}));
  EXPECT_EQ(calls_in(2), (Names{"L1", "L2"}));
}

TEST_F(FourThreadSchedulerTest, ReportsAreTakenOnceOldestMissFirstAndChangeNoStream) {
  st->tessel_print_prq = 2;
  st->scroll_begin2 = 0;
  st->scroll_end2 = 10;
  l1->tessel_prq[3].stride = l1->tessel_prq[4].stride = 4;
  l1->tessel_prq[4].store = 1;
  report(1, 3, 5, 2).using_time = 50;
  report(4, 3, 1, 1).using_time = 20;  // an earlier cycle's report still counts
  report(6, 3, 2, 2).using_time = 20;  // ties go to the later entry
  report(5, 4, 2, 2).using_time = 10;  // a store stream: taken without a line
  report(2, 3, 0, 2);                  // no report yet
  report(7, 3, 1, 3);                  // reported next cycle
  for (int x : {1, 4, 6}) l1->LMQ[x].inst_id = 100 + x;
  l1->lmq_reject_feedback = 1;
  run_until(1);
  start_scheduler();
  testing::internal::CaptureStderr();
  run_until(2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "prefetch - in LMQ[6] with stream 3 id 106 at 2.000000\n"
            "prefetch - in LMQ[4] with stream 3 id 104 at 2.000000\n"
            "prefetch - in LMQ[1] with stream 3 id 101 at 2.000000\n"
            "PREFETCH disabled on 2.000000\n");
  for (int x : {1, 4, 5, 6}) EXPECT_EQ(l1->LMQ[x].streamm, 1000) << x;
  for (int x : {2, 7}) EXPECT_EQ(l1->LMQ[x].streamm, 3) << x;
  EXPECT_EQ(l1->tessel_prq[3].L1_as_demand + l1->tessel_prq[3].no_L2_touch + l1->tessel_prq[3].hit_mode_counter, 0);
  run_until(16);
  EXPECT_EQ(l1->lmq_reject_feedback, 1);
  EXPECT_EQ(fdcp(147), 0);
}

TEST_F(FourThreadSchedulerTest, TheSwapQueueAllocationIsNotCleared) {
  map->swap_queue_alloc[1].count = 2;
  map->sar_ports_used[1].used = 2;
  start_scheduler();
  run_cycles(1);
  EXPECT_EQ(map->swap_queue_alloc[1].count, 2);
  EXPECT_EQ(map->sar_ports_used[1].used, 0);
}

}  // namespace
}  // namespace prefetch_test
