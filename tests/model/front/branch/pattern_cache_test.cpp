// The pattern cache: the statistics of completed branches to the count
// register as a run sees them, the initialisation's segments, the shared
// rules (segment, candidate tag, pattern key), the restore after a flush, the
// predictions from a pattern row and the fetch-side check.
#include <gmock/gmock.h>

#include "model/front/branch/pattern_rules.hpp"
#include "tests/model/front/branch/branch_fixture.hpp"

namespace branch_test {
namespace {

using model::branch::Bad;
using testing::ExitedWithCode;

// Rows 0 to 99 each hold one branch address of one thread; the row after them adds up all
// branches.
constexpr std::int64_t kTotals = 100;

class PatternCache : public BranchTest {
 protected:
  // A completed branch to the count register of the thread.
  model::inst* completed(std::int64_t iaddr, std::int64_t thread, std::int64_t wrong) {
    // The id is a right-path one; the wrong-path gate test replaces it with 800000005.
    auto* b = record<model::inst>();
    b->id = 500;
    b->iaddr = iaddr;
    b->trace = thread;
    b->br_type = 6;
    b->branch_wrong = wrong;
    return b;
  }
  void stats(model::inst* b) { sub_call(m::br_unit::bcctr_stats_inst, bru, b); }

  // Makes entry n of thread 0 its pattern branch with a history that keys
  // the pattern row holding `target`.
  model::Imfo_tag& pattern_branch(int n, std::int64_t target, std::int64_t use) {
    bru->bcctr[0][n].in_pattern = 1;
    model::Imfo_tag& e = bru->bcctr_cntl[0].imfo[n];
    e.prev_tgt = 0x12340;
    e.prev_ghv = 0x5;
    Bad bad;
    const std::int64_t key = model::branch::pattern_key(*bru, e.prev_tgt, e.prev_ghv, bad);
    bru->bcctr_pat[key & 0xff][0] = {1, key, 0, 0, 0, 0, target, 0, use, 0};
    return e;
  }
};

// None of the three branches carries pattern flags, so each outcome lands in the count cache
// columns: one right and one wrong for 0x2000, one right for 0x2040, and two right out of three in
// the totals row.
TEST_F(PatternCache, ARunCountsEveryCompletedBranchOnlyAsACountCachePrediction) {
  stats(completed(0x2000, 0, 0));
  stats(completed(0x2000, 0, 1));
  stats(completed(0x2040, 0, 0));
  const model::Bcctr_tag& row = st->bcctr[0];
  EXPECT_EQ(row.iaddrr, 0x2000);
  EXPECT_EQ(row.count, 2);
  EXPECT_EQ(row.cc_cg, 1);
  EXPECT_EQ(row.cc_wg, 1);
  EXPECT_EQ(row.in_pat + row.pat_cg + row.pat_wg, 0);
  EXPECT_EQ(st->bcctr[1].iaddrr, 0x2040);
  EXPECT_EQ(st->bcctr[kTotals].iaddrr, 1);
  EXPECT_EQ(st->bcctr[kTotals].count, 3);
  EXPECT_EQ(st->bcctr[kTotals].cc_cg, 2);
  for (const auto& slot : st->PAT_CACHE) EXPECT_EQ(slot.count, 0);
}

// With all hundred rows taken, a new branch overwrites the address in row 99 but inherits its
// count, 2 becoming 3. Rows match on address and thread together: 0x4000 is in row 0 for thread 0,
// yet the same address on thread 1 takes row 99 again and leaves row 0 at 2.
TEST_F(PatternCache, TheHundredAndFirstBranchTakesOverTheLastRow) {
  for (int n = 0; n < 100; ++n) st->bcctr[n] = {0x4000 + 4 * n, 2, 0, 0, 0, 2, 0, 0};
  stats(completed(0x9000, 0, 0));
  EXPECT_EQ(st->bcctr[99].iaddrr, 0x9000);
  EXPECT_EQ(st->bcctr[99].count, 3);  // its counts go on
  stats(completed(0x4000, 1, 0));     // a known address, on another thread
  EXPECT_EQ(st->bcctr[99].iaddrr, 0x4000);
  EXPECT_EQ(st->bcctr[99].trr, 1);
  EXPECT_EQ(st->bcctr[0].count, 2);
}

// The first table's target 0x3100 misses the true 0x3000 and the second table's hits, yet the
// count cache is still marked wrong, because the table in use was the first. The branch was
// predicted by the pattern, so its miss is booked in pat_wg and not in cc_wg as well.
TEST_F(PatternCache, APatternPredictedBranchWithTheUsedTableWrongAndNoPatternTarget) {
  model::inst* b = completed(0x2000, 0, 1);
  b->guess_info.cnt_imfo = model::branch::kInPattern | model::branch::kPatternPredicted;
  b->update_cnt_cache = 3;
  b->target_addr = 0x3000;
  b->guess_info.target_addr1 = 0x3100;
  b->guess_info.target_addr2 = 0x3000;
  stats(b);
  EXPECT_EQ(bru->cnt_cache_wrong, 1);
  EXPECT_EQ(bru->pat_cache_wrong, 2);
  EXPECT_EQ(st->PAT_CACHE[4].count, 2);
  EXPECT_EQ(st->bcctr[0].in_pat, 1);
  EXPECT_EQ(st->bcctr[0].pat_wg, 1);
  EXPECT_EQ(st->bcctr[0].cc_wg, 0);
}

// Despite its name, first[e] is the segment expected for entry e.
struct SegmentCase {
  std::int64_t segments;
  std::int64_t first[16];
};

// The sixteen entries are split evenly and in order: 8 segments get two entries each, so entry 5
// belongs to segment 2. A setting of 0 behaves like 1 and leaves all entries in segment 0.
TEST_F(PatternCache, TheInitialisationDividesTheThreadsEntriesIntoSegments) {
  const SegmentCase cases[] = {
      {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {2, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}},
      {8, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}},
  };
  for (const SegmentCase& k : cases) {
    bru->bcctr_segment = k.segments;
    auto* d = record<model::ctrl>();
    d->dummy = 0;
    sub_call(m::br_unit::initialize_pattern_cache_ctrl, bru, d);
    for (int e = 0; e < 16; ++e) EXPECT_EQ(bru->bcctr[0][e].seg, k.first[e]) << k.segments << " entry " << e;
  }
}

// Thirty-two segments would leave less than one entry for each, so the run ends with status 1
// before any entry is divided up.
TEST_F(PatternCache, TheInitialisationRefusesMoreSegmentsThanEntries) {
  bru->bcctr_segment = 32;
  auto* d = record<model::ctrl>();
  EXPECT_EXIT(sub_call(m::br_unit::initialize_pattern_cache_ctrl, bru, d), ExitedWithCode(1),
              "^ERROR: bcctr_segment 32 cannot divide the 16 pattern-cache candidates of a thread\n");
}

// One setting of threads, segments and sharing, with the segment that a branch of the given thread
// and address should get.
struct RuleCase {
  std::int64_t threads, segments, shared, thread, iaddr;
  std::int64_t segment;  // -1: refused
};

void PrintTo(const RuleCase& k, std::ostream* os) {
  *os << k.threads << " threads, " << k.segments << " segments" << (k.shared ? " shared" : "") << ", thread "
      << k.thread << std::hex << ", address " << k.iaddr;
}

class SegmentRule : public PatternCache, public testing::WithParamInterface<RuleCase> {};

TEST_P(SegmentRule, GivesTheBranchItsSegmentAndCountsIt) {
  const RuleCase& k = GetParam();
  st->the_real_number_of_traces = k.threads;
  bru->bcctr_segment = k.segments;
  bru->shared_pattern_cache = k.shared;
  bru->bcctr_trace = k.thread;
  model::inst* b = completed(k.iaddr, k.thread, 1);
  Bad bad;
  const std::int64_t seg = model::branch::branch_segment(*bru, *st, *b, bad);
  // A refused combination is reported through bad, and the returned segment is then not looked at.
  if (k.segment < 0) {
    EXPECT_TRUE(bad);
    return;
  }
  EXPECT_FALSE(bad);
  EXPECT_EQ(seg, k.segment);
  EXPECT_EQ(bru->b_seg, k.segment);
  // Segment counters only run when there are at least two segments. The branch was made a
  // mispredicted one, so total and total_wr rise together.
  const std::int64_t counted = k.segments >= 2 ? 1 : 0;
  EXPECT_EQ(bru->bcctr_seg[k.segment].total, counted);
  EXPECT_EQ(bru->bcctr_seg[k.segment].total_wr, counted);
}

// Unshared, the low bits of the word address choose: 0x101c is word 0x407, which gives segment 7
// of 8. With eight threads the unshared cases give segment 0 whatever the address. Shared, the
// thread chooses and the address does not: thread 5 of 8 with 4 segments gets 5 * 4 / 8 = 2. Three
// segments, four segments on four threads, and sharing with a single thread are refused.
INSTANTIATE_TEST_SUITE_P(Cases, SegmentRule,
                         testing::Values(RuleCase{1, 0, 0, 0, 0x1004, 0}, RuleCase{1, 1, 0, 0, 0x1004, 0},
                                         RuleCase{1, 2, 0, 0, 0x1004, 1}, RuleCase{1, 2, 0, 0, 0x1008, 0},
                                         RuleCase{1, 8, 0, 0, 0x101c, 7}, RuleCase{2, 4, 0, 1, 0x100c, 3},
                                         RuleCase{4, 2, 0, 3, 0x1004, 1}, RuleCase{8, 2, 0, 5, 0x1004, 0},
                                         RuleCase{8, 8, 0, 5, 0x101c, 0}, RuleCase{2, 2, 1, 0, 0x1004, 0},
                                         RuleCase{2, 2, 1, 1, 0x1000, 1}, RuleCase{8, 4, 1, 5, 0x1000, 2},
                                         RuleCase{1, 3, 0, 0, 0x1000, -1}, RuleCase{4, 4, 0, 0, 0x1000, -1},
                                         RuleCase{1, 2, 1, 0, 0x1000, -1}));

// The word address is folded into ten bits, here 0x19e ^ 0x345 ^ 0x48 = 0x293. Sharing adds the
// thread above them, so thread 1 gets 0x693 while thread 0 keeps 0x293; unshared, the thread has
// no effect.
TEST_F(PatternCache, TheSharedModePutsTheThreadAboveTheCandidateTag) {
  const std::int64_t b = 0x12345678 >> 2;
  const std::int64_t hash = (b ^ (b >> 10) ^ (b >> 20)) & 0x3ff;
  EXPECT_EQ(model::branch::candidate_tag(*bru, 0x12345678, 1), hash);
  bru->shared_pattern_cache = 1;
  EXPECT_EQ(model::branch::candidate_tag(*bru, 0x12345678, 1), hash + 1024);
  EXPECT_EQ(model::branch::candidate_tag(*bru, 0x12345678, 0), hash);
}

TEST_F(PatternCache, WithTheTargetAsKeyTheRowIsItsLowBitsAndHoldsTheWholeKey) {
  bru->bcctr_tag_is_tgt = 1;
  model::Imfo_tag& e = bru->bcctr_cntl[0].imfo[3];
  e.prev_tgt = 0x12340;  // key 0x48d0, row 0xd0
  // The tag holds just the row number 0xd0, so the row is found but its key differs from 0x48d0
  // and no target may be taken from it.
  bru->bcctr_pat[0xd0][0] = {1, 0xd0, 0, 0, 0, 0, 0x7770, 0, 0, 0};
  auto* b = record<model::inst>();
  b->x = 3;
  sub_call(m::br_unit::predict_next_branch_inst_inst, bru, b);
  EXPECT_EQ(e.next_tgt, 0);  // the row holds another key
  bru->bcctr_pat[0xd0][0].tag = 0x48d0;
  sub_call(m::br_unit::predict_next_branch_inst_inst, bru, b);
  EXPECT_EQ(e.next_tgt, 0x7770);
  EXPECT_EQ(e.next_tgt_win, 1);  // use 0 is confident with bcctr_pat_accept 0
}

// Entries 5 and 9 are both in the pattern with the same history and so the same row; only the
// lower one is restored, which the untouched next_tgt of entry 9 shows. The history comes from the
// flushed instruction, whatever its address.
TEST_F(PatternCache, ARestoreFindsTheThreadsFirstPatternBranchWhateverTheFlushedBranch) {
  pattern_branch(9, 0x8880, 2);
  model::Imfo_tag& e = pattern_branch(5, 0x8880, 2);
  // The row's use of 2 is below this, so the restore takes the row's target but leaves
  // next_tgt_win and next_tgt_val alone.
  bru->bcctr_pat_accept = 3;
  e.next_tgt_win = 1;
  e.next_tgt_val = 6;
  const model::Imfo_tag saved = e;
  // Wipes the history, so the values checked later can only have come from the instruction.
  e.prev_tgt = e.prev_ghv = 0;
  model::inst* b = completed(0x7000, 0, 1);  // any instruction of the thread
  b->guess_info.prev_tgt = saved.prev_tgt;
  b->guess_info.prev_ghv = saved.prev_ghv;
  sub_call(m::br_unit::restore_pattern_cache_inst, bru, b);
  EXPECT_EQ(e.prev_tgt, saved.prev_tgt);
  EXPECT_EQ(e.prev_ghv, saved.prev_ghv);
  EXPECT_EQ(e.next_tgt, 0x8880);
  EXPECT_EQ(e.next_tgt_win, 1);  // a row below the acceptance keeps the old confidence
  EXPECT_EQ(e.next_tgt_val, 6);
  EXPECT_EQ(bru->bcctr_cntl[0].imfo[9].next_tgt, 0);
}

// No pattern row is filled, so both lookups miss. The restore leaves the old target 0x999
// standing, while the lookup at fetch clears it to 0.
TEST_F(PatternCache, AMissingRowClearsTheFetchPredictionButNotTheOneAfterAFlush) {
  model::Imfo_tag& e = bru->bcctr_cntl[0].imfo[5];
  bru->bcctr[0][5].in_pattern = 1;
  e.prev_tgt = 0x4440;
  e.next_tgt = 0x999;
  sub_call(m::br_unit::restore_pattern_cache_inst, bru, completed(0x7000, 0, 0));
  EXPECT_EQ(e.next_tgt, 0x999);
  auto* d = record<model::ctrl>();
  d->abcd = 0;
  bru->xx = 5;
  EXPECT_EQ(sub_call(m::br_unit::predict_next_branch_ctrl, bru, d), 0);
  EXPECT_EQ(e.next_tgt, 0);
}

// With the switch off the restore drops target and confidence together, unlike the miss in the
// test before, which keeps the old target.
TEST_F(PatternCache, WithoutPredictionOnFlushARestoreClearsThePrediction) {
  model::Imfo_tag& e = pattern_branch(2, 0x8880, 5);
  e.next_tgt = 0x999;
  e.next_tgt_win = 1;
  bru->pat_cache_predict_on_flush = 0;
  sub_call(m::br_unit::restore_pattern_cache_inst, bru, completed(0x7000, 0, 0));
  EXPECT_EQ(e.next_tgt, 0);
  EXPECT_EQ(e.next_tgt_win, 0);
}

TEST_F(PatternCache, TheWrongPathGateHoldsBackWrongPathRestores) {
  model::Imfo_tag& e = pattern_branch(2, 0x8880, 5);
  // A marker value: the branch carries an empty history, so a restore that goes through turns it
  // into 0.
  e.prev_tgt = 0x1;
  model::inst* b = completed(0x7000, 0, 0);
  b->id = 800000005;
  for (std::int64_t use : {0, 2}) {
    bru->wg_use_pattern_cache = use;
    sub_call(m::br_unit::restore_pattern_cache_inst, bru, b);
    EXPECT_EQ(e.prev_tgt, 0x1) << use;
  }
  // wg_use_pattern_cache is still 2 from the loop, so this count alone makes the difference.
  st->fetch_wg[0][3].count = 1;  // the thread's switch lets it through
  sub_call(m::br_unit::restore_pattern_cache_inst, bru, b);
  EXPECT_EQ(e.prev_tgt, 0);
}

TEST_F(PatternCache, AtFetchAConfidentPatternReplacesTheGuessAndAdvancesItsHistory) {
  Decode_buf_save0_tag& g = group(0, 0x1000, 0);
  Inst_tag& br = branch(g, 2, 6, 1, 0x8880);
  br.guess_info.target_addr = 0x5550;  // the count cache's guess, wrong
  ifu->br_decode_ptr = 2;
  const std::int64_t t = static_cast<std::int64_t>(now());
  // The history is kept in four slots by cycle, so the slot of the cycle in which the check runs
  // has to be filled.
  ifu->ghist[t % 4].pat = 0x77;
  model::Imfo_tag& e = pattern_branch(4, 0x8880, 3);
  // Fetch recognises the candidate by this tag, so it must be derived from the branch's own
  // address.
  bru->bcctr[0][4].tag = model::branch::candidate_tag(*bru, br.iaddr, 0);
  // The prediction its previous occurrence made.
  e.next_tgt = 0x8880;
  e.next_tgt_win = 1;
  e.next_tgt_val = 3;
  sub_call(m::ifetch_unit::check_pattern_cache_ctrl, ifu, record<model::ctrl>());
  EXPECT_EQ(br.guess_info.cnt_imfo, model::branch::kInPattern | model::branch::kPatternPredicted);
  // The instruction keeps the history from before this prediction, which is what a restore after a
  // flush needs.
  EXPECT_EQ(br.guess_info.prev_tgt, 0x12340);
  EXPECT_EQ(br.guess_info.target_addrp, 0x8880);
  EXPECT_EQ(br.guess_info.target_addr, 0x8880);
  EXPECT_EQ(st->CNT_CACHE2[30].count, 1);
  EXPECT_EQ(st->CNT_CACHE2[33].count, 3);
  EXPECT_EQ(st->CNT_CACHE2[31].count, 1);
  EXPECT_EQ(st->CNT_CACHE2[37].count, 1);
  EXPECT_EQ(g.pattern_redirect, 1);  // only the pattern was right
  // The entry's history moves on to the predicted target and the current global history, ready for
  // the next occurrence of the branch.
  EXPECT_EQ(e.prev_tgt, 0x8880);
  EXPECT_EQ(e.prev_ghv, 0x77);
}

}  // namespace
}  // namespace branch_test
