// The context-synchronising and performance-monitor operations on the
// fixed-point pipe: the mtmsr hold, its flush and completion block, the scv
// flush, the MMCR0 rule, the mtspr count and the mf_xer_id release.
#include <gmock/gmock.h>

#include <cstdio>
#include <string>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "tests/model/lsu/fx_pipes/fx_fixture.hpp"

namespace fx_test {
namespace {

using model::fx::kShortPipe;
using model::fx::Pipe;

// Runs special fixed-point operations, made by setting opcode, extension and image on a plainly
// issued record, and checks their side effects at the re-check, during the hold and at completion.
// Flushes are seen through the recorded HandleFlush and ResetFlush calls, whose z is the last id
// that survives. The fields must be set after issued(), which fills in the defaults, and before
// the clock moves, since the pipe reads them as it runs.
constexpr std::int64_t t0 = kIssue;
// With kIssue at 10 the re-check falls in cycle 12 or 13, and kFinish in 13 or 14.
constexpr std::int64_t kRecheck = t0 + (kShortPipe ? 2 : 3);
constexpr std::int64_t kFinish = kRecheck + 1;  // FXU pipe, one execution cycle

class ContextSyncTest : public FxTest {
 protected:
  // A younger group of thread 0 in GCT entry 5.
  void younger_group() {
    // The operation under test sits in entry 3 with group 40. This group starts at id 600, so a
    // flush of everything younger than group 40 has the point 600 - 1 = 599.
    model::Cmpl_tag& e = map->cmpl[5];
    e.valid = 1;
    e.iid = 600;
    e.gid = 41;
  }
  model::inst& mtmsr(std::int64_t image) {
    model::inst& op = issued();
    op.opcode = 31;
    op.opcode_ext = 146;
    op.image = image;
    return op;
  }
};

TEST_F(ContextSyncTest, AnMtmsrWithTheLBitIsHeldSeventeenCyclesAndBlocksCompletionWithoutFlush) {
  younger_group();
  // Group 40 counts as complete from the start, so the hold alone decides when the operation ends,
  // and the completion block starts one cycle after the entry's count drops.
  map->complete[0].cmpl_gtag = 40;
  mtmsr(0x10000);
  const std::int64_t marked = kFinish + (kShortPipe ? 18 : 20);
  run_until(marked - 1);
  EXPECT_EQ(map->cmpl[3].count[0].count, 1);
  run_until(marked);
  EXPECT_EQ(map->cmpl[3].count[0].count, 0);
  run_until(marked + 1);
  EXPECT_EQ(calls[HandleFlush].count, 0);
  EXPECT_EQ(map->block_completion[0].start, marked + 1);
  EXPECT_EQ(map->block_completion[0].end, marked + 6);
}

TEST_F(ContextSyncTest, AnMtmsrFlushesTheYoungerGroupsHalfWayThroughItsHold) {
  younger_group();
  map->block_completion[0].end = 10000;  // never moves backwards
  map->complete[0].cmpl_gtag = 40;
  // With the image at 0 the L bit is clear, and the same operation now flushes the younger group.
  model::inst& op = mtmsr(0);
  run_until(kFinish + 30);
  EXPECT_EQ(calls[HandleFlush].count, 1);
  EXPECT_EQ(calls[HandleFlush].cycle, kFinish + 13);
  EXPECT_EQ(calls[HandleFlush].z, 599);
  EXPECT_EQ(calls[FlushRenames].cycle, kFinish + 13);
  EXPECT_EQ(calls[ResetFlush].cycle, kFinish + 14);
  EXPECT_EQ(calls[ResetFlush].z, 599);
  EXPECT_EQ(op.cmp_slot_match, 51);
  EXPECT_EQ(op.flushed_last_cycle, 0);
  EXPECT_EQ(map->flush[0].br_gtag, 41);
  EXPECT_EQ(map->block_completion[0].end, 10000);
}

TEST_F(ContextSyncTest, AnScvFlushesAfterItsRecheckAndEndsTheFlushInItsFirstExecutionCycle) {
  struct Case {
    Pipe pipe;
    std::int64_t expand_type;
    std::int64_t point, ended;
  };
  // With expand_type 0 the point is the id before the younger group, 599. With expand_type 1 it is
  // the last operation of the same expansion: 500 + 14 - 13 = 501.
  const Case cases[] = {
      {Pipe::Fxu, 0, 599, kRecheck + 1},
      {Pipe::FxLs, 1, 500 + 14 - 13, kRecheck + 3},
  };
  for (const Case& k : cases) {
    calls = {};
    younger_group();
    map->flush[0].context_switch = 7;
    model::inst& op = issued(k.pipe);
    op.opcode = 17;
    op.image = 0x44000001;
    op.expand_seq = 13;
    op.expand_max = 14;
    op.expand_type = k.expand_type;
    run_until(static_cast<std::int64_t>(now()) + 10);
    EXPECT_EQ(calls[HandleFlush].count, 1);
    EXPECT_EQ(calls[HandleFlush].z, k.point);
    EXPECT_EQ(calls[ResetFlush].z, k.point);
    // The clock runs on from one case to the next, so the cycles are compared by their distance, 1
    // for the first pipe and 3 for the second.
    EXPECT_EQ(calls[ResetFlush].cycle - calls[HandleFlush].cycle, k.ended - kRecheck);
    EXPECT_EQ(map->flush[0].context_switch, 0);
  }
}

TEST_F(ContextSyncTest, AnScvThatIsNotTheThirteenthOperationRaisesNoFlush) {
  younger_group();
  model::inst& op = issued();
  op.opcode = 19;
  op.opcode_ext = 82;
  // One short of the 13 that raises the flush. The younger group is present, so the flush is not
  // missing for want of something to flush.
  op.expand_seq = 12;
  run_until(t0 + 10);
  EXPECT_EQ(calls[HandleFlush].count, 0);
}

TEST_F(ContextSyncTest, MtsprCountsItsClassAndMmcr0StartsCountingOnlyWhenArmed) {
  model::inst& spr = issued();
  spr.opcode = 31;
  spr.opcode_ext = 467;
  spr.reg_write_A = 650;
  spr.image = 0x7c1bc3a6;  // mtspr MMCR0, r0
  st->pmu_counter2 = 0;
  st->pmu_start_time = 0;
  testing::internal::CaptureStderr();
  run_until(kRecheck);
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("[PMU]"), std::string::npos);
  EXPECT_EQ(st->pmu_start_time, 0);
  EXPECT_EQ(st->POWER_MTSPR[0].count, 1);

  // Arms the counting: the start time becomes the re-check cycle plus these 50 cycles.
  st->pmu_counter2 = 50;
  model::inst& start = issued();
  start.opcode = 31;
  start.opcode_ext = 467;
  start.image = 0x7c3bc3a6;  // from r1
  const std::int64_t recheck = static_cast<std::int64_t>(now()) + kRecheck - t0;
  testing::internal::CaptureStderr();
  run_until(recheck);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[PMU] mtspr_MMCR0 id 500 time " + std::to_string(recheck) +
                                                        ".000000 -> start counting.\n");
  EXPECT_EQ(st->pmu_start_time, recheck + 50);
}

// The write that ends a counting interval prints one counter block, clears
// the active threads' rows (an inactive thread's row keeps its counts) and
// arms the next interval's start; the operation finishes as any other.
TEST_F(ContextSyncTest, StoppingThePmuCountersPrintsAndClearsThemAndTheRunGoesOn) {
  // This pointer is global and outlasts the test, so the last line sets it back to null.
  driver::stat_object = st;
  const int traces = kernel::run_parameters.number_of_traces;
  for (auto& row : st->PMU)
    for (model::Count_tag& k : row) k.count = 9;
  st->pmu_counter2 = 50;
  // A start time other than 0 stands for an interval already open, and the write must bring it
  // back to 0.
  st->pmu_start_time = 1;
  model::inst& op = issued();
  op.opcode = 31;
  op.opcode_ext = 467;
  op.image = 0x7c1bc3a6;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run_until(kRecheck);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::EndsWith("time " + std::to_string(kRecheck) + ".000000 -> stop counting, print and reset.\n"));
  char opening[96];
  std::snprintf(opening, sizeof opening, "\nPMU counters common to both threads at %9d:\ncycles counted:%33d\n",
                static_cast<int>(kRecheck), 9);
  EXPECT_THAT(out, testing::StartsWith(opening));
  // The first match is also the last, so the block was printed exactly once.
  EXPECT_EQ(out.find("common to both", 1), out.rfind("common to both"));
  EXPECT_THAT(out, testing::HasSubstr("PMU counters for thread " + std::to_string(traces - 1)));
  EXPECT_THAT(out, testing::Not(testing::HasSubstr("PMU counters for thread " + std::to_string(traces))));
  // Rows from traces upwards belong to inactive threads and keep the 9 put in above.
  for (int t = 0; t < 8; ++t) EXPECT_EQ(st->PMU[t][19].count, t < traces ? 0 : 9) << t;
  EXPECT_EQ(st->pmu_start_time, 0);
  run_until(kFinish);
  EXPECT_EQ(calls[SetUqDealloc].cycle, kFinish);
  driver::stat_object = nullptr;
}

// The record counts as the first operation because issued() leaves expand_seq at 1. With the short
// pipe no release call is made.
TEST_F(ContextSyncTest, TheFirstOperationOfAnXerReaderReleasesTheMfXerRecord) {
  model::inst& op = issued();
  op.opcode = 31;
  op.opcode_ext = 656;
  op.reg_read_A = 404;
  run_until(kRecheck);
  EXPECT_EQ(calls[ClearMfXer].count, kShortPipe ? 0 : 1);
}

}  // namespace
}  // namespace fx_test
