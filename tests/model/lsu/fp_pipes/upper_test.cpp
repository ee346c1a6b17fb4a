// The floating-point arithmetic pipe: the timeline of a short and of the
// long classes, the power rows, the rejects, the flush exits by where the
// operation is, the hold of opcode 63 / 64 and the four-thread pipe conflict.
#include <gmock/gmock.h>

#include "model/common/group_wait.hpp"
#include "model/lsu/fp_pipes/fp_pipe.hpp"
#include "tests/fixture/milestones.hpp"
#include "tests/model/lsu/fp_pipes/fp_fixture.hpp"

namespace fp_test {
namespace {

using model::fp::kFourThreads;

// Steps arithmetic operations through the pipe and compares bus slots, unit state, statistics and
// recorded calls with the expected cycle. An operation reserves its bus slot at issue, is
// re-checked in its second pipe cycle, counts ebusy down through execution, writes back, reports
// its finish and then waits for its group to complete. The tests cut this path at different points
// and check what is given back there. State set by hand must be in place before the cycle that
// reads it, so the order of run_until and the assignments is part of each test.
constexpr std::int64_t T = kIssue;
// The short class writes back at T + 10, and its count drops four cycles later, or three with four
// threads.
constexpr std::int64_t kReport = kFourThreads ? 13 : 14;  // cycles from the finish report's issue

class FpUpperTest : public FpTest {
 protected:
  model::inst& issued(std::int64_t side = 0, std::int64_t complex = 0, std::int64_t id = 500) {
    return FpTest::issued(m::fp_unit::upper_inst, side, complex, id);
  }
  // Returns the full cycle number when the slot is reserved for that cycle, and 0 once it has been
  // given back.
  std::int64_t bus(std::int64_t side, std::int64_t at) const {
    return map->result_bus_vsx[side][at % 128].bbusy_time;
  }
};

TEST_F(FpUpperTest, AShortOperationRunsItsTimelineToCompletion) {
  issued();
  run_until(T);
  EXPECT_EQ(bus(0, T + 10), T + 10);
  EXPECT_EQ(fpu[0]->issue_q_used, 1);
  EXPECT_EQ(calls[SetTargets].cycle, T);
  EXPECT_EQ(st->ISSUE[4][0].count, 1);
  // The column is 11 plus the cycles since dispatch, here 2. Column 11 itself counts the issue
  // whatever the distance.
  EXPECT_EQ(st->DSP_BYPASS[0][11 + 2].count, 1);
  EXPECT_EQ(st->DSP_BYPASS[model::all_threads_row()][11].count, 1);
  run_until(T + 2);
  EXPECT_EQ(calls[ClearFpIssue].count, kFourThreads ? 0 : 1);
  EXPECT_EQ(calls[ClearFpIssue].cycle, kFourThreads ? -1 : T + 2);
  run_until(T + 4);
  EXPECT_EQ(calls[ClearFpIssue].cycle, kFourThreads ? T + 4 : T + 2);  // four threads: at ebusy 6
  EXPECT_EQ(calls[SetUqDealloc].count, 1);
  run_until(T + 8);
  // The register port is claimed one cycle ahead: T + 9 stamps it for T + 10. A store due on the
  // same unit in that cycle finds the stamp and waits.
  EXPECT_NE(fpu[0]->register_write_time, T + 10);
  run_until(T + 9);
  EXPECT_EQ(fpu[0]->register_write_time, T + 10);
  EXPECT_EQ(map->cmpl[3].finished[2].ftime, 0);
  run_until(T + 10);
  EXPECT_EQ(map->cmpl[3].finished[2].ftime, T + 10);
  EXPECT_EQ(st->FINISH[4][0].count, 1);
  run_until(T + kReport - 1);
  EXPECT_EQ(map->cmpl[3].count[0].count, 1);
  run_until(T + kReport);
  EXPECT_EQ(map->cmpl[3].count[0].count, 0);
  EXPECT_EQ(map->cmpl[3].finished[2].xtime, T + kReport);
  run_until(T + 20);
  // Set after T + 20, so the wait ends at T + 21. The agent lives three cycles more and ends at T
  // + 24 with the dependency completed.
  model::set_completion_tag(*map, 0, 40);  // the group completes
  run_until(T + 21);
  EXPECT_EQ(calls[LogIssCmpl].cycle, T + 21);
  EXPECT_EQ(st->COMPLETE[4][0].count, 1);
  EXPECT_EQ(calls[FalseCasout].count, kFourThreads ? 0 : 1);
  run_until(T + 23);
  EXPECT_EQ(operation_agents(), 1);
  run_until(T + 24);
  EXPECT_EQ(calls[CompleteDependency].cycle, T + 24);
  EXPECT_EQ(calls[UpdateAmc].count, kFourThreads ? 0 : 1);
  EXPECT_EQ(operation_agents(), 0);
}

// With the tag set before the issue, the wait lasts a single cycle, the one after the finish
// report: T + 15, or T + 14 with four threads.
TEST_F(FpUpperTest, TheGroupAlreadyCompletedEndsTheWaitInItsFirstCycle) {
  model::set_completion_tag(*map, 0, 40);
  issued();
  run_until(T + 30);
  EXPECT_EQ(calls[LogIssCmpl].cycle, T + kReport + 1);
  EXPECT_EQ(operation_agents(), 0);
}

struct ClassCase {
  std::int64_t complex, ewait, finish;  // finish: cycles after issue
};
// In the long classes the finish is ewait + 2, for example 33 + 2 = 35. The short class differs:
// its ewait is 5 but it finishes at 10, from two pipe cycles and an ebusy of 8.
const ClassCase kClasses[] = {{0, 5, 10}, {10, 33, 35}, {11, 44, 46}, {17, 27, 29}, {18, 32, 34}};

class FpClassTest : public FpUpperTest, public testing::WithParamInterface<ClassCase> {};

TEST_P(FpClassTest, EachClassFinishesAfterItsLatency) {
  const ClassCase& k = GetParam();
  model::inst& op = issued(0, k.complex);
  run_until(T);
  EXPECT_EQ(op.ewait, k.ewait);
  EXPECT_EQ(op.finish_time, T + k.finish);
  run_until(T + k.finish - 1);
  EXPECT_EQ(map->cmpl[3].finished[2].ftime, 0);
  run_until(T + k.finish);
  EXPECT_EQ(map->cmpl[3].finished[2].ftime, T + k.finish);
  EXPECT_EQ(st->FINISH_SUB[4][0][k.complex == 0 ? 0 : 2].count, 1);
}

INSTANTIATE_TEST_SUITE_P(Classes, FpClassTest, testing::ValuesIn(kClasses));

// The rows of the pipe's normal cycles are power rows: a run without a reader
// of them leaves them alone, and the stages go on as in a run with one.
struct PowerCase {
  const char* name;
  std::int64_t complex, ebusy;
  bool power;
};
const PowerCase kPowerCases[] = {{"short class, power rows read", 0, 8, true},
                                 {"short class, no reader", 0, 8, false},
                                 {"long class, power rows read", 10, 33, true},
                                 {"long class, no reader", 10, 33, false}};

class FpPowerTest : public FpUpperTest, public testing::WithParamInterface<PowerCase> {};

TEST_P(FpPowerTest, TheNormalRowsCountOnlyInARunThatReadsThePowerRows) {
  const PowerCase& k = GetParam();
  SCOPED_TRACE(k.name);
  st->power_scroll2 = k.power ? 1 : 0;
  const model::inst& op = issued(0, k.complex);
  run_until(T + 60);  // the finish reported, the group still waited for
  // For the short class this is 2 + 8 + 4 = 14, or 13 with four threads; for class 10 it is 39 or
  // 38. The stage must reach this number even when nothing is counted.
  const std::int64_t steps = 2 + k.ebusy + (kFourThreads ? 3 : 4);  // pipe, execution and write-back cycles
  EXPECT_EQ(op.stage, steps);
  std::int64_t counted = 0;
  // Both tables are summed, so the check holds for short and long classes alike without knowing
  // which table a cycle went to.
  for (const model::Count_tag& c : st->POWER_FPU[0][0]) counted += c.count;
  for (const model::Count_tag& c : st->POWER_FPU_MULTI[0]) counted += c.count;
  EXPECT_EQ(counted, k.power ? steps : 0);
}

INSTANTIATE_TEST_SUITE_P(PowerReaders, FpPowerTest, testing::ValuesIn(kPowerCases));

// The death test runs its body in a child process, so the stop does not end the test program. Exit
// code 1 has to come from the run, because the body's own exit gives 0 or 2.
TEST_F(FpUpperTest, AClassOutsideTheTableStopsTheRunBeforeAnySubCall) {
  issued(0, 3);
  EXPECT_EXIT(
      {
        run_until_stop(T);
        std::exit(calls[LogFinTm].count + calls[SetTargets].count == 0 ? 0 : 2);
      },
      ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

// The first two operations both want the slot at T + 10 on side 0, and the one issued first gets
// it. Side 1 has a ring of its own, so the third operation is not affected.
TEST_F(FpUpperTest, TheSecondOperationOfASideForOneFinishCycleIsRejected) {
  model::inst& first = issued(0, 0, 500);
  model::inst& second = issued(0, 0, 501);
  model::inst& other_side = issued(1, 0, 502);
  run_until(T);
  EXPECT_EQ(st->REJECT_STATS[1][2].count, 1);
  // Stall rows are indexed by the low four bits of the id: 501 & 15 = 5.
  EXPECT_EQ(map->cmpl[3].stall_reason[501 & 15].why[81].count, 3);
  EXPECT_EQ(retry_type, 1);
  EXPECT_EQ(retry, 3);
  EXPECT_EQ(calls[AwaitIssue].cycle, T);
  EXPECT_EQ(calls[UnsetTargets].count, 1);
  EXPECT_EQ(fpu[0]->issue_q_used, 1);  // the first only
  EXPECT_EQ(fpu[1]->issue_q_used, 1);
  EXPECT_EQ(st->POWER_FPU[0][1][0].count, 1);  // stage 0: entry 0
  EXPECT_EQ(first.retry_issue_type, 0);
  EXPECT_EQ(second.retry_issue_type, 1);
  EXPECT_EQ(other_side.retry_issue_type, 0);
}

// Of this pipe's records only the acceptance's (8) and the pipe conflict's
// (38) stop at id 699999999: the bus reject's is written up to 799999999.
TEST_F(FpUpperTest, TheBusRejectsRecordIsWrittenForIdsAbove699999999) {
  fixture::Milestones marks;
  // This operation takes the slot at T + 10, so the next one, whose id is the last still recorded,
  // gets the bus reject.
  issued(0, 0, 700000000);
  issued(0, 0, 799999999);
  run_until(T);
  ASSERT_EQ(st->REJECT_STATS[1][2].count, 1);
  const auto written = marks.read();
  EXPECT_THAT(written, testing::Contains(fixture::Milestones::Mark{799999999, 153}));
  EXPECT_THAT(written, testing::Not(testing::Contains(fixture::Milestones::Mark{700000000, 8})));
}

TEST_F(FpUpperTest, ASourceRejectKeepsTheBusSlotAndGivesBackTheUnit) {
  results[Recheck] = 0;
  recheck_reason = 3;
  model::inst& op = issued(0, 10);
  // Stands for a unit held by a long operation. The reject must clear it, or the unit would stay
  // marked busy until T + 20 for an operation that has gone back to wait for issue.
  map->fp_unit[0].free_time = T + 20;
  run_until(T + 1);
  EXPECT_EQ(calls[AwaitIssue].count, 0);
  run_until(T + 2);
  EXPECT_EQ(calls[AwaitIssue].cycle, T + 2);
  EXPECT_EQ(st->REJECT_STATS[1][0].count, 1);
  EXPECT_EQ(stall(7 + 3), 5);
  EXPECT_EQ(retry_type, 16);
  EXPECT_EQ(retry, kFourThreads ? 2 : 3);
  EXPECT_EQ(fpu[0]->issue_q_used, 0);
  EXPECT_EQ(map->fp_unit[0].free_time, 0);
  EXPECT_EQ(bus(0, op.finish_time), op.finish_time);
  EXPECT_EQ(calls[ClearFpIssue].count, 0);
  EXPECT_EQ(st->POWER_FPU_MULTI_EXIT[0][0].count, 1);
}

struct FlushCase {
  const char* name;
  std::int64_t seen;  // the cycle the flush is first seen, after issue
  std::int64_t complex;
  bool frees_slot;
  bool unheld;  // the unit-free time cleared
};
// The slot is freed in the two pipe cycles but not later. For class 10 ebusy is 33 - (seen - 2),
// so 30 gives 5 and 31 gives 4, and the unit-free time is cleared at 5 but left alone at 4.
const FlushCase kFlushes[] = {
    {"first pipe cycle", 1, 0, true, false},
    {"second pipe cycle, long", 2, 10, true, true},
    {"execution, long, ebusy 5", 30, 10, false, true},
    {"execution, long, ebusy 4", 31, 10, false, false},
    {"write-back", 11, 0, false, false},
};

class FpFlushTest : public FpUpperTest, public testing::WithParamInterface<FlushCase> {};

TEST_P(FpFlushTest, AFlushGivesBackWhatTheOperationHoldsWhereItIs) {
  const FlushCase& k = GetParam();
  SCOPED_TRACE(k.name);
  model::inst& op = issued(0, k.complex);
  // The serializer count and the unit-free time are set by hand so that the flush has something to
  // give back. A count that was dropped twice would show as -1.
  op.serialize = 1;
  map->serializer_count = 1;
  map->fp_unit[0].free_time = T + 40;
  const std::int64_t finish = T + 2 + (k.complex == 0 ? 8 : 33);
  run_until(T + k.seen - 1);
  flush_thread();
  run_until(T + k.seen);
  EXPECT_EQ(calls[ClearAndDie].cycle, T + k.seen);
  EXPECT_EQ(bus(0, finish), k.frees_slot ? 0 : finish);
  EXPECT_EQ(map->serializer_count, 0);             // dropped once, by the flush or the second pipe cycle
  EXPECT_EQ(calls[ClearFpIssue].count, 1);         // released once, by the flush or the pipe
  EXPECT_EQ(map->fp_unit[0].free_time, k.unheld ? 0 : T + 40);
  EXPECT_EQ(operation_agents(), 0);
}

INSTANTIATE_TEST_SUITE_P(Exits, FpFlushTest, testing::ValuesIn(kFlushes));

TEST_F(FpUpperTest, OpcodeSixtyThreeSixtyFourReportsLaterAndBlocksCompletion) {
  model::inst& op = issued();
  op.opcode = 63;
  op.opcode_ext = 64;
  // The group is complete from the start, so the whole delay seen below comes from the operation:
  // its report is 11 cycles later than the usual kReport, and the wait ends one cycle after that.
  model::set_completion_tag(*map, 0, 40);
  run_until(T + kReport + 10);
  EXPECT_EQ(map->cmpl[3].count[0].count, 1);
  run_until(T + kReport + 11);
  EXPECT_EQ(map->cmpl[3].finished[2].xtime, T + kReport + 11);
  run_until(T + kReport + 12);
  const std::int64_t done = T + kReport + 12;
  EXPECT_EQ(calls[LogIssCmpl].cycle, done);
  EXPECT_EQ(map->block_completion[0].start, done);
  EXPECT_EQ(map->block_completion[0].end, done + 5);
}

TEST_F(FpUpperTest, ALaterCompletionBlockEndStays) {
  model::inst& op = issued();
  op.opcode = 63;
  op.opcode_ext = 64;
  model::set_completion_tag(*map, 0, 40);
  // The end of a completion block moves only forward, so a block already reaching further is not
  // cut short by this operation.
  map->block_completion[0].end = 1000;
  run_until(T + 40);
  EXPECT_EQ(map->block_completion[0].end, 1000);
}

struct DispatchCase {
  std::int64_t distance;
  bool bypass;
};
constexpr std::int64_t kClose = kFourThreads ? 3 : 4;
// These are the two sides of the limit. Without four threads, distance 4 counts in column 15 and
// leaves the ring alone, while distance 5 leaves column 16 at 0 and stamps the ring for T + 1.
const DispatchCase kDistances[] = {{kClose, true}, {kClose + 1, false}};

class FpDispatchTest : public FpUpperTest, public testing::WithParamInterface<DispatchCase> {};

TEST_P(FpDispatchTest, AnIssueFarFromItsDispatchMarksTheDispatchRing) {
  const DispatchCase& k = GetParam();
  issued().cycle_dispatched = T - k.distance;
  run_until(T);
  EXPECT_EQ(st->DSP_BYPASS[0][11 + k.distance].count, k.bypass ? 1 : 0);
  EXPECT_EQ(st->DSP_BYPASS[0][11].count, 1);
  EXPECT_EQ(map->block_dsp_3_fp[0][(T + 1) % 10].xtime, k.bypass ? 0 : T + 1);
}

INSTANTIATE_TEST_SUITE_P(Distances, FpDispatchTest, testing::ValuesIn(kDistances));

TEST_F(FpUpperTest, FourThreadsTheToggleLetsEverySecondPipeConflictThrough) {
  if constexpr (!kFourThreads) GTEST_SKIP() << "a four-thread rule";
  // The conflict is met in the second pipe cycle, T + 2. With the toggle at 1 the operation is
  // rejected and the toggle drops to 0, which lets the operation that meets the mark for T + 5 go
  // on.
  map->block_vmx_toggle = 1;
  map->vmx_block_float_time[(T + 2) % 10].xtime = T + 2;
  model::inst& first = issued(1, 0, 500);
  run_until(T + 2);
  EXPECT_EQ(calls[AwaitIssue].cycle, T + 2);
  EXPECT_EQ(retry_type, 4);
  EXPECT_EQ(retry, 1);
  EXPECT_EQ(st->REJECT_STATS[1][5].count, 1);
  EXPECT_EQ(map->block_vmx_toggle, 0);
  // Unlike a source reject in the same pipe cycle, the pipe conflict gives the bus slot back.
  EXPECT_EQ(bus(1, first.finish_time), 0);
  EXPECT_EQ(fpu[1]->issue_q_used, 0);
  map->vmx_block_float_time[(T + 5) % 10].xtime = T + 5;
  issued(1, 0, 501);  // issued in T + 3, second pipe cycle in T + 5
  run_until(T + 6);
  EXPECT_EQ(calls[AwaitIssue].count, 1);
  EXPECT_EQ(st->REJECT_STATS[1][5].count, 1);
}

}  // namespace
}  // namespace fp_test
