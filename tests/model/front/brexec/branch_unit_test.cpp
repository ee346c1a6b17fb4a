// The branch unit: the timeline of a branch from its start to its BIQ
// release, the issue wait's holds, rejects and failed rechecks, flushes at
// every step, the converted bc+8 branch, and the completion statistics. A
// branch started here first runs in cycle 0 (S); after run_cycles(n) cycles
// 0 to n - 1 have run.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "kernel/parms/run_parameters.hpp"
#include "model/common/group_wait.hpp"
#include "tests/model/mapper/brcr_queue/brcr_fixture.hpp"

namespace brcr_test {
namespace {

using testing::ExitedWithCode;
using testing::HasSubstr;

constexpr bool kFourThreads = CORVANE_THREADS == 4;
constexpr int kTopBranch = static_cast<int>(std::extent_v<decltype(model::mapper::br_slot)>) - 1;
constexpr std::int64_t kNoRegister = 999999999;
constexpr std::int64_t kBtag = 3;
// The issue cycle I of a branch started in cycle 0 that waits for nothing
// but its dispatch cycle, and the cycle of its GCT finish.
constexpr std::int64_t kIssue = 2;
constexpr std::int64_t kGctFinish = kIssue + (kFourThreads ? 4 : 6);

class BranchUnit : public BrcrTest {
 protected:
  // A taken conditional branch, predicted right in its BIQ entry (confidence
  // class 1), in the top branch-queue entry; started in the next cycle.
  inst* start_branch(std::int64_t id) {
    map->br_slot[kTopBranch] = {id, 0, 0, 0x1000};
    ++map->br_issue_q_used;
    inst* b = start<inst>(m::br_unit::br_inst, bru);
    b->id = id;
    b->br_type = 3;
    b->iaddr = 0x1000;
    b->actually_taken = 1;
    b->target_addr = 0x2000;
    b->btag = kBtag;
    b->reg_read_A = b->reg_read_B = b->reg_read_C = kNoRegister;
    model::My_BIQ_tag& e = ifu->BIQ[kBtag];
    e = {};
    e.id = id;
    e.used = 1;
    e.guess_taken = 1;
    e.target_addr = 0x2000;
    e.br_confidence = 1;
    e.br_confidence_t = 99;
    bru->shared_biqs[1].count = 1;
    bru->shared_biqs[4].count = 1;
    return b;
  }

  // Holds the thread's completion until told.
  void hold_completion(inst* b) { b->gtag = 1; }
  void complete_group() { model::set_completion_tag(*map, 0, 1); }

  static std::int64_t all() { return kernel::run_parameters.number_of_traces; }
};

TEST_F(BranchUnit, ABranchWalksFromIssueThroughResolutionAndFinishToItsBiqRelease) {
  Milestones marks;
  inst* b = start_branch(20);
  hold_completion(b);
  run_cycles(2);
  EXPECT_EQ(map->biqs_used, 1);
  EXPECT_EQ(why(20, 1), 1);  // cycle 1, before the dispatch cycle
  EXPECT_EQ(seen[kSetTargets].calls, 0);
  run_cycles(1);
  EXPECT_EQ(seen[kSetTargets].cycle, kIssue);
  EXPECT_EQ(seen[kSetDepLoad].cycle, kIssue);
  EXPECT_EQ(map->br_unit_free_time[0].xtime, kIssue + 2);
  EXPECT_EQ(map->iop_issued[0][20].issue_time, kIssue);
  EXPECT_EQ(st->ISSUE[0][0].count, 1);
  run_cycles(2);  // I + 1, I + 2: execution
  EXPECT_EQ(map->br_slot[kTopBranch].iid, kHeld);
  EXPECT_EQ(map->br_issue_q_used, 0);
  EXPECT_EQ(ifu->BIQ[kBtag].resolved_t, kIssue + 2);
  EXPECT_EQ(b->my_BIQ.id, 20);
  EXPECT_EQ(b->state, 3);
  EXPECT_EQ(st->POWER_BIQ_READ, 1);
  run_cycles(1);  // I + 3: resolution
  EXPECT_EQ(seen[kLogDspIssue].cycle, kIssue + 3);
  EXPECT_EQ(map->cmpl[0].finished[0].ftime, kIssue + 3);
  EXPECT_EQ(st->FINISH[0][0].count, 1);
  EXPECT_EQ(ifu->BIQ[kBtag].br_confidence_t, 99);
  run_cycles(1);  // I + 4: the direction update starts
  EXPECT_EQ(seen[kDirectionUpdate].cycle, kIssue + 4);
  EXPECT_EQ(ifu->BIQ[kBtag].br_confidence_t, 0);  // marked two cycles after the BIQ was read
  run_cycles(static_cast<int>(kGctFinish - kIssue - 4));
  EXPECT_EQ(map->cmpl[0].finished[0].xtime, kGctFinish);
  EXPECT_EQ(map->cmpl[0].count[0].count, -1);
  // Three cycles after the finish the outcome ring has it, except with four or eight threads.
  EXPECT_EQ(ifu->last_branch_num, CORVANE_THREADS <= 2 ? 1 : 0);
  EXPECT_EQ(ifu->branch_outcome[0].correct, CORVANE_THREADS <= 2 ? 1 : 0);
  run_cycles(3);
  EXPECT_EQ(seen[kLogIssCmpl].calls, 0);  // waiting for its group
  complete_group();
  const std::int64_t c = last_cycle() + 1;
  run_cycles(1);
  EXPECT_EQ(seen[kLogIssCmpl].cycle, c);
  EXPECT_EQ(st->number_of_comp_brs[0].count, 1);
  EXPECT_EQ(st->POWER_CMPL[0][4].count, 1);
  EXPECT_EQ(st->BHT[0][3][1][3].count, 1);
  EXPECT_EQ(st->BHT[all()][3][1][3].count, 1);
  // y: the cycles from the dispatch cycle to the group-completion wait, less 2.
  EXPECT_EQ(st->BRTIME[0][3][1][3].count, kGctFinish + 1 - 2 - 2);
  EXPECT_EQ(st->BHTconf[1][0][3][1][3].count, 1);
  EXPECT_EQ(st->COMPLETE[0][0].count, 1);
  EXPECT_EQ(ifu->BIQ[kBtag].used, 1);
  run_cycles(2);
  EXPECT_EQ(ifu->BIQ[kBtag].used, 0);  // C + 2
  EXPECT_EQ(map->biqs_used, 0);
  EXPECT_EQ(bru->shared_biqs[1].count, 0);
  EXPECT_EQ(seen[kCompleteDependency].calls, 0);
  run_cycles(1);
  EXPECT_EQ(seen[kCompleteDependency].cycle, c + 3);
  using Mark = Milestones::Mark;
  EXPECT_THAT(marks.read(),
              testing::ElementsAre(Mark{20, 70}, Mark{20, 8}, Mark{20, 16}, Mark{20, 42}, Mark{20, 20}));
}

// A conditional branch whose local-table guess was right counts towards the
// global table's power-off: the hundredth in a row powers it off, a wrong
// local guess starts the count again. The four-thread build keeps no power
// state.
TEST_F(BranchUnit, TheHundredthRightLocalGuessInARowPowersTheGlobalTableOff) {
  struct Case {
    const char* name;
    std::int64_t count_before, off_before, lgt;
    std::int64_t count_after, off_after;
  } cases[] = {{"the 99th", 98, 0, 1, 99, 0}, {"the 100th", 99, 0, 1, 100, 1}, {"a wrong local guess", 99, 1, 0, 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    bru->cosk_ght_powered_off_count = k.count_before;
    bru->cosk_ght_powered_off = k.off_before;
    inst* b = start_branch(20);
    ifu->BIQ[kBtag].guess_info.lgt = k.lgt;
    hold_completion(b);
    run_cycles(static_cast<int>(kIssue + 5));
    EXPECT_EQ(bru->cosk_ght_powered_off_count, kFourThreads ? k.count_before : k.count_after);
    EXPECT_EQ(bru->cosk_ght_powered_off, kFourThreads ? k.off_before : k.off_after);
  }
}

// The confidence mark (started at resolution) and the outcome log (started at
// the finish) read the branch's BIQ tag and misprediction as they were when
// they started, each on its own cycle.
TEST_F(BranchUnit, TheConfidenceMarkAndTheOutcomeLogReadTheBranchAsItWasWhenTheyStarted) {
  constexpr std::int64_t kOtherBtag = kBtag + 1;
  inst* b = start_branch(20);
  hold_completion(b);
  ifu->BIQ[kOtherBtag] = ifu->BIQ[kBtag];
  run_cycles(static_cast<int>(kIssue + 3));  // through the resolution
  b->btag = kOtherBtag;
  run_cycles(1);  // I + 3: the finish
  b->branch_wrong = 1;
  EXPECT_EQ(ifu->BIQ[kBtag].br_confidence_t, 99);
  run_cycles(1);  // I + 4
  EXPECT_EQ(ifu->BIQ[kBtag].br_confidence_t, 0);
  EXPECT_EQ(ifu->BIQ[kOtherBtag].br_confidence_t, 99);
  run_cycles(1);  // I + 5
  EXPECT_EQ(ifu->last_branch_num, 0);
  run_cycles(1);  // I + 6: three cycles after the finish
  EXPECT_EQ(ifu->last_branch_num, CORVANE_THREADS <= 2 ? 1 : 0);
  EXPECT_EQ(ifu->branch_outcome[0].correct, CORVANE_THREADS <= 2 ? 1 : 0);
  EXPECT_EQ(ifu->last_branch_wrong_t, 0);
}

TEST_F(BranchUnit, ABusyUnitHoldsTheBranchWithItsWaitCountedAndABlockedCycleHoldsSideZero) {
  map->br_unit_free_time[0].xtime = 10;
  map->block_bru[0][8].xtime = 8;
  Milestones marks;
  start_branch(20);
  run_cycles(10);
  const auto seen_marks = marks.read();
  EXPECT_EQ(std::count(seen_marks.begin(), seen_marks.end(), Milestones::Mark{20, 44}), 6);
  // Busy while now + 2 < 10 (cycles 2 to 7), blocked in cycle 8.
  EXPECT_EQ(why(20, 3), 6);
  EXPECT_EQ(seen[kSetTargets].cycle, 9);
  EXPECT_EQ(st->br_ready_in_queue, 8);  // the first source test, cycles 2 to 9
}

TEST_F(BranchUnit, WhileItsThreadsBranchRejectIsUpTheBranchWaitsWithoutCountingOrTestingSources) {
  bru->reject[0].on = 1;
  bru->reject[0].id = 19;
  start_branch(20);
  run_cycles(5);
  EXPECT_EQ(st->br_ready_in_queue, 0);
  EXPECT_EQ(why(20, 3) + why(20, 7), 0);
  EXPECT_EQ(seen[kSetTargets].calls, 0);
  bru->reject[0] = {};
  run_cycles(1);
  EXPECT_EQ(seen[kSetTargets].cycle, 5);
}

TEST_F(BranchUnit, ASourceNotReadyAtIssueCountsItsWaitCode) {
  switches.sources_ready = false;
  switches.source_code = 4;  // a load
  start_branch(20);
  run_cycles(4);
  EXPECT_EQ(why(20, 11), 2);
  EXPECT_EQ(seen[kSetTargets].calls, 0);
}

// A branch into which a compare was folded reads the compare's general
// registers. Dispatch asked for a swap of one whose value was only in the
// SAR: once the mailbox answers, the waiting branch reads the entry named
// there, or after a killed swap keeps the SAR entry for the bypass; without
// it the recheck would reject the branch at every try.
TEST_F(BranchUnit, ASourceWaitingForItsSwapIsRepointedWhenTheMailboxAnswers) {
  if constexpr (kFourThreads) GTEST_SKIP() << "the four-thread core reads such a source where it is";
  struct Case {
    const char* what;
    std::int64_t id, reg, answer;
    bool repointed;
  };
  for (const Case& k : {Case{"swapped into entry 27", 20, 31, 27, true}, Case{"killed", 21, 30, 1001, false}}) {
    SCOPED_TRACE(k.what);
    switches.sources_ready = false;  // the branch keeps waiting
    inst* b = start_branch(k.id);
    b->reg_read_A = k.reg;
    expect_swap_answer(*b, k.id, k.reg, k.answer, k.repointed);
    raise(map->flush[0], k.id - 1);  // ends the branch
    run_cycles(1);
    map->flush[0] = {};
  }
}

// The second source test of a waiting cycle repeats the first (its counts
// added again) unless the one word it reads before writing moved, or a debug
// switch asks for the real test; four threads always test again.
struct RetestCase {
  const char* what;
  std::int64_t written_time_step, load_chain_debug;
  bool ready;
  int tests;  // in the first cycle past the dispatch cycle
};

class SourceRetest : public BranchUnit, public testing::WithParamInterface<RetestCase> {};

TEST_P(SourceRetest, TheSecondSourceTestOfACycleRepeatsTheFirstWhileItsInputsStayTheSame) {
  const RetestCase& k = GetParam();
  switches.sources_ready = k.ready;
  switches.written_time_step = k.written_time_step;
  st->load_chain_debug = k.load_chain_debug;
  inst* b = start_branch(20);
  run_cycles(kIssue);
  ASSERT_EQ(switches.source_tests, 0);
  run_cycles(1);
  EXPECT_EQ(switches.source_tests, kFourThreads ? 2 : k.tests);
  EXPECT_EQ(b->val1, 2) << "the FPR-read count of two tests";
  EXPECT_EQ(st->br_ready_in_queue, k.ready ? 1 : 0);
  EXPECT_EQ(seen[kSetTargets].calls, k.ready ? 1 : 0);
  EXPECT_EQ(why(20, 7), k.ready ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, SourceRetest,
                         testing::Values(RetestCase{"nothing moved, not ready", 0, 0, false, 1},
                                         RetestCase{"nothing moved, ready", 0, 0, true, 1},
                                         RetestCase{"the last written time moved", 1, 0, false, 2},
                                         RetestCase{"load-chain debugging", 0, 1, false, 2}));

struct RetryCase {
  const char* name;
  std::int64_t stage;  // 1 or 2
  bool reject;         // the thread's branch reject, else a failed recheck
};

TEST_F(BranchUnit, ARejectOrAFailedRecheckSendsTheBranchBackToIssueWithoutTakingItsCountsAgain) {
  st->reg_usage = 1;
  for (const RetryCase& k :
       {RetryCase{"stage 1 reject", 1, true}, RetryCase{"stage 2 reject", 2, true}, RetryCase{"recheck", 2, false}}) {
    SCOPED_TRACE(k.name);
    for (Seen& s : seen) s = {};
    map->biqs_used = 0;
    map->br_unit_free_time[0].xtime = 0;
    map->cmpl[0].stall_reason[20 % 16] = {};
    st->POWER_BRU[1][k.stage - 1].count = 0;
    const std::int64_t s0 = last_cycle() + 1;
    inst* b = start_branch(20);
    run_cycles(static_cast<int>(kIssue + k.stage));  // to the stage's cycle
    if (k.reject) {
      raise(bru->reject[0], 19);
    } else {
      switches.recheck_passes = false;
      switches.recheck_code = 2;
    }
    run_cycles(1);
    bru->reject[0] = {};
    switches.recheck_passes = true;
    EXPECT_EQ(seen[kUnsetTargets].cycle, s0 + kIssue + k.stage);
    EXPECT_EQ(st->POWER_BRU[1][k.stage - 1].count, 1);
    EXPECT_EQ(b->retry_issue, 1);
    EXPECT_EQ(b->retry_issue_type, k.reject ? 4 : 16);
    EXPECT_EQ(why(20, 9), k.reject ? 0 : 2);
    EXPECT_EQ(seen[kDelayWB].calls, k.reject ? 0 : 1);
    EXPECT_EQ(map->br_slot[kTopBranch].iid, 20);  // still holds its queue place
    run_cycles(1);
    EXPECT_EQ(seen[kSetTargets].calls, 2);  // issued again
    EXPECT_EQ(map->biqs_used, 1);
    raise(map->flush[0], 19);
    run_cycles(1);
    map->flush[0] = {};
    EXPECT_EQ(map->biqs_used, 0);
  }
}

// The dispatch cycle is two cycles after the start: only the one waiting
// cycle before it counts, marks and prints its wait, not the return to the
// issue wait after a reject.
TEST_F(BranchUnit, OnlyTheCycleBeforeTheDispatchCycleWaitsForIt) {
  st->issue_debug = -1;  // any level but 0 prints the wait
  st->scroll_begin2 = 0;
  st->scroll_end2 = 100;
  Milestones marks;
  start_branch(20);
  testing::internal::CaptureStderr();
  run_cycles(kIssue + 1);  // issue in I, stage 1 in I + 1 rejected
  raise(bru->reject[0], 19);
  run_cycles(1);
  bru->reject[0] = {};
  run_cycles(1);
  const std::string lines = testing::internal::GetCapturedStderr();
  ASSERT_EQ(seen[kSetTargets].calls, 2);
  EXPECT_EQ(why(20, 1), 1);
  const auto seen_marks = marks.read();
  EXPECT_EQ(std::count(seen_marks.begin(), seen_marks.end(), Milestones::Mark{20, 70}), 1);
  const std::string line = "LOOP cycle_dispatch IN AWAIT_BR - id 20 trace 0 cycle_dispatch 2 at ";
  const std::size_t first = lines.find(line);
  EXPECT_NE(first, std::string::npos) << lines;
  EXPECT_EQ(lines.find(line, first + 1), std::string::npos) << lines;
}

struct FlushCase {
  const char* name;
  std::int64_t at;  // cycle of the flush
  bool counted;     // seen in a stepped stage
};

TEST_F(BranchUnit, AFlushEndsTheBranchAndGivesBackItsCountsAndItsQueuePlaceOnce) {
  const std::int64_t late = kGctFinish + 2;
  const FlushCase cases[] = {{"at the start", 0, false},          {"before the dispatch cycle", 1, false},
                             {"stage 1", kIssue + 1, true},       {"stage 2", kIssue + 2, true},
                             {"resolution", kIssue + 3, true},    {"stage 4", kIssue + 4, true},
                             {"group-completion wait", late, false}};
  for (const FlushCase& k : cases) {
    SCOPED_TRACE(k.name);
    for (Seen& s : seen) s = {};
    std::fill(&st->POWER_BRU[2][0], &st->POWER_BRU[2][0] + 15, model::Count_tag{});
    map->br_unit_free_time[0].xtime = 0;
    const std::int64_t s0 = last_cycle() + 1;
    inst* b = start_branch(20);
    b->br_type = 4;  // counted among the link and count branches
    b->branch_and_link = 1;
    hold_completion(b);
    run_cycles(static_cast<int>(k.at));
    raise(map->flush[0], 19);
    run_cycles(1);
    map->flush[0] = {};
    EXPECT_EQ(seen[kClearAndDie].cycle, s0 + k.at);
    EXPECT_EQ(map->biqs_used, 0);
    EXPECT_EQ(map->number_br_link_ctr, 0);
    EXPECT_EQ(map->number_br_and_link, 0);
    EXPECT_EQ(map->br_issue_q_used, 0);
    EXPECT_EQ(map->br_slot[kTopBranch].iid, kHeld);
    std::int64_t counted = 0;
    for (const auto& n : st->POWER_BRU[2]) counted += n.count;
    EXPECT_EQ(counted, k.counted ? 1 : 0);
  }
}

TEST_F(BranchUnit, AMispredictedBranchThatRaisedItsThreadsFlushWithdrawsItAtResolution) {
  inst* b = start_branch(20);
  ifu->BIQ[kBtag].guess_taken = 0;
  ifu->BIQ[kBtag].target_addr = 0x1004;
  run_cycles(static_cast<int>(kIssue + 3));
  EXPECT_EQ(seen[kFlushAndCorrect].cycle, kIssue + 2);
  EXPECT_EQ(b->branch_wrong, 1);
  raise(map->flush[0], 20);  // the flush the branch raised
  run_cycles(1);
  EXPECT_EQ(map->flush[0].on, 0);
  EXPECT_EQ(map->flush[0].id, 0);
  EXPECT_EQ(b->cmpl_r, 501);
  EXPECT_EQ(map->cmpl[0].finished[0].pmu_r, 501);
  EXPECT_EQ(b->state, 0);
  EXPECT_EQ(st->decoder[0].bru_redirect_time, kIssue + 2);
}

TEST_F(BranchUnit, AConvertedBranchStartsNoDirectionUpdateAndCountsOnlyItsCompletion) {
  Milestones marks;
  inst* b = start_branch(20);
  b->bcp8 = 10;
  b->br_type = 0;
  run_cycles(static_cast<int>(kGctFinish) + 2);
  EXPECT_EQ(ifu->BIQ[kBtag].resolved_t, 0);  // no BIQ copy, no release agent
  EXPECT_EQ(b->branch_wrong, 0);
  EXPECT_EQ(seen[kDirectionUpdate].calls, 0);
  EXPECT_EQ(seen[kBcp8Confid].calls, kFourThreads ? 0 : 1);
  EXPECT_EQ(st->number_of_comp_brs[0].count, 1);
  EXPECT_EQ(st->POWER_CMPL[0][4].count, 1);
  std::int64_t outcomes = 0;
  for (const auto& kind : st->BHT[0])
    for (const auto& taken : kind)
      for (const auto& n : taken) outcomes += n.count;
  EXPECT_EQ(outcomes, 0);
  EXPECT_EQ(st->BHTconf[1][0][0][1][0].count, 0);
  const auto seen_marks = marks.read();
  EXPECT_EQ(std::count(seen_marks.begin(), seen_marks.end(), Milestones::Mark{20, 708}), 1);
  // It leaves three cycles after its group completed, its BIQ entry untouched.
  const std::int64_t c = kGctFinish + 1;
  EXPECT_EQ(map->biqs_used, 1);
  run_cycles(static_cast<int>(c + 3 - last_cycle()));
  EXPECT_EQ(seen[kCompleteDependency].cycle, c + 3);
  EXPECT_EQ(map->biqs_used, 0);
  EXPECT_EQ(ifu->BIQ[kBtag].used, 1);
  EXPECT_EQ(bru->shared_biqs[4].count, 1);
}

TEST_F(BranchUnit, CompletionStatisticsFollowThePredictionClassAndTheBiqConfidence) {
  struct Case {
    std::int64_t priori, hedge, confidence;
    // BHT kind row, BHTconf classes counted ([2] with state 0 for hedge 2).
    std::int64_t kind_row;
    bool conf0, conf1, conf2, conf3;
  };
  const Case cases[] = {
      {0, 0, 1, 3, false, true, false, false},  {1, 0, 3, 0, false, false, false, true},
      {2, 0, 2, 1, false, false, false, false}, {0, 3, 0, 0, true, false, true, false},  // hedged: class 1
      {4, 0, 0, -1, true, false, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "priori " << k.priori << " hedge " << k.hedge);
    std::memset(st->BHT, 0, sizeof st->BHT);
    std::memset(st->BHTconf, 0, sizeof st->BHTconf);
    map->br_unit_free_time[0].xtime = 0;
    inst* b = start_branch(20);
    b->priori = k.priori;
    b->br_hedge = k.hedge;
    ifu->BIQ[kBtag].br_confidence = k.confidence;
    run_cycles(static_cast<int>(kGctFinish) + 5);
    for (std::int64_t row = 0; row < 4; ++row)
      EXPECT_EQ(st->BHT[0][row][1][3].count, row == k.kind_row ? 1 : 0) << row;
    EXPECT_EQ(st->BHTconf[0][0][3][1][3].count, k.conf0 ? 1 : 0);
    EXPECT_EQ(st->BHTconf[1][0][3][1][3].count, k.conf1 ? 1 : 0);
    EXPECT_EQ(st->BHTconf[2][0][3][1][3].count, k.conf2 ? 1 : 0);
    EXPECT_EQ(st->BHTconf[3][0][3][1][3].count, k.conf3 ? 1 : 0);
  }
}

TEST_F(BranchUnit, ALoopBranchCountsItsFormAndABiqCopyOfAnotherBranchStopsTheRun) {
  inst* b = start_branch(20);
  b->image = 1 << 25;  // bdnz
  b->target_addr = 0x800;
  b->priori = 3;
  ifu->BIQ[kBtag].target_addr = 0x800;
  run_cycles(static_cast<int>(kGctFinish) + 5);
  EXPECT_EQ(st->decode_loops[30][1].count, 1);
  EXPECT_EQ(st->decode_loops[31][1].count, 1);  // backward
  EXPECT_EQ(st->decode_loops[32][1].count, 1);
  inst* other = start_branch(21);
  ifu->BIQ[kBtag].id = 22;
  (void)other;
  EXPECT_EXIT(run_cycles(static_cast<int>(kGctFinish) + 2), ExitedWithCode(1), HasSubstr(" id 21 tr 0 BIQ? 22 t "));
}

TEST_F(BranchUnit, AnOperationOfADrainingPartitionCountsDownItsDrainAndStopsAtZero) {
  inst* b = start_branch(20);
  b->lpar_id = 100;
  b->part_id = 2;
  map->partition_switch_time[2].drain = 1;
  run_cycles(static_cast<int>(kGctFinish) + 2);
  EXPECT_EQ(map->partition_switch_time[2].drain, 0);
  start_branch(21)->lpar_id = 100;
  EXPECT_EXIT(run_cycles(static_cast<int>(kGctFinish) + 2), ExitedWithCode(1),
              HasSubstr(" drain 0 : id 21 tr 0 part_id 0 lpar_id 100 time "));
}

TEST_F(BranchUnit, ValuesOutsideTheirCasesAreRuntimeErrors) {
  struct Case {
    const char* name;
    void (*spoil)(inst&, model::My_BIQ_tag&);
  };
  const Case cases[] = {
      {"side", [](inst& b, model::My_BIQ_tag&) { b.myside = 2; }},
      {"a-priori class", [](inst& b, model::My_BIQ_tag&) { b.priori = 5; }},
      {"confidence", [](inst&, model::My_BIQ_tag& e) { e.br_confidence = 4; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    inst* b = start_branch(20);
    k.spoil(*b, ifu->BIQ[kBtag]);
    EXPECT_EXIT(run_to_stop(static_cast<int>(kGctFinish) + 2), ExitedWithCode(1),
                HasSubstr("(RUNTIME_CODE_ERROR) code 15 at line"));
    raise(map->flush[0], 19);
    run_cycles(1);
    map->flush[0] = {};
  }
  // A waiting cycle's failure stops the branch there: a source wait code
  // without a stall reason.
  switches.sources_ready = false;
  switches.source_code = 1000;
  start_branch(20);
  EXPECT_EXIT(run_to_stop(static_cast<int>(kGctFinish) + 2), ExitedWithCode(1),
              HasSubstr("(RUNTIME_CODE_ERROR) code 15 at line"));
}

TEST_F(BranchUnit, WithFourThreadsATakenCountRegisterBranchUpdatesTheCountCacheInItsOwnAgent) {
  st->perfect_count_cache = 1;
  inst* b = start_branch(20);
  b->br_type = 6;
  b->update_cnt_cache = 1;
  run_cycles(static_cast<int>(kIssue) + 4);
  EXPECT_EQ(st->POWER_CNT_CAH_WRITE, 1);
  EXPECT_EQ(seen[kCntCacheUpdate].calls, kFourThreads ? 1 : 0);
  EXPECT_EQ(seen[kCntCacheSequence].calls, 0);  // perfect count cache
  st->perfect_count_cache = 0;
  map->br_unit_free_time[0].xtime = 0;
  inst* second = start_branch(21);
  second->br_type = 6;
  second->update_cnt_cache = 1;
  run_cycles(static_cast<int>(kIssue) + 4);
  EXPECT_EQ(seen[kCntCacheSequence].calls, kFourThreads ? 0 : 1);
}

}  // namespace
}  // namespace brcr_test
