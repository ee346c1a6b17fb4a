// The next-to-finish and next-to-complete holds.
#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

// Runs the mapper's reject checks on one prepared operation and reads back the counters and hold
// ids in map and the statistics in out. SetUp places operation 100 in group 12 at cmpl entry 4 and
// makes that group next to complete for thread 0. The entry has two unfinished members, 100 in
// slot 5 and 130 in slot 9, so a test moves the oldest place to 130 by zeroing slot 5. The counts
// live in map, so the order of calls within a test matters.
class NtfHolds : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    op = new_op();
    op->cmpl_index = 4;
    op->gtag = 12;
    map->complete[0].cur_gtag = 12;
    model::Cmpl_tag& entry = map->cmpl[4];
    entry.sub_gid[1].gid = 12;  // the group merged into the entry
    entry.finished[5].done = 100;  // the operation: the oldest unfinished member
    entry.finished[9].done = 130;
  }
  // Calls the check `times` times, one cycle apart from `cycle` on; returns the last result.
  std::int64_t repeat(model::MethodId id, int times, std::int64_t cycle) {
    std::int64_t r = -1;
    for (int i = 0; i < times; ++i) r = call_at(cycle + i, id, op);
    return r;
  }

  model::inst* op = nullptr;
};

TEST_F(NtfHolds, TheTwentyFourthRejectSetsTheIssueHold) {
  if (CORVANE_THREADS == 4) GTEST_SKIP() << "the four-thread core holds after the fourth";
  repeat(m::mapper::check_ntf_inst, 23, 10);
  EXPECT_EQ(map->block_issue_id, 0);
  EXPECT_EQ(op->w, 0);
  // The first 23 calls end at cycle 32 and this one comes at 40: the count goes on over a gap, so
  // it counts rejects and not consecutive cycles.
  repeat(m::mapper::check_ntf_inst, 1, 40);
  EXPECT_EQ(map->block_issue_id, 100);
  EXPECT_EQ(map->block_issue_trace, 0);
  EXPECT_EQ(out->NTF[13].count, 1);
}

TEST_F(NtfHolds, FourThreadsHoldsAtOnceForAnAddressOrTranslationReject) {
  if (CORVANE_THREADS != 4) GTEST_SKIP() << "four-thread rule";
  op->retry_issue_type = 8;
  repeat(m::mapper::check_ntf_inst, 1, 10);
  EXPECT_EQ(map->block_issue_id, 100);
  // Zeroing the hold leaves the reject count at 1, which is why the next two calls are counts 2
  // and 3 and the call at cycle 13 is the fourth.
  map->block_issue_id = 0;
  op->retry_issue_type = 1;
  repeat(m::mapper::check_ntf_inst, 2, 11);  // counts 2 and 3
  EXPECT_EQ(map->block_issue_id, 0);
  repeat(m::mapper::check_ntf_inst, 1, 13);
  EXPECT_EQ(map->block_issue_id, 100);
  EXPECT_EQ(out->NTF[12].count, 0);
  EXPECT_EQ(out->NTF[13].count, 2);
}

TEST_F(NtfHolds, TheThirtySecondWaitingCycleSetsTheExemption) {
  EXPECT_EQ(repeat(m::mapper::check_ntf_waiting_inst, 31, 10), 0);
  EXPECT_EQ(map->no_check_bus_issue_id, 0);
  EXPECT_EQ(repeat(m::mapper::check_ntf_waiting_inst, 1, 50), 1);
  EXPECT_EQ(map->no_check_bus_issue_id, 100);
  // Past the threshold a further call still returns 1; after both, NTF[2] stands at 1 and NTF[3]
  // at 2.
  EXPECT_EQ(repeat(m::mapper::check_ntf_waiting_inst, 1, 51), 1);
  EXPECT_EQ(out->NTF[2].count, 1) << "set again while set";
  EXPECT_EQ(out->NTF[3].count, 2);
}

TEST_F(NtfHolds, AnotherOperationOfTheThreadRestartsTheCount) {
  repeat(m::mapper::check_delay5_ntf_inst, 1, 10);
  EXPECT_EQ(map->last_delay5_ntf_reject[0].count, 1);
  map->cmpl[4].finished[5].done = 0;  // finished: the next member is the NTF
  // The same object plays the second operation: the new id differs from the recorded iid, so the
  // count starts again at 1.
  op->id = 130;
  repeat(m::mapper::check_delay5_ntf_inst, 1, 11);
  EXPECT_EQ(map->last_delay5_ntf_reject[0].iid, 130);
  EXPECT_EQ(map->last_delay5_ntf_reject[0].count, 1);
  EXPECT_EQ(map->stall_issue_id, 0);
  repeat(m::mapper::check_delay5_ntf_inst, 1, 12);
  EXPECT_EQ(map->stall_issue_id, 130) << "the second event sets the stall";
}

TEST_F(NtfHolds, OnlyTheOldestUnfinishedMemberOfTheNextToCompleteGroupCounts) {
  op->id = 130;  // a member, not the oldest unfinished one
  // Thirty calls exceed the reject limit of each build, so an iid still at 0 shows that none was
  // recorded.
  repeat(m::mapper::check_ntf_inst, 30, 10);
  EXPECT_EQ(map->last_ntf_reject[0].iid, 0);
  EXPECT_EQ(op->w, 5) << "the NTF slot";
  map->complete[0].cur_gtag = 11;  // another group is next to complete
  op->id = 100;
  repeat(m::mapper::check_ntf_inst, 1, 50);
  EXPECT_EQ(map->last_ntf_reject[0].iid, 0);
}

TEST_F(NtfHolds, AGroupWithNoUnfinishedMemberStopsTheRun) {
  map->cmpl[4].finished[5].done = map->cmpl[4].finished[9].done = 0;
  // The check ends the process, so the call runs in a child process and its error output is
  // matched against the pattern.
  EXPECT_EXIT(call_at(10, m::mapper::check_ntf_waiting_inst, op), testing::ExitedWithCode(1),
              "NO CMPL.FINSHED\\? \\(waiting\\) - id 100 trace 0 at 10.000000");
}

TEST_F(NtfHolds, NextToCompleteRejectsOfOneGroupCountTogether) {
  call_at(10, m::mapper::check_ntc_please_inst, op);
  model::inst* other = new_op();
  other->id = 101;
  other->cmpl_index = 4;
  // A different gtag with the same cmpl entry does not restart the count: iid stays with the first
  // operation, while gtag and tstamp follow the latest call.
  other->gtag = 11;
  call_at(11, m::mapper::check_ntc_please_inst, other);
  const model::Last_ntc_reject_tag& r = map->last_ntc_reject[0];
  EXPECT_EQ(r.iid, 100);
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(r.gtag, 11);
  EXPECT_EQ(r.tstamp, 11);
  EXPECT_EQ(other->a, 2) << "the count is left in the operation with the debug prints off";
}

TEST_F(NtfHolds, AReleaseWaitsThreeCyclesAndClearsOnlyItsOwnHold) {
  map->block_issue_id = 100;
  map->no_check_bus_issue_id = 100;
  reach(20);
  start_on_op(m::mapper::clear_ntf_issue_hold_inst, op);
  // Three cycles after the start the hold still stands; the fourth cycle run clears it.
  run_cycles(3);
  EXPECT_EQ(map->block_issue_id, 100);
  run_cycles(1);
  EXPECT_EQ(map->block_issue_id, 0);
  EXPECT_EQ(map->no_check_bus_issue_id, 0);
  EXPECT_EQ(out->NTF[11].count, 1);
  EXPECT_EQ(out->NTF[1].count, 1);

  map->block_issue_id = 77;  // given to another operation meanwhile
  map->stall_issue_id = 100;
  start_on_op(m::mapper::clear_ntf_issue_hold_inst, op);
  run_cycles(4);
  EXPECT_EQ(map->block_issue_id, 77);
  EXPECT_EQ(map->stall_issue_id, 100) << "the stall is not cleared here";
  EXPECT_EQ(out->NTF[11].count, 1);
}

}  // namespace
}  // namespace operands_test
