// No-op completion: the finish four cycles after dispatch, the wait for the
// group's completion and the end through the common end when a flush covers
// the operation.
#include "model/common/group_wait.hpp"
#include "tests/model/mapper/completion/completion_fixture.hpp"

namespace completion_test {
namespace {

class NoopCompleteTest : public CompletionTest {
 protected:
  // A no-op of group 40 dispatched in cycle kStart, member 2 of GCT entry 3.
  model::inst& noop() {
    map->cmpl[3].count[0].count = 2;
    map->cmpl[3].finished[2].done = 500;
    map->cmpl[3].grp_number[0].number_in_group = 1;
    map->cmpl[3].grp_number[0].slots_used = 1;
    model::inst& op = op_running(m::mapper::noop_complete_inst);
    op.cmpl_index = 3;
    op.cmpl_r = 33;
    return op;
  }
};

TEST_F(NoopCompleteTest, FinishesFourCyclesAfterDispatchAndEndsTheCycleAfterItsGroupCompletes) {
  st->ops = 1;
  st->mail[4] = {2, 0, 500, 0, 0, 0, 0, 0};
  point_mailbox(noop(), 4);
  run_until(kStart + 3);
  EXPECT_EQ(map->cmpl[3].count[0].count, 2);
  run_until(kStart + 4);
  const model::Finished_tag& f = map->cmpl[3].finished[2];
  EXPECT_EQ(map->cmpl[3].count[0].count, 1);
  EXPECT_EQ(f.done, 0);
  EXPECT_EQ(f.ftime, kStart + 4);
  EXPECT_EQ(f.xtime, kStart + 4);
  EXPECT_EQ(f.pmu_r, 33);

  run_until(kStart + 8);
  model::set_completion_tag(*map, 0, 40);  // the group completes in this cycle
  EXPECT_EQ(operation_agents(), 1);
  run_until(kStart + 9);
  EXPECT_EQ(operation_agents(), 0);
  EXPECT_EQ(st->ops, 0);
  EXPECT_EQ(st->mail[4].iid, 0);
  EXPECT_EQ(map->cmpl[3].count[0].count, 1);
  EXPECT_EQ(swapbox_calls, 0);
}

TEST_F(NoopCompleteTest, AFlushBeforeTheFinishEndsItThroughTheCommonEndWithItsGctEntry) {
  noop();
  run_until(kStart + 2);
  map->flush[0].on = 1;
  map->flush[0].id = 499;
  model::wake_flushed_waiters(*map, 0);
  run_until(kStart + 3);
  EXPECT_EQ(swapbox_calls, 1);
  EXPECT_EQ(map->cmpl[3].count[0].count, 1);
  EXPECT_EQ(map->cmpl[3].grp_number[0].number_in_group, 0);
  EXPECT_EQ(map->cmpl[3].finished[2].pmu_r, 0);
}

TEST_F(NoopCompleteTest, AFlushWhileItWaitsForItsGroupLeavesTheGctEntryAlone) {
  noop();
  run_until(kStart + 6);
  map->flush[0].on = 1;
  map->flush[0].id = 0;  // covers every operation of the thread
  model::wake_flushed_waiters(*map, 0);
  run_until(kStart + 7);
  EXPECT_EQ(swapbox_calls, 1);
  EXPECT_EQ(map->cmpl[3].count[0].count, 1);
  EXPECT_EQ(map->cmpl[3].grp_number[0].number_in_group, 1);
  EXPECT_EQ(map->cmpl[3].finished[2].pmu_r, 33);
  run_until(kStart + 11);
  EXPECT_EQ(operation_agents(), 0);
}

}  // namespace
}  // namespace completion_test
