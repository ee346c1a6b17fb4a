// The fixed-point pipes: the timeline of one execution on each pipe, the
// rejects R1 to R7, the flush rows and the issue statistics.
#include <functional>

#include "model/common/group_wait.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "tests/model/lsu/fx_pipes/fx_fixture.hpp"

namespace fx_test {
namespace {

using model::fx::kShortPipe;
using model::fx::Pipe;

constexpr std::int64_t t0 = kIssue;
// This is also the cycle for which a load-store operation reserves its result bus slot, t0 + 2 on
// the short pipe and t0 + 3 on the long one.
constexpr std::int64_t kRecheck = t0 + (kShortPipe ? 2 : 3);  // pipe cycle 3

class UpperTest : public FxTest {};

struct TimelineCase {
  const char* name;
  Pipe pipe;
  bool extra_stage;
  // The finish is the cycle in which the issue position is given back. The mark is the later cycle
  // in which the group's entry loses its last outstanding operation and gets its finish time.
  std::int64_t finish, marked;  // cycles after issue
};
// The FX/LS pipe finishes two cycles after the FXU pipe, and the extra stage moves both of its
// times by one more.
const TimelineCase kTimelines[] = {
    {"FXU pipe", Pipe::Fxu, false, kShortPipe ? 3 : 4, kShortPipe ? 4 : 7},
    {"FX/LS pipe", Pipe::FxLs, false, kShortPipe ? 5 : 6, kShortPipe ? 7 : 11},
    {"FX/LS pipe, extra stage", Pipe::FxLs, true, kShortPipe ? 6 : 7, kShortPipe ? 8 : 12},
};

class TimelineTest : public FxTest, public testing::WithParamInterface<TimelineCase> {};

TEST_P(TimelineTest, OneExecutionFinishesMarksItsEntryAndCompletesOnItsPipesTimeline) {
  const TimelineCase& k = GetParam();
  SCOPED_TRACE(k.name);
  st->extra_lsu_load_stage = k.extra_stage;
  // The operation belongs to group 40. With the tag at 39 the group is still open, so the
  // operation has to stay waiting after its mark.
  model::set_completion_tag(*map, 0, 39);
  issued(k.pipe);
  // Stopping one cycle early and then in the cycle itself pins the event to exactly that cycle; a
  // check at the later point alone would also accept an early one.
  run_until(t0 + k.finish - 1);
  EXPECT_EQ(calls[SetUqDealloc].count, 0);
  run_until(t0 + k.finish);
  EXPECT_EQ(calls[SetUqDealloc].cycle, t0 + k.finish);
  EXPECT_EQ(calls[ClearFxIssue].cycle, t0 + k.finish);
  run_until(t0 + k.marked - 1);
  EXPECT_EQ(map->cmpl[3].count[0].count, 1);
  run_until(t0 + k.marked);
  EXPECT_EQ(map->cmpl[3].count[0].count, 0);
  EXPECT_EQ(map->cmpl[3].finished[2].xtime, t0 + k.marked);
  run_until(t0 + k.marked + 4);
  // The tag changes after cycle marked + 4 has run, so the wait can see it in marked + 5 at the
  // earliest. The dependency completes three cycles after that, and the agent is still there in
  // marked + 7.
  model::set_completion_tag(*map, 0, 40);  // the group completes
  run_until(t0 + k.marked + 5);
  EXPECT_EQ(calls[LogIssCmpl].cycle, t0 + k.marked + 5);
  run_until(t0 + k.marked + 7);
  EXPECT_EQ(operation_agents(), 1);
  run_until(t0 + k.marked + 8);
  EXPECT_EQ(calls[CompleteDependency].cycle, t0 + k.marked + 8);
  EXPECT_EQ(operation_agents(), 0);
}

INSTANTIATE_TEST_SUITE_P(Pipes, TimelineTest, testing::ValuesIn(kTimelines));

TEST_F(UpperTest, AnAlreadyCompletedGroupEndsTheWaitInItsFirstCycle) {
  model::set_completion_tag(*map, 0, 40);
  issued();
  run_until(t0 + 20);
  const std::int64_t marked = t0 + (kShortPipe ? 4 : 7);
  // The wait ends one cycle after the mark instead of five, and the three cycles from there to the
  // dependency stay the same.
  EXPECT_EQ(calls[LogIssCmpl].cycle, marked + 1);
  EXPECT_EQ(calls[CompleteDependency].cycle, marked + 4);
  EXPECT_EQ(calls[UpdateAmc].count, kShortPipe ? 0 : 1);
}

struct RejectCase {
  const char* name;
  Pipe pipe;
  // The obstacle is written after the operation is issued but before cycle t0 runs, so the pipe
  // meets it from its first cycle on.
  std::function<void(FxTest&, model::inst&)> prepare;
  std::int64_t stats_row, stats_column;
  int reason;
  // These are the cycles charged to the stall reason, the cycle in which the operation goes back
  // to waiting for issue, and the two retry values it takes along.
  std::int64_t stalled, handed_back, retry_type, retry;
};
// A forced reject waits this long before the operation goes back: three cycles on the short pipe,
// charged as 5 stall cycles, and four on the long one, charged as 6.
constexpr std::int64_t kR1Wait = kShortPipe ? 3 : 4;
// Rejects on the FXU pipe count in row 0 of REJECT_STATS and those on the FX/LS pipe in row 4. A
// planted bus slot needs its full cycle number besides its index, since the index is only that
// cycle modulo the ring size, for instance 128 for the FXU bus and 10 for the FX/LS bus.
const RejectCase kRejects[] = {
    {"R1 forced, kind 1", Pipe::Fxu, [](FxTest&, model::inst& op) { op.reject_me = 1; }, 0, 1, 5, 2 + kR1Wait,
     t0 + kR1Wait, 1, 1},
    {"R1 forced, kind 2", Pipe::Fxu, [](FxTest&, model::inst& op) { op.reject_me = 2; }, 0, 1, 5, 2 + kR1Wait,
     t0 + kR1Wait, 4, 1},
    {"R2 FXU result bus", Pipe::Fxu,
     [](FxTest& t, model::inst&) { t.map->result_bus_fxu[0][(t0 + 3) % 128].bbusy_time = t0 + 3; }, 0, 2, 82, 5,
     t0 + 3, 1, 1},
    {"R3 nest return on the FX/LS bus", Pipe::FxLs,
     [](FxTest& t, model::inst&) { t.map->result_bus_fxls[0][(t0 + 3) % 10].bbusy_time = t0 + 3; }, 4, 2, 82, 4,
     t0 + 2, 1, 1},
    {"R4 sources, FXU", Pipe::Fxu,
     [](FxTest&, model::inst&) {
       // A recheck result of 0 says that the sources are not ready. Its reason selects the stall
       // that is charged: 3 goes to stall 10 here, and 1 goes to stall 8 in the next case.
       results[Recheck] = 0;
       recheck_reason = 3;
     },
     0, 0, 10, 5, kRecheck, 16, 2},
    {"R4 sources, FX/LS", Pipe::FxLs,
     [](FxTest&, model::inst&) {
       results[Recheck] = 0;
       recheck_reason = 1;
     },
     4, 0, 8, 5, kRecheck, 16, 2},
    {"R5 load-store bus of a load return", Pipe::FxLs,
     [](FxTest& t, model::inst&) { t.map->result_bus_lsu[0][kRecheck % 10] = {kRecheck, 1, 1}; }, 4, 2, 82, 6,
     kRecheck + 2, 1, 1},
    {"R6 L1 prefetch", Pipe::FxLs,
     [](FxTest& t, model::inst&) {
       t.map->L1_prefetch_priority_cycle[0][(kRecheck + 2) % 20].bbusy_time = kRecheck + 2;
     },
     4, 3, 47, 6, kRecheck + 2, 4, 1},
    {"R7 data-ERAT update", Pipe::FxLs,
     [](FxTest& t, model::inst&) { t.l1->erat_directory_update_time[0].xtime = kRecheck + 2; }, 4, 4, 22, 7,
     kRecheck + 4, 4, 1},
};

class RejectTest : public FxTest, public testing::WithParamInterface<RejectCase> {};

TEST_P(RejectTest, EachRejectCountsWaitsAndHandsTheOperationBack) {
  const RejectCase& k = GetParam();
  SCOPED_TRACE(k.name);
  model::inst& op = issued(k.pipe);
  k.prepare(*this, op);
  // The latest hand-back in the table is kRecheck + 4, at most t0 + 7, so this end covers every
  // case.
  run_until(t0 + 10);
  EXPECT_EQ(st->REJECT_STATS[k.stats_row][k.stats_column].count, 1);
  EXPECT_EQ(stall(k.reason), k.stalled);
  EXPECT_EQ(calls[AwaitIssue].cycle, k.handed_back);
  EXPECT_EQ(retry_type, k.retry_type);
  EXPECT_EQ(retry, k.retry);
  // The request is used up by the reject; left set, it would force the reissued operation back
  // again.
  EXPECT_EQ(op.reject_me, 0);
  // The rejected operation never got to its finish, so its issue position was not given back.
  EXPECT_EQ(calls[SetUqDealloc].count, 0);
}

INSTANTIATE_TEST_SUITE_P(Rejects, RejectTest, testing::ValuesIn(kRejects));

TEST_F(UpperTest, AForcedRejectOfAnotherKindIsRuntimeError15) {
  // Kinds 1 and 2 are the forced rejects of the table above; 3 stops the run as soon as cycle t0
  // looks at it.
  issued().reject_me = 3;
  EXPECT_EXIT(run_until_stop(t0), ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

using Cell = std::function<std::int64_t(const model::stat_&)>;
struct FlushCase {
  const char* name;
  Pipe pipe;
  // ebusy is the number of execution cycles handed to the issue; complex is set on the operation
  // afterwards.
  std::int64_t ebusy, complex;
  std::function<void(FxTest&, model::inst&)> prepare;
  std::int64_t flushed_at;
  Cell cell;  // the flushed-row counter the flush adds 1 to; null: none
  // The counts are the calls the flush itself causes: the release of the issue position, the
  // release of the busy mark and the late write-back report.
  int issue_releases, busy_releases, late_reports;
  std::int64_t reported_x;
};
constexpr std::int64_t kLag = kShortPipe ? 1 : 0;  // the short pipe's stages lag by one from pipe cycle 3 on
void nothing(FxTest&, model::inst&) {}
// With this switch on, a flush in an early FXU pipe cycle also reports the write-back late, with x
// = 3. The switch is not enough by itself: the complex FXU case and the extra load-store cycle
// have it on and report nothing.
void reg_usage(FxTest& t, model::inst&) { t.st->reg_usage = 1; }
// In the counters, the second index 2 is the flushed row and the last one the stage, which kLag
// lowers on the short pipe: pipe cycle 3 counts in column 2 on the long pipe and in column 1 on
// the short one. From the first finish-delay cycle on, the issue position is already given back,
// so those cases expect no releases.
const FlushCase kFlushes[] = {
    {"pipe cycle 1, FXU", Pipe::Fxu, 1, 0, reg_usage, t0 + 1,
     [](const model::stat_& st) { return st.POWER_FXU[0][2][0].count; }, 1, 1, 1, 3},
    {"pipe cycle 2 (3 on the short pipe), FX/LS", Pipe::FxLs, 1, 0, nothing, t0 + 2,
     [](const model::stat_& st) { return st.POWER_LSU_FX[0][2][1].count; }, 1, 1, 0, 0},
    {"pipe cycle 3, FXU, two execution cycles", Pipe::Fxu, 2, 0, reg_usage, kRecheck,
     [](const model::stat_& st) { return st.POWER_FXU[0][2][2 - kLag].count; }, 1, 1, 1, 3},
    {"pipe cycle 4, FX/LS", Pipe::FxLs, 1, 0, nothing, kRecheck + 1,
     [](const model::stat_& st) { return st.POWER_LSU_FX[0][2][3 - kLag].count; }, 1, 0, 0, 0},
    {"second execution cycle, complex FXU", Pipe::Fxu, 5, 1, reg_usage, kRecheck + 2,
     [](const model::stat_& st) { return st.POWER_FXU_MULTI_EXIT[0][0].count; }, 1, 1, 0, 0},
    {"extra load-store cycle", Pipe::FxLs, 1, 0,
     [](FxTest& t, model::inst&) {
       t.st->extra_lsu_load_stage = 1;
       t.st->reg_usage = 1;
     },
     kRecheck + 4, [](const model::stat_& st) { return st.POWER_LSU_FX[0][2][6 - kLag].count; }, 1, 0, 0, 0},
    {"first finish-delay cycle, FXU", Pipe::Fxu, 1, 0, nothing, kRecheck + 2,
     [](const model::stat_& st) { return st.POWER_FXU[0][2][4 - kLag].count; }, 0, 0, 0, 0},
    {"first finish-delay cycle, LS pipe", Pipe::Ls, 1, 0, nothing, kRecheck + 4,
     [](const model::stat_& st) { return st.POWER_LSU_ST[0][2][6 - kLag].count; }, 0, 0, 0, 0},
    {"delay to completion", Pipe::Fxu, 1, 0, nothing, kRecheck + 3, nullptr, 0, 0, 0, 0},
    {"R1 waiting cycle", Pipe::Fxu, 1, 0, [](FxTest&, model::inst& op) { op.reject_me = 1; }, t0 + 2,
     [](const model::stat_& st) { return st.POWER_FXU[0][2][0].count; }, 1, 0, 0, 0},
    {"R5 waiting cycle", Pipe::FxLs, 1, 0,
     [](FxTest& t, model::inst&) { t.map->result_bus_lsu[0][kRecheck % 10] = {kRecheck, 1, 1}; },
     kRecheck + 1, nullptr, 1, 0, 0, 0},
};

class FlushTest : public FxTest, public testing::WithParamInterface<FlushCase> {};

TEST_P(FlushTest, AFlushReleasesWhatTheOperationHoldsWhereItFindsIt) {
  const FlushCase& k = GetParam();
  SCOPED_TRACE(k.name);
  model::inst& op = issued(k.pipe, k.ebusy);
  op.complex = k.complex;
  k.prepare(*this, op);
  // The flush is raised between two cycles, so the operation meets it at the start of its step in
  // flushed_at.
  run_until(k.flushed_at - 1);
  // Calls made before the flush are taken off, so that just the releases of the flush are
  // compared.
  const int busy_before = calls[ClearBusy].count;
  flush_thread();
  run_until(k.flushed_at);
  EXPECT_EQ(calls[ClearSwapbox].cycle, k.flushed_at);
  EXPECT_EQ(calls[FlushFxIssue].count, k.issue_releases);
  EXPECT_EQ(calls[ClearBusy].count - busy_before, k.busy_releases);
  EXPECT_EQ(calls[DelayWB].count, k.late_reports);
  if (k.late_reports != 0) EXPECT_EQ(calls[DelayWB].x, k.reported_x);
  if (k.cell) EXPECT_EQ(k.cell(*st), 1);
  // The sum over the flushed rows shows that no other stage counted the same flush as well.
  EXPECT_EQ(flushed_rows(), k.cell ? 1 : 0) << "counters of the flushed rows";
  run_until(k.flushed_at + 4);
  EXPECT_EQ(operation_agents(), 0);
}

INSTANTIATE_TEST_SUITE_P(Flushes, FlushTest, testing::ValuesIn(kFlushes));

// The normal rows of the activity counters are power rows: a run with a
// reader of them counts each pipe step in its pipe's row, one without leaves
// them alone; the register reads of pipe cycles 1 to 3 count in both.
struct ActivityCase {
  const char* name;
  Pipe pipe;
  bool power;
  std::int64_t steps;  // pipe steps counted in the normal row
};
// The steps are the pipe cycles, one execution cycle and the first finish delay. The FX/LS pipe
// has two steps more, 6 on the short pipe and 7 on the long one.
constexpr std::int64_t kPipeSteps = kShortPipe ? 4 : 5;  // pipe cycles, one execution, the first finish delay
const ActivityCase kActivities[] = {
    {"FXU pipe, power rows read", Pipe::Fxu, true, kPipeSteps},
    {"FXU pipe, no reader", Pipe::Fxu, false, 0},
    {"FX/LS pipe, power rows read", Pipe::FxLs, true, kPipeSteps + 2},
    {"FX/LS pipe, no reader", Pipe::FxLs, false, 0},
};

class ActivityTest : public FxTest, public testing::WithParamInterface<ActivityCase> {};

TEST_P(ActivityTest, TheNormalRowsCountOnlyInARunThatReadsThePowerRows) {
  const ActivityCase& k = GetParam();
  SCOPED_TRACE(k.name);
  st->power_scroll2 = k.power ? 1 : 0;
  // The extra stage would lengthen the FX/LS pipe by a cycle, and the step counts of the table are
  // for a pipe without it.
  st->extra_lsu_load_stage = 0;
  // With its group already completed, the operation gets through its completion wait well before
  // t0 + 20.
  model::set_completion_tag(*map, 0, 40);
  issued(k.pipe);
  run_until(t0 + 20);
  const auto& row = k.pipe == Pipe::Fxu ? st->POWER_FXU[0][0] : st->POWER_LSU_FX[0][0];
  std::int64_t counted = 0;
  for (const model::Count_tag& c : row) counted += c.count;
  EXPECT_EQ(counted, k.steps);
  const auto& reads = k.pipe == Pipe::Fxu ? st->fx_rf_exe : st->ls_rf_exe;
  // The register reads are expected with and without a reader of the power rows.
  EXPECT_EQ(reads[0].count, kShortPipe ? 2 : 3);
}

INSTANTIATE_TEST_SUITE_P(PowerReaders, ActivityTest, testing::ValuesIn(kActivities));

// The answer to whether the power rows are read belongs to one kernel
// execution: a fresh model with another answer counts by its own.
TEST_F(UpperTest, EachFreshModelAsksAgainWhetherThePowerRowsAreRead) {
  // The order matters: an answer kept from the model before would show in the change to true as
  // well as in the change back to false.
  for (const bool power : {false, true, false}) {
    SCOPED_TRACE(power);
    restart();
    st->power_scroll2 = power ? 1 : 0;
    model::set_completion_tag(*map, 0, 40);
    issued();
    run_until(t0 + 20);
    std::int64_t counted = 0;
    for (const model::Count_tag& c : st->POWER_FXU[0][0]) counted += c.count;
    EXPECT_EQ(counted != 0, power);
  }
}

TEST_F(UpperTest, AnOperationWithId0IsFlushedWheneverTheFlushIsOn) {
  model::inst& op = issued();
  op.id = 0;
  map->flush[0].on = 1;
  // The flush id lies far above the operation ids used here, so an id comparison would not pick
  // this operation; its id 0 has to do it.
  map->flush[0].id = 999999;
  // The flush is written by hand instead of through flush_thread(), so the waiting agents have to
  // be woken explicitly.
  model::wake_flushed_waiters(*map, 0);
  run_until(t0 + 1);
  EXPECT_EQ(calls[ClearSwapbox].cycle, t0 + 1);
}

TEST_F(UpperTest, AnIssueInItsDispatchCycleCountsTwiceInTheBypassColumn) {
  const std::int64_t all = model::all_threads_row();
  // Column 11 gets both counts, in the thread's own row and in the row over all threads.
  issued().cycle_dispatched = t0;
  run_until(t0);
  EXPECT_EQ(st->DSP_BYPASS[0][11].count, 2);
  EXPECT_EQ(st->DSP_BYPASS[all][11].count, 2);
}

TEST_F(UpperTest, AnIssueFiveCyclesAfterDispatchMarksTheNextCyclesLateIssue) {
  issued().cycle_dispatched = t0 - 5;
  run_until(t0);
  EXPECT_EQ(st->DSP_BYPASS[0][11].count, 1);
  // The mark goes to the slot of the cycle after the issue and carries the full cycle number, as
  // the ten slots are reused. The neighbouring columns 12 to 15 must stay untouched.
  EXPECT_EQ(map->block_dsp_3_fx[0][(t0 + 1) % 10].xtime, t0 + 1);
  for (int d = 12; d <= 15; ++d) EXPECT_EQ(st->DSP_BYPASS[0][d].count, 0);
}

TEST_F(UpperTest, TheLoadStoreResultBusSlotIsReservedAtIssue) {
  const std::int64_t wb = t0 + (kShortPipe ? 2 : 3);
  issued(Pipe::FxLs);
  run_until(t0);
  EXPECT_EQ(map->result_bus_lsu[0][wb % 10].bbusy_time, wb);
  // Source 0 is the pipe's own reservation; a load return writes source 1, which is what reject R5
  // runs into.
  EXPECT_EQ(map->result_bus_lsu[0][wb % 10].bbusy_src, 0);
}

TEST_F(UpperTest, ALoadStoreResultBusSlotOfTheSameCycleIsShared) {
  const std::int64_t wb = t0 + (kShortPipe ? 2 : 3);
  // The fields are the cycle, the source and the count. With source 0 the operation passes without
  // a reject and leaves the count at 3.
  map->result_bus_lsu[0][wb % 10] = {wb, 0, 3};  // a load of the same cycle: shared
  issued(Pipe::FxLs);
  run_until(t0 + 12);
  EXPECT_EQ(map->result_bus_lsu[0][wb % 10].count, 3);
  EXPECT_EQ(calls[AwaitIssue].count, 0);
  EXPECT_EQ(calls[SetUqDealloc].count, 1);
}

}  // namespace
}  // namespace fx_test
