// The load finish on the fx-pipe fixture: a finished load enters
// fx_unit::load_complete_inst in the current cycle t.
#define LOAD_FIXTURE_REAL_LOAD_COMPLETE
#include <gtest/gtest.h>

#include "model/common/group_wait.hpp"
#include "tests/model/lsu/load_pipe/load_fixture.hpp"

namespace load_test {
namespace {

using fx_test::CompleteDependency;

// Drives the real load finish on a hand-built load and checks what it gives back. The fixture's
// load has id 500 and group tag 40, so the completion tag passed to finished_load decides the
// path: 40 lets the load finish at once, while 39 leaves it waiting until a flush ends it.
class LoadCompleteTest : public LoadTest {
 protected:
  // A load of group 40 with LRQ entry 5; its group completes with group
  // `completed`.
  model::inst& finished_load(std::int64_t completed) {
    model::set_completion_tag(*map, 0, completed);
    model::inst& op = load(m::fx_unit::load_complete_inst);
    hold_lrq_entry(op);
    op.lrq_alloc_time = 1;
    // The counts start above zero so that one give-back shows as a step of one: 5 to 4 here, 7 to
    // 6 below.
    st->ops = st->aops = 5;
    l1->load_q_used = map->flush[0].lrq_used = 7;
    return op;
  }
};

TEST_F(LoadCompleteTest, ACompletedLoadUpdatesItsDependantsThreeCyclesLaterAndGivesBackItsLrqCount) {
  for (const std::int64_t merged : {0, 1}) {
    SCOPED_TRACE(merged);
    calls = {};
    const std::int64_t t = static_cast<std::int64_t>(now());
    // Both statistics carry over from the first pass to the second, so the checks compare
    // differences.
    const std::int64_t lrqs = st->PMU_LRQ_num, completions = st->COMPLETE[2][0].count;
    model::inst& op = finished_load(40);
    op.lrq_merged = merged;
    const model::LRQ_tag& e = l1->LRQ[5];
    run_until(t);
    EXPECT_EQ(e.iid, 500);
    EXPECT_EQ(st->ops, 4);
    EXPECT_EQ(st->aops, 4);
    // The entry is cleared one cycle after the finish, but its use count is still 7 at t + 3.
    run_until(t + 1);
    EXPECT_EQ(e.iid, 0);
    run_until(t + 3);
    EXPECT_EQ(l1->load_q_used, 7);
    EXPECT_EQ(calls[CompleteDependency].cycle, t + 3);
    EXPECT_EQ(calls[fx_test::UpdateAmc].count, kFour ? 0 : 1);
    run_until(t + 30);
    EXPECT_EQ(l1->load_q_used, merged != 0 ? 7 : 6);
    EXPECT_EQ(map->flush[0].lrq_used, merged != 0 ? 7 : 6);
    EXPECT_EQ(st->PMU_LRQ_num - lrqs, merged != 0 ? 0 : 1);
    EXPECT_EQ(calls[CompleteDependency].count, 1);
    EXPECT_EQ(st->ops, 4);  // counted out once
    EXPECT_EQ(st->COMPLETE[2][0].count - completions, 1);
  }
}

TEST_F(LoadCompleteTest, AFlushWhileTheGroupWaitsEndsTheLoadThroughTheLrqFlush) {
  model::inst& op = finished_load(39);
  // With the group complete, the entry would be cleared by now; still naming 500 shows that the
  // load is waiting.
  run_until(kIssue + 2);
  EXPECT_EQ(l1->LRQ[5].iid, 500);
  map->flush[0].on = 1;
  // The load's id 500 is younger than flush point 100, so the flush covers it.
  map->flush[0].id = 100;
  model::wake_flushed_waiters(*map, 0);
  run_until(kIssue + 30);
  EXPECT_EQ(l1->LRQ[5].iid, 0);
  EXPECT_EQ(l1->load_q_used, 6);
  EXPECT_EQ(calls[CompleteDependency].count, 0);
  EXPECT_EQ(st->COMPLETE[2][0].count, 0);
  EXPECT_EQ(op.pseudo_rename, 0);
}

}  // namespace
}  // namespace load_test
