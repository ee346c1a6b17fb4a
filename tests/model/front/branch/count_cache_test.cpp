// The count cache at the stage step (both tables with their selector; four
// threads: the history-hashed table alone), its target ring, and the
// judgement of the tables for an executed branch.
#include <gmock/gmock.h>

#include "support/threads/model_functions.hpp"
#include "tests/model/front/branch/branch_fixture.hpp"

namespace branch_test {
namespace {

constexpr bool kFourThreads = CORVANE_THREADS == 4;
constexpr std::int64_t kFetch = 0x1000;

class CountCache : public BranchTest {
 protected:
  void SetUp() override {
    BranchTest::SetUp();
    st->perfect_count_cache = 0;
    l1 = instance<model::L1Icache>("L1I");
  }

  // A branch to the count register in slot 0, guessed as given; returns the
  // answer of the prediction.
  std::int64_t predict(std::int64_t type, std::int64_t guess) {
    Decode_buf_save0_tag& g = group(0, kFetch, 0);
    Inst_tag& in = branch(g, 0, type, 1, 0x4460);
    in.ifar_xaddr = kFetch;
    in.update_cnt_cache = 1;
    in.guess_info.guess_taken = guess;
    ifu->br_decode_ptr = 0;
    ifu->temp_btag = 5;
    return sub_call(m::ifetch_unit::check_branch_to_cnt_ctrl, ifu, record<model::ctrl>());
  }
  Inst_tag& predicted() { return ifu->decode_buf[0].inst[0]; }

  // With an all-zero history both tables are read at the index of the fetch
  // address (four threads: of the branch's own address, here the same).
  model::Cnt_cache_tag& hashed() { return l1->cnt_cache[(kFetch >> 5) % std::size(l1->cnt_cache)][0]; }
  model::Cnt_cache_tag& addressed() { return l1->cnt_cache2[(kFetch >> 5) % std::size(l1->cnt_cache2)][0]; }

  model::L1Icache* l1 = nullptr;
};

TEST_F(CountCache, ANotTakenGuessRecordsItsTablesButDoesNotRedirect) {
  hashed().target = 0x1110;
  if (!kFourThreads) addressed().target = 0x2220;
  EXPECT_EQ(predict(7, 0), 0);
  EXPECT_EQ(ifu->pending_BHT_redirect, 0);
  EXPECT_EQ(predicted().guess_info.target_addr1, 0x1110);
  EXPECT_EQ(predicted().guess_info.target_addr2, kFourThreads ? 0 : 0x2220);
  EXPECT_EQ(predicted().guess_info.target_addr, 0x1110);
  EXPECT_EQ(predicted().update_cnt_cache, kFourThreads ? 1 : 3);
}

TEST_F(CountCache, TheSelectorChoosesTheAddressedTableAboveOne) {
  if (kFourThreads) GTEST_SKIP() << "one table";
  hashed().target = 0x1110;
  addressed().target = 0x4460;
  l1->cnt_cache_arb[(kFetch >> 5) & 0xff].select = 2;
  EXPECT_EQ(predict(6, 1), 1);
  EXPECT_EQ(predicted().update_cnt_cache, 4);
  EXPECT_EQ(predicted().guess_info.target_addr, 0x4460);
  EXPECT_EQ(predicted().guess_info.cnt_imfo & 0x1f, 2);
  EXPECT_EQ(ifu->pending_BHT_redirect, 5);
  EXPECT_EQ(st->CNT_CACHE2[5].count, 1);  // the chosen table right, the other wrong
  EXPECT_EQ(st->CNT_CACHE[4].count, 1);
}

// Two tables read for a prediction still count one hit: the hits are a share
// of the predictions.
TEST_F(CountCache, APredictionCountsOneHitWhateverTablesItReads) {
  predict(6, 1);
  EXPECT_EQ(st->CNT_CACHE[0].count, 1);
  EXPECT_EQ(st->CNT_CACHE[2].count, 1);
  EXPECT_EQ(st->CNT_CACHE[4].count, 0);
  EXPECT_EQ(st->POWER_CNT_CAH_READ, 1);
}

TEST_F(CountCache, TheFirstTakenBranchOfAnEmptyRingGoesIntoEntryZero) {
  predict(6, 1);
  EXPECT_EQ(ifu->br_cnt_targ[0].iid, 100);
  EXPECT_EQ(ifu->br_cnt_targ[0].addr_cnt, 0x4460 & 0x1e0);
  EXPECT_EQ(ifu->br_cnt_targ[1].iid, 0);
}

TEST_F(CountCache, ThePerfectCacheGivesTheTracesTarget) {
  st->perfect_count_cache = 1;
  EXPECT_EQ(predict(7, 0), 1);
  EXPECT_EQ(predicted().guess_info.target_addr, 0x4460);
  EXPECT_EQ(predicted().guess_info.guess_taken, 1);
  EXPECT_EQ(ifu->pending_BHT_redirect, 5);
  EXPECT_EQ(st->CNT_CACHE[5].count, 1);
}

std::int64_t fold4(std::int64_t v) { return get_folded_tag(static_cast<int>(v), 4, 32); }

struct OutcomeCase {
  std::int64_t code, target1, target2, spr_usage;
  std::int64_t hashed_wrong, addressed_wrong;
};

void PrintTo(const OutcomeCase& k, std::ostream* os) {
  *os << "code " << k.code << std::hex << " targets " << k.target1 << " " << k.target2;
}

class Outcome : public CountCache, public testing::WithParamInterface<OutcomeCase> {};

// The branch's target is 0x1230; 0x2130 has the same 4-bit fold.
TEST_P(Outcome, TheChosenTableIsJudgedOnTheTargetTheOtherOnItsFold) {
  if (kFourThreads) GTEST_SKIP() << "four threads judge both on the target";
  ASSERT_EQ(fold4(0x1230), fold4(0x2130));
  const OutcomeCase& k = GetParam();
  auto* b = record<model::inst>();
  b->target_addr = 0x1230;
  b->update_cnt_cache = k.code;
  b->spr_usage = k.spr_usage;
  b->guess_info.target_addr1 = k.target1;
  b->guess_info.target_addr2 = k.target2;
  b->guess_info.target_addrp = 0x1230;
  EXPECT_EQ(sub_call(m::ifetch_unit::cnt_cache_outcome_inst, ifu, b), 1);
  EXPECT_EQ(bru->cnt_cache_wrong, k.hashed_wrong);
  EXPECT_EQ(bru->cnt_cache2_wrong, k.addressed_wrong);
  EXPECT_EQ(bru->pat_cache_wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Outcome,
                         testing::Values(OutcomeCase{3, 0x1230, 0x2130, 0, 0, 0}, OutcomeCase{3, 0x1230, 0, 0, 0, 1},
                                         OutcomeCase{3, 0x2130, 0x1230, 0, 1, 0},
                                         OutcomeCase{3, 0x1230, 0x1230, 3, 1, 0},
                                         OutcomeCase{4, 0x2130, 0x1230, 0, 0, 0},
                                         OutcomeCase{4, 0x1230, 0x2130, 0, 0, 1},
                                         OutcomeCase{4, 0x1230, 0x1230, 3, 0, 1}));

TEST_F(CountCache, WithFourThreadsBothTablesAreJudgedOnTheTarget) {
  if (!kFourThreads) GTEST_SKIP() << "four-thread count cache";
  auto* b = record<model::inst>();
  b->target_addr = 0x1230;
  b->update_cnt_cache = 1;
  b->guess_info.target_addr1 = 0x2130;
  b->guess_info.target_addr2 = 0x1230;
  sub_call(m::ifetch_unit::cnt_cache_outcome_inst, ifu, b);
  EXPECT_EQ(bru->cnt_cache_wrong, 1);
  EXPECT_EQ(bru->cnt_cache2_wrong, 0);
  EXPECT_EQ(bru->pat_cache_wrong, 2);  // no pattern target
}

}  // namespace
}  // namespace branch_test
