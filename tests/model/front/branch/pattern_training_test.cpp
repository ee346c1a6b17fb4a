// The pattern cache's training, which nothing in the model starts, on the
// shipped branch unit: an executed branch to the count register trains its
// thread's candidates and the pattern table and, every 100 updates, chooses
// the pattern branch; a full segment, a hybrid row's flip, the consistency
// stop and the refused selection count.
#include <gmock/gmock.h>

#include "model/front/branch/pattern_rules.hpp"
#include "tests/model/front/branch/branch_fixture.hpp"

namespace branch_test {
namespace {

using testing::ExitedWithCode;
using testing::HasSubstr;

constexpr std::int64_t kBranch = 0x2040, kTarget = 0x4460, kPrevTarget = 0x3300;

class PatternTraining : public BranchTest {
 protected:
  // An executed branch to the count register, the hashed table chosen and
  // right unless `cc_wrong`, mispredicted as given.
  model::inst* executed(std::int64_t wrong, bool cc_wrong = false, std::int64_t iaddr = kBranch) {
    auto* b = record<model::inst>();
    b->id = 100;
    b->iaddr = iaddr;
    b->br_type = 6;
    b->target_addr = kTarget;
    b->branch_wrong = wrong;
    b->update_cnt_cache = 3;
    b->guess_info.target_addr1 = cc_wrong ? 0x1110 : kTarget;
    b->guess_info.target_addr2 = kTarget;
    b->guess_info.prev_tgt = kPrevTarget;
    b->guess_info.prev_ghv = 0x55;
    return b;
  }
  void train(model::inst* b) { sub_call(m::br_unit::update_pattern_cache_inst, bru, b); }
  model::Bcctr2_tag& entry(int n) { return bru->bcctr[0][n]; }
  // Entry n as the candidate of the branch at iaddr.
  model::Bcctr2_tag& candidate(int n, std::int64_t use, std::int64_t in_pattern, std::int64_t iaddr = kBranch) {
    model::Bcctr2_tag& e = entry(n);
    e.tag = model::branch::candidate_tag(*bru, iaddr, 0);
    e.iaddrr = iaddr;
    e.use = use;
    e.in_pattern = in_pattern;
    return e;
  }
  model::Bcctr_pat_tag& row_of(std::int64_t prev_tgt, std::int64_t prev_ghv) {
    model::branch::Bad bad;
    return bru->bcctr_pat[model::branch::pattern_key(*bru, prev_tgt, prev_ghv, bad) & 0xff][0];
  }
  std::int64_t slot(int n) const { return st->CNT_CACHE2[n].count; }
};

TEST_F(PatternTraining, APatternBranchInstallsItsPreviousTargetsRowUnlessThatTargetIsZero) {
  for (std::int64_t prev : {kPrevTarget, std::int64_t{0}}) {
    SCOPED_TRACE(prev);
    restart();
    candidate(2, 4, 1);
    model::inst* b = executed(1);
    b->guess_info.prev_tgt = prev;
    model::Bcctr_pat_tag& r = row_of(kPrevTarget, 0x55);
    train(b);
    EXPECT_EQ(r.valid, prev != 0 ? 1 : 0);
    EXPECT_EQ(r.tgt, prev != 0 ? kTarget : 0);
    EXPECT_EQ(r.use, prev != 0 ? 4 : 0);
    // The mispredicted pattern branch's history restarts from its target.
    EXPECT_EQ(bru->bcctr_cntl[0].imfo[2].prev_tgt, kTarget);
  }
}

TEST_F(PatternTraining, ThePatternBranchIsChosenWhenTheThreadsTotalReachesAHundred) {
  for (std::int64_t before : {98, 99, 199}) {
    SCOPED_TRACE(before);
    restart();
    candidate(5, 6, 0, 0x3000);
    candidate(6, 2, 0, 0x3100);
    bru->bcctr_cntl[0].total = before;
    train(executed(0, false, 0x5000));  // a branch without an entry
    const bool chosen = (before + 1) % 100 == 0;
    EXPECT_EQ(entry(5).in_pattern, chosen ? 1 : 0);
    EXPECT_EQ(slot(40), chosen ? 1 : 0);
    EXPECT_EQ(slot(43), chosen ? 1 : 0);
    EXPECT_EQ(bru->test_pattern_addr, chosen ? 0x3000 : 0);
  }
}

// The periodic choice of one pattern branch: by use (the most recent of the
// highest use above 2), by count with bcctr_pattern_select, or, with no use
// above 2 and bcctr_chose_any_wg, the most recent branch last seen on a
// wrong path; with none the thread's pattern branch is given up.
TEST_F(PatternTraining, ThePeriodicChoiceByUseByCountOrByTheWrongPath) {
  struct Case {
    const char* name;
    std::int64_t by_count, any_wg;
    std::int64_t use5, count5, use6, count6;  // entries 5 and 6; 6 was last seen on a wrong path
    int chosen;                               // -1: none
  } cases[] = {{"by use", 0, 0, 5, 1, 4, 3, 5},
               {"by count", 1, 0, 5, 1, 4, 3, 6},
               {"by the wrong path", 0, 1, 2, 1, 1, 1, 6},
               {"none", 0, 0, 2, 1, 1, 1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    bru->bcctr_pattern_select = c.by_count;
    bru->bcctr_chose_any_wg = c.any_wg;
    candidate(3, 0, 1, 0x2f00);  // the pattern branch so far, of no use
    candidate(5, c.use5, 0, 0x3000).count = c.count5;
    model::Bcctr2_tag& six = candidate(6, c.use6, 0, 0x3100);
    six.count = c.count6;
    six.last_wg = 1;
    bru->bcctr_cntl[0].total = 99;
    train(executed(0, false, 0x5000));  // a branch without an entry
    EXPECT_EQ(entry(5).in_pattern, c.chosen == 5 ? 1 : 0);
    EXPECT_EQ(entry(6).in_pattern, c.chosen == 6 ? 1 : 0);
    if (c.chosen < 0) EXPECT_EQ(entry(3).in_pattern, 0);
    EXPECT_EQ(slot(40), c.chosen < 0 ? 0 : 1);
    if (c.by_count != 0) EXPECT_EQ(entry(6).count, 0) << "the counts start again";
  }
}

TEST_F(PatternTraining, AMultipleSelectionKeepsTheHistoryOfABranchChosenAgainAndClearsANewOnes) {
  bru->bcctr_select_num = 2;
  candidate(3, 5, 1, 0x3000);
  candidate(7, 4, 0, 0x3100);
  candidate(9, 1, 0, 0x3200);
  bru->bcctr_cntl[0].imfo[3].prev_tgt = 0x111;
  bru->bcctr_cntl[0].imfo[7].prev_tgt = 0x222;
  bru->bcctr_cntl[0].total = 99;
  train(executed(0, false, 0x5000));
  EXPECT_EQ(entry(3).in_pattern, 1);
  EXPECT_EQ(entry(7).in_pattern, 1);
  EXPECT_EQ(entry(9).in_pattern, 0);
  EXPECT_EQ(slot(40), 2);
  EXPECT_EQ(slot(41), 5 + 4);
  EXPECT_EQ(slot(42), 1);
  EXPECT_EQ(slot(43), 1);
  EXPECT_EQ(bru->bcctr_cntl[0].imfo[3].prev_tgt, 0x111);
  EXPECT_EQ(bru->bcctr_cntl[0].imfo[7].prev_tgt, 0);
}

TEST_F(PatternTraining, AMispredictedBranchInAFullSegmentLowersItsEntriesAndTakesOneOnceItIsFree) {
  for (int n = 0; n < 16; ++n) candidate(n, n == 4 ? 3 : 1, n == 4 ? 1 : 0, 0x3000 + 0x40 * n);
  train(executed(1, true));
  for (int n = 0; n < 16; ++n) EXPECT_EQ(entry(n).use, n == 4 ? 3 : 0) << n;
  EXPECT_EQ(entry(15).iaddrr, 0x3000 + 0x40 * 15);
  train(executed(1, true));
  // The oldest free entry, the highest on equal stamps.
  EXPECT_EQ(entry(15).iaddrr, kBranch);
  EXPECT_EQ(entry(15).use, 4);
  EXPECT_EQ(entry(15).count, 1);
  EXPECT_EQ(entry(15).tag, model::branch::candidate_tag(*bru, kBranch, 0));
}

TEST_F(PatternTraining, AHybridRowInCountCacheUseFlipsAtAMispredictionUpToTheReplUse) {
  for (std::int64_t use : {3, 4}) {
    SCOPED_TRACE(use);
    restart();
    bru->hybrid_pattern_count_cache = 1;
    candidate(2, 4, 1);
    model::Bcctr_pat_tag& r = row_of(kPrevTarget, 0x55);
    r.iaddr = 0x7000;
    r.use = use;
    train(executed(1));
    if (use <= 3) {
      EXPECT_EQ(st->PAT_CACHE[8].count, 1);
      EXPECT_EQ(r.pat_or_cc, 1);
      EXPECT_EQ(r.tgt, kTarget);  // installed by the same update
      EXPECT_EQ(r.use, 4);
    } else {
      EXPECT_EQ(st->PAT_CACHE[7].count, 1);
      EXPECT_EQ(r.pat_or_cc, 0);
      EXPECT_EQ(r.use, use - 1);
    }
  }
}

// With the dynamic choice every update keeps a pattern branch of enough use
// (bcctr_cont_pat_cache 3) or puts the free candidate of the highest use above
// 2 in its place, forgetting the newcomer's history.
TEST_F(PatternTraining, TheDynamicChoiceReplacesAPatternBranchOfTooLittleUse) {
  struct Case {
    const char* name;
    std::int64_t pattern_use;  // of entry 3, the pattern branch; 0: none
    std::int64_t candidate_use;  // of entry 7
    bool switched;
  } cases[] = {{"no pattern branch yet", 0, 5, true},
               {"a pattern branch of enough use is kept", 3, 6, false},
               {"one of too little use is replaced", 2, 6, true},
               {"no candidate passes the bar", 0, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    bru->dynamic_bcctr_pat = 1;
    if (c.pattern_use != 0) {
      candidate(3, c.pattern_use, 1, 0x3000).num = 1;
    }
    candidate(7, c.candidate_use, 0, 0x3100);
    bru->bcctr_cntl[0].imfo[7].prev_tgt = 0x222;
    train(executed(0, false, 0x5000));  // a branch without an entry
    EXPECT_EQ(entry(7).in_pattern, c.switched ? 1 : 0);
    EXPECT_EQ(entry(7).num, c.switched ? 1 : 0);
    EXPECT_EQ(bru->bcctr_cntl[0].imfo[7].prev_tgt, c.switched ? 0 : 0x222);
    if (c.pattern_use != 0) EXPECT_EQ(entry(3).in_pattern, c.switched ? 0 : 1);
    EXPECT_EQ(slot(43), c.switched ? 1 : 0);
    EXPECT_EQ(slot(42), c.pattern_use >= 3 ? 1 : 0);
  }
}

// A pattern branch that finds its previous target's row trains it: a wrong
// pattern branch whose count-cache table was right lowers the row's use (and
// with bcctr_pat_change_tgt 1 takes the new target), a right one whose table
// was wrong raises it; with bcctr_pat_change_tgt 2 a wrong pattern
// prediction takes the new target.
TEST_F(PatternTraining, APatternBranchTrainsTheRowItFinds) {
  constexpr std::int64_t kNewTarget = 0x5550;
  struct Case {
    const char* name;
    std::int64_t wrong;
    bool table_wrong;
    std::int64_t change_tgt, pattern_target;
    std::int64_t use_after, tgt_after;
  } cases[] = {{"wrong, table right", 1, false, 0, kTarget, 3, kTarget},
               {"wrong, table right, new target", 1, false, 1, kTarget, 3, kNewTarget},
               {"right, table wrong", 0, true, 0, kNewTarget, 5, kTarget},
               {"wrong, table wrong", 1, true, 0, kTarget, 4, kTarget},
               {"pattern wrong, new target", 1, true, 2, kTarget, 4, kNewTarget},
               {"pattern right, target kept", 1, true, 2, kNewTarget, 4, kTarget}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    candidate(2, 4, 1);
    model::Bcctr_pat_tag& r = row_of(kPrevTarget, 0x55);
    train(executed(1));  // installs the row: use 4, target kTarget
    ASSERT_EQ(r.use, 4);
    bru->bcctr_pat_change_tgt = c.change_tgt;
    model::inst* b = executed(c.wrong, c.table_wrong);
    b->target_addr = kNewTarget;
    b->guess_info.target_addr2 = kNewTarget;
    if (!c.table_wrong) b->guess_info.target_addr1 = kNewTarget;
    b->guess_info.target_addrp = c.pattern_target;
    train(b);
    EXPECT_EQ(r.use, c.use_after);
    EXPECT_EQ(r.tgt, c.tgt_after);
  }
}

// A correctly predicted branch with an entry: a candidate loses use; the
// pattern branch gains use when its chosen count-cache table was wrong, and
// otherwise by the pattern cache's own verdict (right, wrong, or no
// prediction: a zero target) and the rule set.
TEST_F(PatternTraining, ACorrectlyPredictedBranchTrainsItsEntryByItsRole) {
  constexpr std::int64_t kOther = 0x1110;
  struct Case {
    const char* name;
    std::int64_t in_pattern;
    bool table_wrong;
    std::int64_t pattern_target, rules;
    std::int64_t use_after;  // from 4
  } cases[] = {{"a candidate", 0, false, kTarget, 0, 3},
               {"the pattern branch, table wrong", 1, true, kTarget, 0, 5},
               {"pattern right, rules 0", 1, false, kTarget, 0, 4},
               {"pattern right, rules 2", 1, false, kTarget, 2, 3},
               {"pattern wrong", 1, false, kOther, 0, 3},
               {"no pattern prediction", 1, false, 0, 0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    bru->bcctr_conf_update_alg = c.rules;
    model::Bcctr2_tag& e = candidate(2, 4, c.in_pattern);
    model::inst* b = executed(0, c.table_wrong);
    b->guess_info.target_addrp = c.pattern_target;
    train(b);
    EXPECT_EQ(e.use, c.use_after);
    EXPECT_EQ(e.count, 1);
    EXPECT_EQ(e.in_pattern, c.in_pattern);
  }
}

// Under rule set 1 a correctly predicted branch trains its tagged entry by
// the chosen table's verdict alone, the first entry of the segment as any.
TEST_F(PatternTraining, RuleSetOneTrainsTheTaggedEntryByTheTablesVerdict) {
  for (const int n : {0, 2}) {
    for (const bool table_wrong : {false, true}) {
      SCOPED_TRACE(n * 10 + table_wrong);
      restart();
      bru->bcctr_conf_update_alg = 1;
      model::Bcctr2_tag& e = candidate(n, 4, 1);
      model::inst* b = executed(0, table_wrong);
      b->guess_info.target_addrp = kTarget;
      train(b);
      EXPECT_EQ(e.use, table_wrong ? 5 : 3);
    }
  }
}

TEST_F(PatternTraining, AnEntryWithAnImpossibleInPatternOrAZeroSelectionCountStopsTheRun) {
  candidate(2, 4, 2);
  model::inst* b = executed(1);
  EXPECT_EXIT(train(b), ExitedWithCode(1),
              testing::AllOf(HasSubstr(" IN_PATTERN0 id 100 tr 0 iaddr     2040 in_pattern        2 "),
                             HasSubstr(" Pattern Cache Trace 0 bcctr array total 1 wrong 1 right 0 t "),
                             // Every print of the dump ends its line; an entry's count shares the entry's.
                             testing::ContainsRegex("right 0 t [0-9.]+ \n    num   0 id "),
                             testing::ContainsRegex("in_pat 0     cnt        0 \n    num   1 id "),
                             testing::ContainsRegex(" bcctr pattern array t [0-9.]+ \n")));
  EXPECT_EXIT(train(executed(0)), ExitedWithCode(1),
              testing::AllOf(HasSubstr(" IN_PATTERN1 id 100 tr 0 iaddr     2040 in_pattern        2 "),
                             HasSubstr(" Pattern Cache Trace 0 bcctr array total 1 wrong 0 right 1 t ")));
  entry(2).in_pattern = 0;
  bru->bcctr_select_num = 0;
  EXPECT_EXIT(train(b), ExitedWithCode(1),
              HasSubstr("ERROR: bcctr_select_num is 0; the pattern-branch selection needs at least 1\n"));
}

}  // namespace
}  // namespace branch_test
