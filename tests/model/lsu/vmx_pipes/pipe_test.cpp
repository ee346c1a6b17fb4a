// The vector pipes: the store's timeline with its store data, the member
// table, the short-to-long switch and the bus reject, the kinds of the
// complex and float pipes, the flush exits by step, the count of
// condition-register writes by side pair and the finish time found in the
// past.
#include <gmock/gmock.h>

#include <cstdlib>

#include "model/front/fetch_stats/rare_rows.hpp"
#include "tests/fixture/milestones.hpp"
#include "tests/model/lsu/vmx_pipes/vmx_fixture.hpp"

namespace vmx_test {
namespace {

using testing::Contains;
using testing::Not;

constexpr std::int64_t t = kIssue;
// Cycles from the finish to the finish report.
constexpr std::int64_t kReportAfterFinish = kFourThreads ? 2 : 4;
// The issue_flag bit of an operation written with the long latency.
constexpr std::int64_t kLong = 0x800;

struct StoreCase {
  const char* name;
  std::int64_t side;
  bool long_latency;         // written long at an earlier issue
  std::int64_t finish;       // cycles after issue
  std::int64_t data_from;    // the first store data, without four threads
};
// Side 1 finishes one cycle after side 0. The long store sends its first data in t + 9, a cycle
// before it finishes, so data and finish have no fixed order.
const StoreCase kStores[] = {
    {"side 0", 0, false, 5, 10},
    {"side 1", 1, false, 6, 10},
    {"long", 0, true, 10, 9},
};

class VmxStoreTest : public VmxTest, public testing::WithParamInterface<StoreCase> {};

TEST_P(VmxStoreTest, TheStoreRunsItsTimelineAndSendsItsDataUntilCompletion) {
  const StoreCase& k = GetParam();
  SCOPED_TRACE(k.name);
  model::inst& op = issued(Member::Store, k.side);
  // Set before the issue cycle runs, because the pipe picks the finish slot in that cycle.
  if (k.long_latency) op.issue_flag |= kLong;
  const std::int64_t F = t + k.finish;
  const std::int64_t C = t + 20;  // the group completes
  run_until(t);
  EXPECT_EQ(op.finish_time, F);
  EXPECT_EQ(bus(k.side, F), F);
  // The side is taken for the issue cycle alone; another store could start in t + 1.
  EXPECT_EQ(free_time(Member::Store, k.side).xtime, t + 1);
  EXPECT_EQ(calls[SetTargets].cycle, t);
  run_until(t + 1);
  EXPECT_EQ(st->ISSUE[4][k.side].count, 1);
  // A store's issue counts in two columns, 10 and 1, and one cycle after the issue itself.
  EXPECT_EQ(st->ISSUE_SUB[4][k.side][10].count, 1);
  EXPECT_EQ(st->ISSUE_SUB[4][k.side][1].count, 1);
  run_until(t + 2);
  EXPECT_EQ(calls[Recheck].cycle, t + 2);
  run_until(t + 3);
  EXPECT_EQ(calls[UpdateSdq].count, kFourThreads ? 1 : 0);  // four threads: from pipe cycle 3
  EXPECT_EQ(calls[ClearFpIssue].count, 0);
  run_until(t + 4);
  EXPECT_EQ(calls[ClearFpIssue].cycle, t + 4);
  EXPECT_EQ(calls[SetUqDealloc].cycle, t + 4);
  // Four threads have already made one call in t + 3. The loop looks for the next one, so that
  // call has to be left out of the comparison.
  const int before = kFourThreads ? 1 : 0;
  std::int64_t finish = -1, report = -1, data = -1;  // the first cycles seen
  // Runs one cycle at a time, so the first cycle seen is exact; -1 means not yet seen.
  for (std::int64_t now = t + 4; now < C; ++now) {
    run_until(now);
    if (finish < 0 && finished_at() != 0) finish = now;
    if (report < 0 && reported()) report = now;
    if (data < 0 && calls[UpdateSdq].count > before) data = now;
  }
  EXPECT_EQ(finish, F);
  EXPECT_EQ(finished_at(), F);
  EXPECT_EQ(st->FINISH_SUB[4][k.side][10].count, 1);
  EXPECT_EQ(st->POWER_FINISH[k.side][9].count, 1);
  EXPECT_EQ(report, F + kReportAfterFinish);
  EXPECT_EQ(op.cmpl_index, 3);  // the store data still find the entry
  const std::int64_t D = kFourThreads ? t + 4 : t + k.data_from;
  EXPECT_EQ(data, D);
  EXPECT_EQ(calls[UpdateSdq].z, 2);
  run_until(C - 1);
  // Written after C - 1 has run, so the waiting store first sees its group complete in C.
  map->complete[0].cmpl_gtag = 40;
  run_until(C);
  // Both ends count: on side 0, data from t + 10 to t + 20 make 11 calls, and with four threads 1
  // + 17 = 18.
  EXPECT_EQ(calls[UpdateSdq].count, before + C - D + 1) << "once per cycle";
  EXPECT_EQ(calls[LogIssCmpl].cycle, C);
  EXPECT_EQ(st->COMPLETE_SUB[4][k.side][10].count, 1);
  EXPECT_EQ(calls[FalseCasout].count, kFourThreads ? 0 : 1);
  run_until(C + 2);
  // The agent outlives completion by three cycles, since it still has the dependency clean-up of C
  // + 3 to do.
  EXPECT_EQ(operation_agents(), 1);
  run_until(C + 3);
  EXPECT_EQ(calls[CompleteDependency].cycle, C + 3);
  EXPECT_EQ(calls[UpdateAmc].count, kFourThreads ? 0 : 1);
  EXPECT_EQ(calls[UpdateSdq].count, before + C - D + 1) << "none after completion";
  EXPECT_EQ(operation_agents(), 0);
}

INSTANTIATE_TEST_SUITE_P(Timelines, VmxStoreTest, testing::ValuesIn(kStores));

struct MemberCase {
  Member pipe;
  std::int64_t latency;
  int sub_column, issue_second, finish_power_column;
  // A pointer to a member array of the statistics object, so one test body can read each pipe's
  // own power counters. The middle index is the stage: 0 issue, 1 reject, 2 flush.
  model::Count_tag (model::stat_::*power)[8][3][15];
  std::int64_t recheck_milestone;
  bool keeps_entry;  // after the finish report
};
// Only the store keeps its entry after the finish report, because it goes on sending data until
// the group completes.
const MemberCase kMembers[] = {
    {Member::Store, 5, 10, 1, 9, &model::stat_::POWER_STR, 31, true},
    {Member::Permute, 5, 4, 0, 6, &model::stat_::POWER_PER, 32, false},
    {Member::Crypto, 10, 8, 0, 7, &model::stat_::POWER_CYP, 77, false},
    {Member::Simple, 5, 5, 0, 3, &model::stat_::POWER_SIM, 33, false},
    {Member::Complex, 10, 6, 0, 4, &model::stat_::POWER_CPX, 34, false},
    {Member::Float, 10, 7, 0, 5, &model::stat_::POWER_FLT, 35, false},
};

class VmxMemberTest : public VmxTest, public testing::WithParamInterface<MemberCase> {};

TEST_P(VmxMemberTest, EachMemberKeepsItsLatencyFreeTimeColumnsAndMilestone) {
  const MemberCase& k = GetParam();
  fixture::Milestones marks;
  // A global that earlier tests may have set, so it is cleared before the operation runs.
  model::fetch_stats::rare_rows_written = false;
  model::inst& op = issued(k.pipe);
  run_until(t);
  EXPECT_EQ(op.finish_time, t + k.latency);
  EXPECT_EQ(free_time(k.pipe, 0).xtime, t + 1);
  EXPECT_EQ((st->*k.power)[0][0][0].count, 1);
  run_until(t + 1);
  EXPECT_EQ(st->ISSUE_SUB[4][0][k.sub_column].count, 1);
  EXPECT_EQ(st->ISSUE_SUB[4][0][k.issue_second].count, 1);
  run_until(t + k.latency);
  EXPECT_EQ(model::fetch_stats::rare_rows_written, k.pipe != Member::Crypto) << "its register-file flags mark the rows";
  EXPECT_EQ(finished_at(), t + k.latency);
  EXPECT_EQ(st->FINISH_SUB[4][0][k.sub_column].count, 1);
  EXPECT_EQ(st->POWER_FINISH[0][k.finish_power_column].count, 1);
  run_until(t + k.latency + kReportAfterFinish);
  EXPECT_TRUE(reported());
  EXPECT_EQ(op.cmpl_index, k.keeps_entry ? 3 : model::kNoGctEntry);
  // The group is released only after the report, so the completion is counted in the very next
  // cycle.
  map->complete[0].cmpl_gtag = 40;
  run_until(t + k.latency + kReportAfterFinish + 1);
  EXPECT_EQ(st->COMPLETE_SUB[4][0][k.sub_column].count, 1);
  // 500 is the operation's id, and the milestone number is what tells the pipes apart.
  EXPECT_THAT(marks.read(), Contains(fixture::Milestones::Mark{500, k.recheck_milestone}));
}

INSTANTIATE_TEST_SUITE_P(Members, VmxMemberTest, testing::ValuesIn(kMembers));

struct SlotCase {
  const char* name;
  Member pipe;
  bool long_slot_taken;
  bool switches;  // else the bus reject
};
// Store, permute and simple finish in t + 5 and can move to t + 10 if that slot is free, though
// not with four threads. Complex starts at t + 10 and has no later slot to move to, so it is
// rejected at once.
const SlotCase kSlots[] = {
    {"store switches", Member::Store, false, !kFourThreads},
    {"permute switches", Member::Permute, false, !kFourThreads},
    {"simple switches", Member::Simple, false, !kFourThreads},
    {"store, both taken", Member::Store, true, false},
    {"complex rejects at once", Member::Complex, false, false},
};

class VmxSlotTest : public VmxTest, public testing::WithParamInterface<SlotCase> {};

TEST_P(VmxSlotTest, ATakenFinishSlotSwitchesToTheLongOneOrRejects) {
  const SlotCase& k = GetParam();
  SCOPED_TRACE(k.name);
  // Blocks exactly the slot this pipe asks for first.
  const std::int64_t first = k.pipe == Member::Complex ? t + 10 : t + 5;
  take_bus(0, first);
  if (k.long_slot_taken) take_bus(0, t + 10);
  model::inst& op = issued(k.pipe);
  run_until(t);
  EXPECT_EQ((op.issue_flag & kLong) != 0, k.switches);
  EXPECT_EQ(calls[SetWrittenLong].count, k.switches ? 1 : 0);
  EXPECT_EQ(st->VSX_OP[0][3].count, k.switches ? 1 : 0);
  EXPECT_EQ(st->VSX_OP[2][3].count, k.switches ? 1 : 0);
  if (k.switches) {
    EXPECT_EQ(op.finish_time, t + 10);
    EXPECT_EQ(bus(0, t + 10), t + 10);
    EXPECT_EQ(calls[AwaitIssue].count, 0);
    // A switched operation carries on in the pipe, so the reject checks below do not apply.
    return;
  }
  EXPECT_EQ(calls[AwaitIssue].cycle, t);
  EXPECT_EQ(fp_test::retry_type, 1);
  EXPECT_EQ(fp_test::retry, 3);
  EXPECT_EQ(st->REJECT_STATS[7][2].count, 1);
  EXPECT_EQ(stall(81), 3);
  // The targets are withdrawn and never set, so a dependent operation cannot count on a result
  // from this issue.
  EXPECT_EQ(calls[UnsetTargets].count, 1);
  EXPECT_EQ(calls[SetTargets].count, 0);
  EXPECT_EQ(free_time(k.pipe, 0).xtime, 0) << "no free time taken";
  // The slot belongs to another operation; the reject must not clear it.
  if (k.long_slot_taken) EXPECT_EQ(bus(0, t + 10), t + 10);
}

INSTANTIATE_TEST_SUITE_P(Slots, VmxSlotTest, testing::ValuesIn(kSlots));

TEST_F(VmxTest, AnOperationWrittenLongStartsWithTheLongSlotAtItsNextIssue) {
  // The short slot is taken, yet this causes neither a switch nor a reject, because the flag makes
  // the operation ask for t + 10 straight away. The switch is not counted a second time.
  take_bus(0, t + 5);
  model::inst& op = issued(Member::Simple);
  op.issue_flag |= kLong;  // as an earlier issue left it
  run_until(t);
  EXPECT_EQ(op.finish_time, t + 10);
  EXPECT_EQ(calls[SetWrittenLong].count, 0);
  EXPECT_EQ(st->VSX_OP[2][3].count, 0);
  EXPECT_EQ(calls[AwaitIssue].count, 0);
}

struct KindCase {
  std::int64_t complex, finish, busy;  // cycles after issue
};
// Kind 0 leaves its side after one cycle. The long kinds hold it until two cycles before they
// finish: kind 11 finishes in t + 46 and frees the side in t + 44.
const KindCase kKinds[] = {{0, 10, 1}, {10, 35, 33}, {11, 46, 44}, {17, 29, 27}, {18, 34, 32}};

class VmxKindTest : public VmxTest, public testing::WithParamInterface<KindCase> {};

TEST_P(VmxKindTest, EachKindFinishesAfterItsLatencyAndHoldsItsSide) {
  const KindCase& k = GetParam();
  // Different sides, so the two operations compete for neither a side nor a finish slot and one
  // run covers both pipes.
  issued(Member::Complex, 0, k.complex, 500);
  issued(Member::Float, 1, k.complex, 501);
  run_until(t);
  EXPECT_EQ(free_time(Member::Complex, 0).xtime, t + k.busy);
  EXPECT_EQ(free_time(Member::Float, 1).xtime, t + k.busy);
  EXPECT_EQ(bus(0, t + k.finish), t + k.finish);
  EXPECT_EQ(bus(1, t + k.finish), t + k.finish);
}

INSTANTIATE_TEST_SUITE_P(Kinds, VmxKindTest, testing::ValuesIn(kKinds));

TEST_F(VmxTest, AKindElevenOperationFreesItsSideOnAnOperandReject) {
  model::inst& op = issued(Member::Complex, 0, 11);
  run_until(t + 1);
  EXPECT_EQ(op.finish_time, t + 46);
  EXPECT_EQ(free_time(Member::Complex, 0).xtime, t + 44);
  // Changed after t + 1, so the check in t + 2 is the first one to fail.
  results[Recheck] = 0;
  fp_test::recheck_reason = 3;
  run_until(t + 2);
  EXPECT_EQ(calls[AwaitIssue].cycle, t + 2);
  EXPECT_EQ(fp_test::retry_type, 16);
  EXPECT_EQ(fp_test::retry, kFourThreads ? 2 : 3);
  EXPECT_EQ(st->REJECT_STATS[7][0].count, 1);
  EXPECT_EQ(stall(7 + 3), 5);
  // Without this reset the side would stay blocked until t + 44 for an operation that has left the
  // pipe.
  EXPECT_EQ(free_time(Member::Complex, 0).xtime, 0);
  EXPECT_EQ(bus(0, t + 46), t + 46) << "the slot stays";
  EXPECT_EQ(calls[ClearFpIssue].count, 0);
}

TEST_F(VmxTest, AShortOperationKeepsItsFreeTimeOnAnOperandReject) {
  issued(Member::Store);
  run_until(t + 1);
  results[Recheck] = 0;
  run_until(t + 2);
  EXPECT_EQ(calls[AwaitIssue].cycle, t + 2);
  // The free time t + 1 has already passed, so it blocks nobody and the reject leaves it; compare
  // the kind 11 case above, where it lies far ahead.
  EXPECT_EQ(free_time(Member::Store, 0).xtime, t + 1);
}

// A kind outside the table stops the complex pipe before its counts and the
// float pipe after them.
const model::stat_* counted = nullptr;
// std::atexit takes a function without arguments, so the statistics object is reached through the
// global pointer.
void print_issues() { std::fprintf(stderr, "issues counted %d\n", static_cast<int>(counted->cum_issue)); }

TEST_F(VmxTest, AKindOutsideTheTableStopsTheRun) {
  // Kind 3 is the one outside the table. The expected number is the issue count at the stop: 0 for
  // complex, 1 for float.
  for (auto [pipe, issues] : {std::pair{Member::Complex, 0}, std::pair{Member::Float, 1}}) {
    EXPECT_EXIT(
        {
          counted = st;
          std::atexit(print_issues);
          issued(pipe, 0, 3);
          run_until_stop(t);
          std::exit(2);
        },
        testing::ExitedWithCode(1),
        "RUNTIME_CODE_ERROR\\) code 15 at line [0-9]+\n.*issues counted " + std::to_string(issues));
  }
}

TEST_F(VmxTest, ASideAboveThreeStopsTheRunInPipeCycleOneExceptWithFourThreads) {
  issued(Member::Permute, 4);
  // Four threads accept side 4 and count its issue like the others; the stop below applies to the
  // other builds.
  if constexpr (kFourThreads) {
    run_until(t + 2);
    EXPECT_EQ(st->ISSUE[4][4].count, 1);
    return;
  }
  EXPECT_EXIT(
      {
        run_until_stop(t + 1);
        std::exit(2);
      },
      testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

struct FlushCase {
  const char* name;
  Member pipe;
  bool long_latency;
  std::int64_t seen;  // cycles after issue
  // What must happen in the cycle that sees the flush: the issue is released, the side and the
  // finish slot are given back, the flush is counted in the pipe's power row, and the operation
  // loses its completion entry.
  bool releases, frees_side, frees_bus, counted, leaves_entry;
};
// What is still held shrinks as the operation moves on. The issue is released up to t + 4, and the
// side is given back up to the count-down. The stores and the other pipes differ in what is
// counted and in the finish slot in the release cycle.
const FlushCase kFlushes[] = {
    {"pipe cycle 1", Member::Store, false, 1, true, true, true, true, false},
    {"pipe cycle 2", Member::Store, false, 2, true, true, true, true, false},
    {"pipe cycle 3", Member::Store, false, 3, true, true, true, false, false},
    {"pipe cycle 3, permute", Member::Permute, false, 3, true, true, true, true, false},
    {"release cycle", Member::Store, false, 4, true, true, false, false, false},
    {"release cycle, simple", Member::Simple, false, 4, true, true, true, true, false},
    {"count-down", Member::Store, true, 6, false, true, false, false, false},
    {"count-down, permute", Member::Permute, true, 6, false, true, false, true, false},
    {"write-back", Member::Store, true, 11, false, false, false, false, false},
    {"finish report", Member::Store, false, 5 + kReportAfterFinish, false, false, false, false, false},
    {"group wait", Member::Store, false, 15, false, false, false, false, true},
};

class VmxFlushTest : public VmxTest, public testing::WithParamInterface<FlushCase> {};

TEST_P(VmxFlushTest, AFlushGivesBackWhatTheStepHolds) {
  const FlushCase& k = GetParam();
  SCOPED_TRACE(k.name);
  model::inst& op = issued(k.pipe);
  if (k.long_latency) op.issue_flag |= kLong;
  run_until(t);
  // Read after issue, since the slot lies in t + 5 or t + 10 depending on the latency flag.
  const std::int64_t F = op.finish_time;
  constexpr std::int64_t kHeld = 999;
  // 999 is a value the pipe would not write itself, so a 0 afterwards proves that the flush
  // cleared it.
  free_time(k.pipe, 0).xtime = kHeld;  // held by a younger operation since
  // The flush is raised between two cycles, so the step running in t + seen is the first to notice
  // it.
  run_until(t + k.seen - 1);
  flush_thread();
  run_until(t + k.seen);
  EXPECT_EQ(calls[ClearAndDie].cycle, t + k.seen);
  EXPECT_EQ(calls[ClearFpIssue].count, 1) << "released once, by the flush or the release cycle";
  // The call count is 1 either way; the cycle tells who made the call. For a flush in t + 6 it was
  // the normal release in t + 4.
  EXPECT_EQ(calls[ClearFpIssue].cycle == t + k.seen, k.releases);
  EXPECT_EQ(free_time(k.pipe, 0).xtime, k.frees_side ? 0 : kHeld);
  EXPECT_EQ(bus(0, F), k.frees_bus ? 0 : F);
  int flushed = 0;
  for (const auto& c : (st->*model::vmx::row_of(k.pipe).power)[0][2]) flushed += static_cast<int>(c.count);
  EXPECT_EQ(flushed, k.counted ? 1 : 0);
  EXPECT_EQ(op.cmpl_index == model::kNoGctEntry, k.leaves_entry);
  EXPECT_EQ(operation_agents(), 0);
}

INSTANTIATE_TEST_SUITE_P(Exits, VmxFlushTest, testing::ValuesIn(kFlushes));

TEST_F(VmxTest, ConditionRegisterWritesCountPerSidePair) {
  // The pairs here go by the lowest bit of the side, 0 with 2 and 1 with 3, unlike the crypto
  // pairs, which are 0 with 1 and 2 with 3.
  for (std::int64_t side = 0; side < 4; ++side) issued(Member::Simple, side, 0, 500 + side).reg_write_B = 203;
  run_until(t + 5);
  EXPECT_EQ(st->POWER_VS_WR_CR[0].count, 2) << "sides 0 and 2";
  EXPECT_EQ(st->POWER_VS_WR_CR[1].count, 2) << "sides 1 and 3";
}

TEST_F(VmxTest, AFinishTimeInThePastIsReportedAndTheOperationFinishesAtOnce) {
  model::inst& op = issued(Member::Permute);
  run_until(t + 3);
  // Moves the finish behind the clock while the operation is in the pipe. Waiting for that exact
  // cycle would never end, so the next step has to notice it.
  op.finish_time = t + 2;
  testing::internal::CaptureStderr();
  run_until(t + 4);
  const std::string err = testing::internal::GetCapturedStderr();
  // Issue is in cycle 10, so t + 4 is clock 14 and the forced finish t + 2 is 12; the text changes
  // if kIssue does.
  EXPECT_THAT(err, testing::HasSubstr(" id 500 impossible finish time clock 14.000000 time 12 "));
  EXPECT_EQ(finished_at(), t + 4);
  run_until(t + 4 + kReportAfterFinish);
  EXPECT_TRUE(reported());
}

}  // namespace
}  // namespace vmx_test
