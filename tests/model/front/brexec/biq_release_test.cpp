// The BIQ release of a completed branch (its entry, the confidence-class
// counts, the register work and the link/count counters, each on its cycle),
// the confidence mark after resolution, and the outcome rings.
#include <gmock/gmock.h>

#include "tests/model/front/branch/biq_busy_check.hpp"
#include "tests/model/mapper/brcr_queue/brcr_fixture.hpp"

namespace brcr_test {
namespace {

using testing::ExitedWithCode;
using testing::HasSubstr;

// The four-thread build makes neither the false-castout nor the AMC call on release, so the tests
// expect zero calls there and one otherwise.
constexpr bool kFourThreads = CORVANE_THREADS == 4;
constexpr std::int64_t kBtag = 7;

class BiqRelease : public BrcrTest {
 protected:
  // A completed branch-and-link through the count register whose BIQ entry
  // has the confidence class; its release starts in the next cycle (C).
  inst* release(std::int64_t confidence, std::int64_t bcp8 = 0) {
    model::My_BIQ_tag& e = ifu->BIQ[kBtag];
    // Goes through the helper instead of writing e.used, because the first test also checks that
    // the used mask agrees with the entries.
    model::branch::set_biq_used(*ifu, kBtag, 1);
    e.br_confidence = confidence;
    // Each count starts at 1, so a release that takes its share exactly once leaves 0. Slot 4
    // drops along with the slot of the branch's own class.
    bru->shared_biqs[confidence].count = 1;
    bru->shared_biqs[4].count = 1;
    map->biqs_used = 1;
    ifu->number_br_link_ctr = map->number_br_link_ctr = 1;
    ifu->number_br_and_link = map->number_br_and_link = 1;
    inst* b = start<inst>(m::ifetch_unit::drop_BIQ_inst, ifu);
    b->id = 20;
    b->btag = kBtag;
    b->br_type = 7;
    b->branch_and_link = 1;
    b->bcp8 = bcp8;
    return b;
  }
};

TEST_F(BiqRelease, TheEntryIsFreeTwoCyclesAfterCompletionAndTheRestFollowsACycleLater) {
  // The agent first runs in cycle 0, which is C, so run_cycles(1) covers C itself and three cycles
  // in all reach C + 2.
  release(2);
  run_cycles(1);
  EXPECT_EQ(seen[kFalseCastout].calls, kFourThreads ? 0 : 1);
  run_cycles(1);
  EXPECT_EQ(ifu->BIQ[kBtag].used, 1);
  run_cycles(1);  // C + 2
  EXPECT_EQ(ifu->BIQ[kBtag].used, 0);
  EXPECT_TRUE(model::branch::biq_mask_agrees(*ifu));
  EXPECT_EQ(bru->shared_biqs[2].count, 0);
  EXPECT_EQ(bru->shared_biqs[4].count, 0);
  EXPECT_EQ(map->biqs_used, 0);
  EXPECT_EQ(st->biq_mn[0].last_cmpl_branch_id, 20);
  // Still held at C + 2: the link and count counters fall together with the register work at C +
  // 3.
  EXPECT_EQ(ifu->number_br_link_ctr, 1);
  EXPECT_EQ(seen[kCompleteDependency].calls, 0);
  run_cycles(1);  // C + 3
  EXPECT_EQ(seen[kCompleteDependency].cycle, 3);
  EXPECT_EQ(seen[kUpdateAmc].calls, kFourThreads ? 0 : 1);
  for (const auto* u : {&ifu->number_br_link_ctr, &ifu->number_br_and_link, &map->number_br_link_ctr,
                        &map->number_br_and_link})
    EXPECT_EQ(*u, 0);
}

TEST_F(BiqRelease, AConvertedBranchLeavesThreeCyclesLaterWithItsEntryAndCountersUntouched) {
  // A nonzero bcp8 marks the branch as converted. It gives back its share of biqs_used at C + 3,
  // not C + 2, and leaves the rest as release() set it.
  release(1, 10);
  run_cycles(3);
  EXPECT_EQ(map->biqs_used, 1);
  run_cycles(1);
  EXPECT_EQ(seen[kCompleteDependency].cycle, 3);
  EXPECT_EQ(map->biqs_used, 0);
  EXPECT_EQ(ifu->BIQ[kBtag].used, 1);
  EXPECT_EQ(bru->shared_biqs[1].count, 1);
  EXPECT_EQ(ifu->number_br_link_ctr, 1);
  EXPECT_EQ(map->number_br_and_link, 1);
}

TEST_F(BiqRelease, AnEntryOutsideTheConfidenceClassesStopsTheRun) {
  release(1);
  // Spoiled after release() so that the counts stay set up for class 1. The bad class is reported
  // in cycle 2, when the entry would be freed.
  ifu->BIQ[kBtag].br_confidence = 4;
  EXPECT_EXIT(run_cycles(3), ExitedWithCode(1), HasSubstr(" id 20 tr 0 brconf 4 ? t 2.000000 "));
}

struct MarkCase {
  // flushed_at counts cycles from the agent's start.
  std::int64_t confidence, counter, flushed_at;  // -1: not flushed
  std::int64_t counter_after;
  bool marked;
};

TEST_F(BiqRelease, TheConfidenceMarkFallsTwoCyclesAfterResolutionUnlessTheBranchIsFlushed) {
  // Class 0 takes one off the counter but not below zero (1 to 0, 0 stays 0), and class 1 leaves
  // it alone. A flush in cycle 1 or 2 keeps both the mark and the counter.
  const MarkCase cases[] = {
      {0, 1, -1, 0, true}, {0, 0, -1, 0, true}, {1, 1, -1, 1, true}, {0, 1, 1, 1, false}, {0, 1, 2, 1, false}};
  for (const MarkCase& k : cases) {
    SCOPED_TRACE(testing::Message() << k.confidence << " " << k.counter << " " << k.flushed_at);
    model::My_BIQ_tag& e = ifu->BIQ[kBtag];
    e.br_confidence = k.confidence;
    e.br_confidence_t = 50;
    ifu->br_confidence_counter = k.counter;
    inst* b = start<inst>(m::ifetch_unit::mark_BIQ_done_inst, ifu);
    b->id = 20;
    b->btag = kBtag;
    for (std::int64_t i = 0; i < 3; ++i) {
      // Id 19 is older than branch 20, so the flush covers it. Raised before cycle 2 runs, it
      // still beats the mark due in that cycle.
      if (i == k.flushed_at) raise(map->flush[0], 19);
      run_cycles(1);
      if (i < 2) EXPECT_EQ(e.br_confidence_t, 50);
    }
    // Left up, the flush would also end the next case's branch, which has the same id.
    map->flush[0] = {};
    EXPECT_EQ(e.br_confidence_t, k.marked ? 0 : 50);
    EXPECT_EQ(ifu->br_confidence_counter, k.counter_after);
  }
}

TEST_F(BiqRelease, TheOutcomeRingsWrapAtTheThirtyThirdBranch) {
  // Branches 0 and 32 are wrong and share entry 0 of the 32-entry ring; the next position is then
  // 33 - 32 = 1.
  for (int n = 0; n < 33; ++n) {
    inst* b = start<inst>(m::ifetch_unit::log_branch_outcome_inst, ifu);
    b->branch_wrong = n == 0 || n == 32 ? 1 : 0;
  }
  run_cycles(3);
  EXPECT_EQ(ifu->last_branch_num, 0);
  run_cycles(1);  // all log in cycle 3
  EXPECT_EQ(ifu->last_branch_num, 1);
  EXPECT_EQ(ifu->last_branch_num_recent, 1);
  EXPECT_EQ(ifu->branch_outcome[0].correct, 0);  // the 33rd
  EXPECT_EQ(ifu->branch_outcome[1].correct, 1);
  EXPECT_EQ(ifu->branch_outcome_recent[0].correct, 0);
  EXPECT_EQ(ifu->last_branch_wrong_t, 3);
}

}  // namespace
}  // namespace brcr_test
