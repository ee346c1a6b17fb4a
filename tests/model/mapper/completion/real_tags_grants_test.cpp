// The four-thread build's take of real reorder-queue entries: a load needs a
// grant of its thread not yet taken in this cycle and room in the queue; an
// operation using the SRQ copies the entry the granter wrote into its issue
// slot.
#include "model/mapper/issue/fx_entry.hpp"
#include "tests/model/mapper/completion/completion_fixture.hpp"

namespace completion_test {
namespace {

class RealTagGrantTest : public CompletionTest {
 protected:
  // An operation that takes in one call (or, waiting in its issue queue,
  // once a cycle).
  model::inst& waiting(std::int64_t access, std::int64_t uses_a_srq,
                       model::MethodId method = m::mapper::get_real_tag_inst) {
    model::inst& op = op_running(method);
    op.cmpl_index = 3;
    op.access = access;
    op.uses_a_srq = uses_a_srq;
    op.lrq_used = op.srq_used = 33;
    op.cycle_dispatched = kStart - 2;
    fx_entry(*map, 0, 9).iid = op.id;
    return op;
  }
  std::int64_t stall(int reason) const { return map->cmpl[3].stall_reason[500 & 15].why[reason].count; }
};

TEST_F(RealTagGrantTest, ALoadTakesAnEntryOnlyWithAGrantLeftAndRoomInTheQueue) {
  waiting(1, 0);  // no grant
  run_until(kStart);
  EXPECT_EQ(fx_entry(*map, 0, 9).lrq_used, 0);
  EXPECT_EQ(stall(83), 1);

  map->lrq_request[0].assigned = 1;
  waiting(1, 0);
  waiting(1, 0);  // the same cycle: the grant is taken
  run_until(kStart + 1);
  EXPECT_EQ(map->lrq_request[0].assigned, 0);
  EXPECT_EQ(fx_entry(*map, 0, 9).lrq_used, 1);
  EXPECT_EQ(fx_entry(*map, 0, 9).lrq_used_time, kStart - 2 + 5);
  EXPECT_EQ(l1->r_load_q_used, 1);
  EXPECT_EQ(stall(83), 2);

  map->lrq_request[0].assigned = 1;
  l1->r_load_q_used = 32;
  waiting(1, 0);
  run_until(kStart + 2);
  EXPECT_EQ(map->lrq_request[0].assigned, 1);
  EXPECT_EQ(stall(83), 3);
}

TEST_F(RealTagGrantTest, AStoreCopiesTheEntryItsIssueSlotWasGranted) {
  waiting(0, 1);
  fx_entry(*map, 0, 9).srq_used = 33;
  run_until(kStart);
  EXPECT_EQ(stall(84), 1);

  model::inst& op = waiting(0, 1, m::mapper::await_fx_issue_inst);
  fx_entry(*map, 0, 9).srq_used = 6;
  fx_entry(*map, 0, 9).srq_used_time = 17;
  const std::int64_t srq_of_thread = l1->complete[0].r_srq_used;
  run_until(kStart + 1);
  EXPECT_EQ(stall(84), 1);
  EXPECT_EQ(op.srq_used, 6);
  EXPECT_EQ(op.srq_used_time, 17);
  EXPECT_EQ(op.srq_alloc_time, kStart + 1);
  EXPECT_EQ(l1->complete[0].r_srq_used, srq_of_thread);
}

TEST_F(RealTagGrantTest, AStoreWithoutIssueSlotStopsTheRun) {
  waiting(0, 1);
  fx_entry(*map, 0, 9).iid = 0;
  EXPECT_EXIT(run_until_stop(kStart), ::testing::ExitedWithCode(1),
              "1 fx issue slot dispeared while making srq eligible 500");
}

}  // namespace
}  // namespace completion_test
