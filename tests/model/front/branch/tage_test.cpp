// The TAGE predictor, which nothing in the model starts, on a hand-built
// branch unit: the index and tag at the default geometry, the lookup with its
// provider and alternate, the fetch-side step with its statistics and queue
// entry, the execution-side update and allocation with the bank test, and the
// refusals.
#include <gmock/gmock.h>

#include "model/front/branch/tage.hpp"
#include "tests/model/front/branch/branch_fixture.hpp"

namespace branch_test {
namespace {

using testing::ExitedWithCode;
using testing::HasSubstr;

constexpr std::int64_t kFetch = 0x1000;   // the fetch-block address
constexpr std::int64_t kBranch = 0x1008;  // slot 2 of the group
constexpr std::int64_t kIndex = (kFetch >> 4) & 0x3ff;
constexpr std::int64_t kTag = (kBranch >> 2) & 0x3ff;
constexpr std::int64_t kLoc = (kBranch >> 2) & 3;

class Tage : public BranchTest {
 protected:
  // The cycle rings start at 0, which marks cycle 0: the tests run later.
  void SetUp() override {
    BranchTest::SetUp();
    run_cycles(10);
  }

  // An entry of table t that the branch hits, with its counters.
  void hit_in(std::int64_t t, std::int64_t tkn, std::int64_t use) {
    bru->tage[t][kIndex] = {tkn, use, kLoc, kBranch, 0, 0, 0, kTag};
  }

  // The fetch-side step for a conditional branch in slot 2 of a group at
  // kFetch, guessed and resolved as given.
  Inst_tag& check(std::int64_t guess, std::int64_t taken) {
    Decode_buf_save0_tag& g = group(0, kFetch, 0);
    Inst_tag& r = branch(g, 2, 3, taken);
    r.guess_info.guess_taken = guess;
    ifu->br_decode_ptr = 2;
    sub_call(m::ifetch_unit::check_tage_ctrl, ifu, record<model::ctrl>());
    return r;
  }

  // The executed branch with its fetch-time word.
  model::inst* executed(std::int64_t update, std::int64_t taken, std::int64_t wrong = 0) {
    auto* b = record<model::inst>();
    b->id = 100;
    b->iaddr = kBranch;
    b->tage_addr = kFetch;
    b->tage_update = update;
    b->actually_taken = taken;
    b->branch_wrong = wrong;
    return b;
  }
  std::int64_t write(model::inst* b) { return sub_call(m::br_unit::tage_write_inst, bru, b); }
};

TEST_F(Tage, AtTheDefaultGeometryTheHashIsZeroAndTheTagTheBranchsWordAddress) {
  auto* b = executed(0, 1);
  b->flush_info.ghist[0].pat = 0x12345;
  for (std::int64_t t = 0; t < 4; ++t) {
    b->x = t;
    b->y = -1;
    sub_call(m::br_unit::get_tage_ghv_bcv_inst, bru, b);
    EXPECT_EQ(b->y, 0) << t;
    sub_call(m::br_unit::get_tagx_inst, bru, b);
    EXPECT_EQ(bru->tag_cmp, kTag) << t;
  }
  EXPECT_EQ(model::branch::tage::index_of(0x3ff50, 0), 0x3f5);
}

TEST_F(Tage, AGeometryFoldsItsHistoryBitsIntoTheIndexAndTheTag) {
  bru->tage_mask[1][0].val = 16;  // four bits from bit 2, moved up by 4
  bru->tage_offset[1][0].val = 4;
  bru->tage_shift[1][0].val = 16;
  bru->tage_tagx[1][0] = {8, 4};  // eight bits folded into four
  EXPECT_EQ(model::branch::tage::history_hash(*bru, 1, 0x2c), 0xb << 4);
  EXPECT_EQ(model::branch::tage::tag_of(*bru, 1, 0x5c, kBranch), kTag ^ (0xc ^ 0x5));
}

TEST_F(Tage, WithoutAHitTheLookupLeavesNoPredictionAndTheBranchTakesAQueueEntry) {
  const Inst_tag& r = check(1, 1);
  EXPECT_EQ(bru->tage_tkn, 100);
  EXPECT_EQ(st->BTAC[9].count, 1);
  EXPECT_EQ(ifu->tage_predict, 0);
  EXPECT_EQ(r.tage_addr, kFetch);
  EXPECT_EQ(bru->tage_biq[0].iid, 102);
  EXPECT_EQ(r.tage_update & ~(0x1f << 11), 1 << 17);
}

TEST_F(Tage, TheProviderIsTheFirstHitAndAnAlternateThatDisagreesAsksForItsUpdate) {
  struct Case {
    const char* name;
    std::int64_t provider_tkn, alternate_tkn;
    std::int64_t upd;
  };
  for (const Case& k : {Case{"both taken", 3, 2, 0}, Case{"they disagree", 3, 1, 2}, Case{"both not taken", 0, 1, 0}}) {
    SCOPED_TRACE(k.name);
    restart();
    hit_in(1, k.provider_tkn, 1);
    hit_in(3, k.alternate_tkn, 0);
    check(1, 1);
    EXPECT_EQ(bru->tage_hit_x, 1);
    EXPECT_EQ(bru->tage_hit_y, kIndex);
    EXPECT_EQ(bru->tage_tkn, k.provider_tkn);
    EXPECT_EQ(bru->tage_upd, k.upd);
  }
}

TEST_F(Tage, TheStatisticsCountTageAgainstTheDirectionTablesAndTheStepPacksTheProvider) {
  hit_in(0, 2, 1);  // TAGE says taken
  const Inst_tag& r = check(0, 1);  // the tables said not taken; taken
  EXPECT_EQ(st->BTAC[11].count, 1);   // only TAGE right
  EXPECT_EQ(ifu->tage_predict, 0);    // 2, cleared for a provider of use 1
  EXPECT_EQ(r.tage_update & 0x1f, 1);
  EXPECT_EQ((r.tage_update >> 5) & 7, 2);
  EXPECT_EQ((r.tage_update >> 8) & 7, 1);
  restart();
  hit_in(0, 2, 2);
  check(1, 1);  // both right
  EXPECT_EQ(st->BTAC[13].count, 1);
  EXPECT_EQ(ifu->tage_predict, 1);
  EXPECT_EQ(bru->tage_clb_predict[0].done, CORVANE_THREADS == 4 ? 0 : 1);  // four threads never mark it
}

TEST_F(Tage, AProviderUpdateMovesItsCountersUnlessTheFetchReadUsesItsBank) {
  struct Case {
    const char* name;
    std::int64_t fetch_addr;  // this cycle's fetch read; -1 none
    bool written;
  };
  const Case cases[] = {{"no fetch read", -1, true},
                        {"a read of the same bank", kFetch + (0x20 << 4), false},  // index 0x120: bits 1-4 as 0x100
                        {"a read of another bank", kFetch + (0x2 << 4), true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    hit_in(2, 0, 0);  // the counters now; the word restores tkn 1, use 2
    const std::int64_t t = last_cycle() + 1;
    if (k.fetch_addr >= 0) bru->ifar_read[t % 10] = {t, k.fetch_addr, 0, 0, 0, 0, 0};
    write(executed(1 << 17 | 3 | 1 << 5 | 2 << 8, 1));
    const model::Tage_tag& e = bru->tage[2][kIndex];
    EXPECT_EQ(e.tkn, k.written ? 2 : 0);
    EXPECT_EQ(e.use, k.written ? 1 : 0);  // taken against a not-taken counter
  }
}

TEST_F(Tage, AnAllocationOverwritesItsEntryWhateverItsUseAndAnInactiveBranchWritesNothing) {
  bru->tage[3][kIndex] = {3, 3, 0, 0x5000, 7, 0, 9, 0x55};
  write(executed(4 << 11, 0, 1));  // no bit 17
  EXPECT_EQ(bru->tage[3][kIndex].iid, 7);
  write(executed(1 << 17 | 4 << 11, 0, 1));
  const model::Tage_tag& e = bru->tage[3][kIndex];
  EXPECT_EQ(e.tkn, 1);
  EXPECT_EQ(e.use, 0);
  EXPECT_EQ(e.iid, 100);
  EXPECT_EQ(e.tagx, kTag);
  EXPECT_EQ(e.loc, kLoc);
  EXPECT_EQ(e.count, 0);
  // A right final guess with a wrong provider allocates as well.
  hit_in(0, 0, 1);
  write(executed(1 << 17 | 1 | 0 << 5 | 1 << 8 | 1 << 11, 1));
  EXPECT_EQ(bru->tage[0][kIndex].tkn, 2);
  EXPECT_EQ(bru->tage[0][kIndex].use, 0);
}

TEST_F(Tage, BadTableNumbersAndAMaskWithoutOffsetStopTheRun) {
  EXPECT_EXIT(write(executed(1 << 17 | 6, 1)), ExitedWithCode(1), HasSubstr(" illegal tage update id 100 tr 0 tage "));
  EXPECT_EXIT(write(executed(1 << 17 | 5 << 11, 1, 1)), ExitedWithCode(1),
              HasSubstr(" illegal tage install id 100 tr 0 tage "));
  bru->tage_mask[2][1].val = 8;
  EXPECT_EXIT(check(1, 1), ExitedWithCode(1),
              HasSubstr("ERROR: tage_mask[2][1].val is 8 and tage_offset[2][1].val 0; a used mask needs a "
                        "non-zero offset"));
  bru->tage_mask[2][1].val = 0;
  bru->tage_tagx[0][1] = {6, 0};
  EXPECT_EXIT(check(1, 1), ExitedWithCode(1), HasSubstr("ERROR: tage_tagx[0][1].wid is 0 and its len 6"));
}

TEST_F(Tage, TheLongHistoryHashXorsChunksOfTheHistoryWordsAcrossWordBoundaries) {
  bru->big_ghvc[0].pat = 0x12345678;
  bru->big_ghvc[1].pat = 0xabcd;
  bru->xx = 2;
  model::Big_ghvx_tag& x = bru->big_ghvx[2];
  x.total = 40;
  x.stride = 12;  // chunks at bits 0, 12, 24 (into word 1) and 36 (4 bits)
  auto* b = record<model::inst>();
  sub_call(m::br_unit::big_ghv_hash_inst, bru, b);
  EXPECT_EQ(x.entries, 4);
  EXPECT_EQ(x.ind[2].word, 0);
  EXPECT_EQ(x.ind[2].bit, 24);
  EXPECT_EQ(x.ind[2].val, 0xd12);
  EXPECT_EQ(x.ind[3].val, 0xc);
  EXPECT_EQ(x.index, 0x678 ^ 0x345 ^ 0xd12 ^ 0xc);
  bru->aa = 1;
  sub_call(m::br_unit::reverse_hash_ctrl_ctrl, bru, record<model::ctrl>());
  EXPECT_EQ(x.ind[1].val, 0xa2c);  // 0x345 over 12 bits, reversed
  testing::internal::CaptureStderr();
  sub_call(m::br_unit::look_at_big_index_inst, bru, b);
  sub_call(m::br_unit::look_at_tage_biqs_ctrl_ctrl, bru, record<model::ctrl>());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr(" big ghv : 12345678     abcd        0        0 t "));
  EXPECT_THAT(err, HasSubstr(" tage 2 part 3 word 1 bit 4 val        c \n index      823 \n"));
  EXPECT_THAT(err, HasSubstr(" look at tage biqs t "));
  EXPECT_THAT(err, HasSubstr(" num 15 iid        0 tra 0 xt 0 \n"));
}

}  // namespace
}  // namespace branch_test
