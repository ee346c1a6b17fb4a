// The fetch-time prediction of hand-built groups: the cut at the first taken
// branch and its redirect, the history step of a group, the direction choice
// by the prediction mode, the perfect direction switch, the redirect forced by
// the queue limits and the stop marker.
#include <gmock/gmock.h>

#include "kernel/parms/run_parameters.hpp"
#include "model/front/branch/direction_tables.hpp"
#include "model/front/branch/pattern_entries.hpp"
#include "tests/model/front/branch/branch_fixture.hpp"

namespace branch_test {
namespace {

using testing::ExitedWithCode;

class FetchPrediction : public BranchTest {
 protected:
  void inspect() { sub_call(m::ifetch_unit::btcalc_inspect_ctrl, ifu, record<model::ctrl>()); }
  void read_branch(int slot) {
    ifu->br_decode_ptr = slot;
    sub_call(m::ifetch_unit::read_BHT_ctrl, ifu, record<model::ctrl>());
  }
};

struct TakenCase {
  const char* what;
  std::int64_t type, links;
};

void PrintTo(const TakenCase& k, std::ostream* os) { *os << k.what; }

class FirstTaken : public FetchPrediction, public testing::WithParamInterface<TakenCase> {};

TEST_P(FirstTaken, CutsTheGroupWithTheTracesTarget) {
  const TakenCase& k = GetParam();
  Decode_buf_save0_tag& g = group(0, 0x1000, 0);
  g.quartets_used = 2;
  branch(g, 1, 3, 0);
  branch(g, 2, k.type, 1, 0x8800).branch_and_link = k.links;
  branch(g, 5, 2, 1, 0x9900);
  inspect();
  EXPECT_EQ(ifu->pending_BHT_redirect, 2);  // the tag the branch will get
  EXPECT_EQ(g.bht_redirected, 1);
  EXPECT_EQ(g.bht_br_decode_ptr, 2);
  EXPECT_EQ(g.bht_resolve_taken, 1);
  EXPECT_EQ(g.bht_resolve_addr, 0x8800);
  EXPECT_EQ(g.bht_type, k.type);
  EXPECT_EQ(g.br_addr, 0x1008);
  EXPECT_EQ(g.inst[2].bht_redirect, 1);
  EXPECT_EQ(g.quartets_used, 1);
  EXPECT_EQ(g.inst[5].guess_info.guess_taken, 0);  // not predicted
  EXPECT_EQ(ifu->number_brs, 2);
}

INSTANTIATE_TEST_SUITE_P(Branches, FirstTaken,
                         testing::Values(TakenCase{"call", 2, 1}, TakenCase{"return", 4, 0},
                                         TakenCase{"count register", 6, 0}, TakenCase{"conditional", 3, 0}));

// The four-thread build defers nothing: every group shifts its bit in at
// once and counts the group in global_pattern.
constexpr bool kFourThreads = CORVANE_THREADS == 4;

TEST_F(FetchPrediction, AGroupWithoutATakenGuessDefersItsZeroUntilALineEnds) {
  for (std::int64_t fetch : {0x1000, 0x1060}) {
    const std::int64_t t = static_cast<std::int64_t>(now());  // the cycle of the inspection
    group(0, fetch, 0);
    ifu->ghist[t % 4].pat = ifu->ghist[(t + 1) % 4].pat = 0b101;  // the stage's copy of this cycle's history
    ifu->pad_ghv_cosk = 2;
    ifu->pad_ghv_cosk_val = 0;
    ifu->ghist_flag = 2;
    const std::int64_t groups = ifu->global_pattern;
    inspect();
    const bool line_end = fetch == 0x1060;
    SCOPED_TRACE(line_end);
    if (kFourThreads) {
      EXPECT_EQ(ifu->pad_ghv_cosk, 2);
      EXPECT_EQ(ifu->ghist[(t + 1) % 4].pat, 0b1010);
      EXPECT_EQ(ifu->global_pattern, groups + 1);
    } else {
      EXPECT_EQ(ifu->pad_ghv_cosk, line_end ? 0 : 3);
      EXPECT_EQ(ifu->ghist[(t + 1) % 4].pat, line_end ? 0b101000 : 0b101);
    }
  }
}

TEST_F(FetchPrediction, ATakenGuessAppendsAOneAfterTheDeferredZeros) {
  const std::int64_t t = static_cast<std::int64_t>(now());
  Decode_buf_save0_tag& g = group(0, 0x1000, 0);
  g.quartets_used = 1;
  branch(g, 3, 2, 1);
  ifu->ghist[t % 4].pat = ifu->ghist[(t + 1) % 4].pat = 0b11;
  ifu->pad_ghv_cosk = 2;
  inspect();
  EXPECT_EQ(ifu->ghist[(t + 1) % 4].pat, kFourThreads ? 0b111 : 0b11001);
  EXPECT_EQ(ifu->big_ghv[0].pat & 1, kFourThreads ? 0 : 1);
}

TEST_F(FetchPrediction, EveryInstructionKeepsTheHistoryOfTheFirstBranchInThePattern) {
  // Entries 5 and 9 of the thread are in the pattern: entry 5's history goes
  // with every instruction inspected, a branch read between them too; without
  // an entry in the pattern the instructions keep what they had.
  for (const bool in_pattern : {true, false}) {
    SCOPED_TRACE(in_pattern);
    Decode_buf_save0_tag& g = group(0, 0x1000, 0);
    g.quartets_used = 2;
    branch(g, 2, 3, 0);
    for (model::Inst_tag& in : g.inst) in.guess_info.prev_tgt = in.guess_info.prev_ghv = 7;
    for (int n = 0; n < 16; ++n) bru->bcctr[0][n].in_pattern = in_pattern && (n == 5 || n == 9) ? 1 : 0;
    model::branch::PatternEntries::wrote(0);  // written by hand after a look
    bru->bcctr_cntl[0].imfo[5].prev_tgt = 0x4440;
    bru->bcctr_cntl[0].imfo[5].prev_ghv = 0x33;
    bru->bcctr_cntl[0].imfo[9].prev_tgt = 0x5550;
    inspect();
    ASSERT_EQ(ifu->end_slot, 8);
    for (int p = 0; p < 8; ++p) {
      EXPECT_EQ(g.inst[p].guess_info.prev_tgt, in_pattern ? 0x4440 : 7) << p;
      EXPECT_EQ(g.inst[p].guess_info.prev_ghv, in_pattern ? 0x33 : 7) << p;
    }
  }
}

TEST_F(FetchPrediction, TheNextGroupFollowsTheTrainingsChoiceOfThePatternBranch) {
  // Entry 5 is in the pattern at the first look; the training then makes
  // entry 9 the pattern branch, and the next group keeps entry 9's history.
  bru->bcctr[0][5].in_pattern = 1;
  bru->bcctr_cntl[0].imfo[5].prev_tgt = 0x4440;
  auto* b = record<model::inst>();
  b->trace = 0;
  b->y = 9;
  for (const std::int64_t expected : {0x4440, 0x5550}) {
    SCOPED_TRACE(expected);
    Decode_buf_save0_tag& g = group(0, 0x1000, 0);
    g.quartets_used = 2;
    inspect();
    EXPECT_EQ(g.inst[0].guess_info.prev_tgt, expected);
    sub_call(m::br_unit::reset_pattern_br_inst, bru, b);
    bru->bcctr_cntl[0].imfo[9].prev_tgt = 0x5550;
  }
  EXPECT_EQ(bru->bcctr[0][5].in_pattern, 0);
}

TEST_F(FetchPrediction, ATakenGuessInSlotThreeEndsTheScanThere) {
  run_cycles(5);
  Decode_buf_save0_tag& g = group(0, 0x1000, 0);
  g.quartets_used = 1;
  branch(g, 3, 2, 1);
  branch(g, 6, 3, 1);
  ifu->ghist[5 % 4].pat = 0x55;
  inspect();
  for (int p = 0; p < 8; ++p) {
    const bool inspected = p <= 3;
    EXPECT_EQ(g.inst[p].flush_info.gclock, inspected ? 5 : 0) << p;
    EXPECT_EQ(g.inst[p].flush_info.ghist[1].pat, inspected ? 0x55 : 0) << p;
  }
  EXPECT_EQ(g.inst[6].guess_info.guess_taken, 0);
  EXPECT_EQ(g.bht_br_decode_ptr, 3);
}

struct ModeCase {
  std::int64_t mode, guess, chooser;
};

TEST_F(FetchPrediction, TheModeChoosesTheTableWhileAllThreeAreRead) {
  st->perfect_BHT = 0;
  Decode_buf_save0_tag& g = group(0, 0x1000, 0);
  Inst_tag& br = branch(g, 0, 3, 1);
  const model::branch::DirectionIndices ix = model::branch::direction_indices(br.iaddr, 0);
  bru->BHT[ix.b].ctr = 0;
  bru->GHT[ix.g].ctr = 3;
  bru->ARB[ix.a].arb = 3;
  const std::int64_t all = kernel::run_parameters.number_of_traces;
  for (const ModeCase& k : {ModeCase{0, 0, 0}, ModeCase{1, 1, 1}, ModeCase{2, 1, 1}}) {
    st->branch_prediction_resources_dyn = k.mode;
    read_branch(0);
    SCOPED_TRACE(k.mode);
    EXPECT_EQ(br.guess_info.guess_taken, k.guess);
    EXPECT_EQ(br.guess_info.lgt, 0);
    EXPECT_EQ(br.guess_info.ght_bits, 3);
    EXPECT_EQ(br.guess_info.arb_bits, 3);
    EXPECT_EQ(br.br_confidence, 1);  // a saturated global guess the selector backs
    // Local and global disagree: slot 1 - 0 when wrong, 2 + 0 when right.
    const int slot = k.guess == 1 ? 2 : 1;
    for (std::int64_t row : {std::int64_t{0}, all})
      EXPECT_EQ(st->GL_LC[row][k.chooser][1][slot].count, k.mode == 2 ? 2 : 1) << row;
  }
}

TEST_F(FetchPrediction, ThePerfectDirectionFollowsTheTraceAndCountsNoGuess) {
  Decode_buf_save0_tag& g = group(0, 0x1000, 0);
  for (std::int64_t taken : {0, 1}) {
    Inst_tag& br = branch(g, taken, 3, taken);
    const model::branch::DirectionIndices ix = model::branch::direction_indices(br.iaddr, 0);
    bru->BHT[ix.b].ctr = taken ? 2 : 3;
    read_branch(taken);
    EXPECT_EQ(br.guess_info.guess_taken, taken);
  }
  EXPECT_EQ(st->PROB[0].count, 2);
  std::int64_t guesses = 0;
  for (const auto& a : st->GL_LC)
    for (const auto& b : a)
      for (const auto& c : b)
        for (const auto& d : c) guesses += d.count;
  EXPECT_EQ(guesses, 0);
}

TEST_F(FetchPrediction, TheQueueLimitsForceARedirectAfterTheLastSlot) {
  struct {
    std::int64_t link_ctr, and_link, links, type;
  } cases[] = {{36, 0, 0, 5}, {0, 36, 1, 3}, {35, 0, 0, 5}};
  for (const auto& k : cases) {
    Decode_buf_save0_tag& g = group(0, 0x1000, 0);
    branch(g, 1, k.type, 0).branch_and_link = k.links;
    ifu->number_br_link_ctr = k.link_ctr;
    ifu->number_br_and_link = k.and_link;
    ifu->pending_BHT_redirect = 0;
    inspect();
    EXPECT_EQ(ifu->pending_BHT_redirect, 1);
    EXPECT_EQ(g.bht_redirected, 2);
    EXPECT_EQ(g.bht_resolve_taken, 1);
    EXPECT_EQ(g.bht_br_decode_ptr, 7);
    EXPECT_EQ(g.bht_resolve_addr, g.inst[7].iaddr + 4);
    EXPECT_EQ(g.bht_type, 1);
  }
}

TEST_F(FetchPrediction, TheStopMarkerEndsTheRun) {
  Decode_buf_save0_tag& g = group(0, 0x1000, 0);
  branch(g, 2, 999, 0);
  EXPECT_EXIT(inspect(), ExitedWithCode(1), "^ saw br 999 id 102 FATAL");
}

TEST_F(FetchPrediction, TheHedgeFetchSaveIsARuntimeError) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        sub_call(m::ifetch_unit::hedge_fetch_save_ctrl, ifu, record<model::ctrl>());
      },
      ExitedWithCode(1), "\\(RUNTIME_CODE_ERROR\\) code 15 at line 157368\n");
}

}  // namespace
}  // namespace branch_test
