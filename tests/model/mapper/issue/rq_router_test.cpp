// The nest-wait queue: its print, the router's compaction, statistics and
// per-side re-issue.
#include <string>
#include <vector>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

using kernel::Ctx;
using kernel::Task;

// The issue test the router asks: records the op it is asked about and says
// yes unless told otherwise.
std::vector<std::int64_t> asked_ids;
bool issue_allowed = true;
Task<bool> issue_test_stand_in(Ctx c) {
  asked_ids.push_back(c.data<model::inst>()->id);
  co_return issue_allowed;
}
const bool replaced = model::replace_method_for_test<&issue_test_stand_in>(m::mapper::test_fx_issue_inst);

// How often the needle stands in the text.
int occurrences(const std::string& text, const std::string& needle) {
  int n = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

class RqRouter : public IssueTest {
 protected:
  void SetUp() override {
    IssueTest::SetUp();
    // Both variables live at namespace scope and outlast a fixture, so without this reset one
    // test's questions and refusal would leak into the next.
    asked_ids.clear();
    issue_allowed = true;
  }

  // Slot x held by op `id` of thread 0 on `side`, waiting in mailbox x.
  model::Rq_slot_tag& hold(int x, std::int64_t id, std::int64_t side = 0) {
    // Leaves rq_num alone: a test must set it to cover the slots it fills, or leave a slot beyond
    // it on purpose. Returning the slot lets the caller adjust one more field in the same
    // statement.
    model::Rq_slot_tag& s = map->rq_slot[x];
    ptr_assign(&s.exec, header_of(map), &out->mail[x], header_of(out));
    out->mail[x].go = 2;
    s.iid = id;
    s.rqq_tag = 100 + id;
    s.side = side;
    return s;
  }
  // x names a mailbox, not a slot, so this still finds the op's mailbox after compaction has moved
  // its slot.
  std::int64_t go(int x) const { return out->mail[x].go; }

  void route(std::int64_t cycle) {
    run_on_op(m::mapper::route_rq_ops_inst, cycle, [](model::inst&) {});
  }
  std::string printed(std::int64_t cycle) {
    testing::internal::CaptureStderr();
    run_on_op(m::mapper::look_at_rq_ops_inst, cycle, [](model::inst&) {});
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(RqRouter, AnEmptyQueuePrintsItsHeaderOnlyAndAFullOneEachSlot) {
  EXPECT_EQ(printed(5), " rc_queue members 0 t 5.000000 \n");
  hold(0, 41, 2).pref = 1;
  hold(1, 42, 3).in_lmq = 1;
  map->rq_num = 2;
  EXPECT_EQ(printed(6),
            " rc_queue members 2 t 6.000000 \n"
            " num 0 id       41 tag      141 tr 0  side 2 lmq 0 in_prog 2 pref 1 \n"
            " num 1 id       42 tag      142 tr 0  side 3 lmq 1 in_prog 2 pref 0 \n\n");
  map->rq_num = 30;  // more than the queue holds: its 24 slots
  const std::string all = printed(7);
  // A backward search from position 0 can match only there, so this tests how the text begins. The
  // header keeps the raw 30 though only 24 slots follow.
  EXPECT_EQ(all.rfind(" rc_queue members 30 t 7.000000 \n", 0), 0u);
  EXPECT_EQ(occurrences(all, " num "), 24);
}

TEST_F(RqRouter, CompactionKeepsTheUsedSlotsInOrderAndTheStatisticsCountEverySlot) {
  // Slots 1 and 3 stay empty, so ids 50, 52 and 54 must close up into slots 0 to 2, which gives 50
  // + 2 * x, and rq_num falls from 5 to 3.
  for (int x : {0, 2, 4}) hold(x, 50 + x, 1).in_lmq = 1;  // in the nest: none re-issues
  map->rq_slot[4].trace_iss = 1;
  hold(10, 90, 3).in_lmq = 1;  // beyond rq_num
  map->rq_slot[10].pref = 1;
  map->rq_num = 5;
  route(20);
  EXPECT_EQ(map->rq_num, 3);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(map->rq_slot[x].iid, 50 + 2 * x) << x;
  EXPECT_EQ(map->rq_slot[3].iid, 0);
  EXPECT_EQ(map->rq_slot[4].iid, 0);
  EXPECT_EQ(map->rq_slot[10].iid, 90);
  EXPECT_EQ(model::deref<model::Mail_tag>(map->rq_slot[2].exec), &out->mail[4]) << "the slot's mailbox moves with it";
  // The first four values match the held slots by side: none, three on side 1, none, and slot 10
  // on side 3. The 4 further on equals the number of held slots, slot 10 among them, although
  // compaction leaves that slot where it is.
  const std::vector<std::int64_t> expected = {0, 3, 0, 1, 3, 4, 1, 3, 1};
  for (std::size_t r = 0; r < expected.size(); ++r) EXPECT_EQ(out->rq[r].count, expected[r]) << "rq[" << r << "]";
  EXPECT_TRUE(asked_ids.empty());
}

TEST_F(RqRouter, EachSideReissuesItsOldestReadyOpAndBlocksItsIssueSlot) {
  // The lower id is the older op: 60 wins side 0 over 70 although it sits in a later slot.
  hold(0, 70, 0);
  hold(1, 60, 0);
  hold(2, 65, 0).ready_time = 31;  // not ready yet
  hold(3, 80, 3);
  hold(4, 55, 1).in_lmq = 1;
  map->rq_num = 5;
  route(30);
  EXPECT_EQ(asked_ids, (std::vector<std::int64_t>{60, 80}));
  // The value a re-issue leaves in the mailbox depends on the side, 0 for side 0 and 13 for side
  // 3; an op that stays behind keeps its 2.
  EXPECT_EQ(go(1), 0);
  EXPECT_EQ(go(0), 2);
  EXPECT_EQ(go(3), 13);
  EXPECT_EQ(go(4), 2);
  EXPECT_EQ(map->rq_issue[3].iid, 80);
  EXPECT_EQ(map->rq_issue[3].xt, 30);
  EXPECT_EQ(map->block_lsu[0][30].xtime, 30);
  EXPECT_EQ(map->block_lsu[3][30].xtime, 30);
  EXPECT_EQ(map->rq_select, 0) << "side 4 chose nothing";
}

TEST_F(RqRouter, ANamedOpOrATakenSideOrARefusedTestStopsAReissue) {
  hold(0, 60, 1);
  hold(1, 70, 1);
  hold(2, 75, 2);
  map->rq_num = 3;
  map->block_issue_id = 70;
  route(40);
  EXPECT_EQ(asked_ids, std::vector<std::int64_t>{70}) << "the older 60 waits, and so does side 2";
  EXPECT_EQ(go(0), 2);
  EXPECT_EQ(go(1), 1);
  EXPECT_EQ(go(2), 2);
  map->block_issue_id = 0;
  issue_allowed = false;
  // The same mark the router leaves on a re-issue: the cycle number, stored at that cycle's index
  // for the side.
  map->block_lsu[2][41].xtime = 41;
  route(41);
  EXPECT_EQ(asked_ids, (std::vector<std::int64_t>{70, 60})) << "side 2 is taken in cycle 41";
  EXPECT_EQ(go(0), 2) << "refused";
  map->defer_lsu_issue = 1;
  route(42);
  EXPECT_EQ(asked_ids.size(), 2u) << "deferred";
  map->defer_lsu_issue = 0;
  map->rq_block_xt = 43;
  route(43);
  EXPECT_EQ(asked_ids.size(), 2u) << "a blocked cycle";
  route(44);
  // The list records questions, not issues: 60 was refused in cycle 41, went on waiting and is
  // asked about again. The block of cycle 43 needs no clearing to let cycle 44 through.
  EXPECT_EQ(asked_ids, (std::vector<std::int64_t>{70, 60, 60, 75}));
}

TEST_F(RqRouter, AnOpOfSideFourStopsTheRun) {
  hold(0, 60, 4);
  map->rq_num = 1;
  // EXPECT_EXIT matches the stderr of a child process, so the statement redirects stdout before it
  // routes.
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        route(50);
      },
      testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

}  // namespace
}  // namespace issue_test
