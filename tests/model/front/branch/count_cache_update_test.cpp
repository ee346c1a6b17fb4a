// The count-cache update of an executed branch to the count register, started
// as branch execution starts it (an agent on the branch unit with a copy of
// the branch's record, first run in the branch's execution cycle E): its
// wrong-path rules, its attempts in E + 1 and E + 2 with their bank conflicts,
// the table writes, the bank hold, and the flushes that end it. With four
// threads branch execution makes one attempt itself.
#include <gmock/gmock.h>

#include "support/threads/model_functions.hpp"
#include "tests/model/front/branch/branch_fixture.hpp"

namespace branch_test {
namespace {

constexpr bool kFourThreads = CORVANE_THREADS == 4;
constexpr std::int64_t kFetch = 0x1000;  // both table indices 0x80 (four threads: 0), bank 0
constexpr std::int64_t kIndex = (kFetch >> 5) % std::extent_v<decltype(model::L1Icache::cnt_cache)>;
constexpr std::int64_t kTarget = 0x4460, kOtherTarget = 0x1110;
constexpr std::int64_t kBranchId = 100;

std::int64_t imfo(std::int64_t select, std::int64_t conf, std::int64_t conf2) {
  return select | conf << 5 | conf2 << 10;
}

class CountCacheUpdate : public BranchTest {
 protected:
  void SetUp() override {
    BranchTest::SetUp();
    st->perfect_count_cache = 0;
    l1 = instance<model::L1Icache>("L1I");
  }

  // A taken branch to the count register with the prediction it read: code 3
  // (the hashed table chosen), each table's target and the selector and
  // confidences of `read`.
  model::inst* branch_record(model::inst* b, std::int64_t target1, std::int64_t target2, std::int64_t read) {
    b->id = kBranchId;
    b->iaddr = kFetch + 8;
    b->ifar_xaddr = kFetch;
    b->br_type = 6;
    b->actually_taken = 1;
    b->target_addr = kTarget;
    b->update_cnt_cache = 3;
    b->guess_info.target_addr1 = target1;
    b->guess_info.target_addr2 = target2;
    b->guess_info.target_addrp = kTarget;
    b->guess_info.cnt_imfo = read;
    b->guess_info.br_hash_ind = kIndex;
    return b;
  }

  // Starts the update of such a branch; it first runs in the next cycle, E.
  model::inst* execute(std::int64_t target1, std::int64_t target2, std::int64_t read) {
    execution = last_cycle() + 1;
    return branch_record(start<model::inst>(m::br_unit::update_cnt_cache_sequence_inst, bru), target1, target2, read);
  }

  // Runs through cycle E + k.
  void run_to(std::int64_t k) { run_until(execution + k); }

  model::Cnt_cache_tag& hashed() { return l1->cnt_cache[kIndex][0]; }
  model::Cnt_cache_tag& addressed() { return l1->cnt_cache2[kIndex][0]; }
  std::int64_t cntw(int path, int table, int event) const { return st->CNTW[path][table][event].count; }

  // A fetch read of the count cache in cycle t at the fetch address.
  void fetch_read(std::int64_t t, std::int64_t fetch_addr) { ifu->ifar_read[t % 10] = {t, fetch_addr, 0}; }

  model::L1Icache* l1 = nullptr;
  std::int64_t execution = 0;
};

TEST_F(CountCacheUpdate, AWrongHashedTableIsReplacedAndARightAddressedOneConfirmedInTheFirstAttempt) {
  if (kFourThreads) GTEST_SKIP() << "four threads make one attempt at execution";
  execute(kOtherTarget, kTarget, imfo(1, 0, 1));
  run_to(1);
  EXPECT_EQ(hashed().target, kTarget);
  EXPECT_EQ(hashed().confidence, 1);
  EXPECT_EQ(hashed().tstamp, execution + 1);
  EXPECT_EQ(hashed().tag, get_folded_tag(kFetch + 8, 3, 32));
  EXPECT_EQ(addressed().confidence, 1);
  EXPECT_EQ(addressed().target, 0);  // right: not replaced
  EXPECT_EQ(addressed().tstamp, execution + 1);
  EXPECT_EQ(l1->cnt_cache_arb[kIndex].select, 2);  // one step toward the right table
  EXPECT_EQ(l1->unpred[(kFetch >> 4) & 0x7f].wrong_cnt, 0);
  EXPECT_EQ(cntw(0, 0, 3), 1);
  EXPECT_EQ(cntw(0, 1, 3), 1);
  // The announcement of E + 1 and E + 2.
  const model::Cnt_cache_update_t_tag& s = bru->cnt_cache_update_t[(execution + 2) % 5];
  EXPECT_EQ(s.iid, kBranchId);
  EXPECT_EQ(s.select, 1);
  EXPECT_EQ(s.conf2, 1);
  EXPECT_EQ(s.cnt_cache_wrong, 1);
  EXPECT_EQ(s.cnt_cache2_wrong, 0);
  run_to(3);
  EXPECT_EQ(cntw(0, 0, 7), 1);
  EXPECT_EQ(cntw(0, 0, 5), 1);
  EXPECT_EQ(cntw(0, 1, 5), 1);
  EXPECT_EQ(bru->hold_for_cc_bank_state, 0);  // both written: no hold
  EXPECT_EQ(bru->cc_bank_ifar_block[(execution + 7) % 10].xt, 0);
}

struct GateCase {
  const char* name;
  std::int64_t id, perfect, wg_use, fetch_wg, ifx_recording, taken;
  bool writes;
};

TEST_F(CountCacheUpdate, TheWrongPathRulesThePerfectCacheAndANotTakenBranchDecideWhetherATableIsWritten) {
  if (kFourThreads) GTEST_SKIP() << "four threads make one attempt at execution";
  constexpr std::int64_t kWrong = 800000005;
  const GateCase cases[] = {
      {"correct path", kBranchId, 0, 1, 0, 0, 1, true},
      {"perfect count cache", kBranchId, 1, 1, 0, 0, 1, false},
      {"not taken", kBranchId, 0, 1, 0, 0, 0, false},
      {"wrong path, wg 0", kWrong, 0, 0, 0, 0, 1, false},
      {"wrong path, wg 1", kWrong, 0, 1, 0, 0, 1, true},
      {"wrong path, wg 2 without the switch", kWrong, 0, 2, 0, 0, 1, false},
      {"wrong path, wg 2 with the switch", kWrong, 0, 2, 1, 0, 1, true},
      {"wrong path, ifx_recording 2", kWrong, 0, 1, 0, 2, 1, false},
      {"correct path, ifx_recording 2", kBranchId, 0, 1, 0, 2, 1, true},
  };
  for (const GateCase& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    st->perfect_count_cache = k.perfect;
    bru->wg_use_count_cache = k.wg_use;
    st->fetch_wg[0][3].count = k.fetch_wg;
    st->ifx_recording = k.ifx_recording;
    model::inst* b = execute(kOtherTarget, kTarget, imfo(1, 0, 1));
    b->id = k.id;
    b->actually_taken = k.taken;
    run_to(2);
    EXPECT_EQ(hashed().target, k.writes ? kTarget : 0);
    const int path = k.id > 800000000 ? 1 : 0;
    EXPECT_EQ(cntw(path, 0, 7), 1) << "both attempts are made";
    EXPECT_EQ(cntw(path, 0, k.writes ? 5 : 6), 1);
  }
}

TEST_F(CountCacheUpdate, AWrongPathBranchHeldBackByTheSwitchIsNotedInThePrintWindow) {
  if (kFourThreads) GTEST_SKIP() << "four threads make one attempt at execution";
  bru->wg_use_count_cache = 2;
  bru->pat_debug = 1;
  st->scroll_begin2 = 0;
  st->scroll_end2 = -1;  // a cycle word: no end
  model::inst* b = execute(kOtherTarget, kTarget, imfo(1, 0, 1));
  b->id = 800000005;
  testing::internal::CaptureStderr();
  run_to(1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::HasSubstr(" count cache wg avoid update id 800000005 tr 0  t "));
  bru->wg_use_count_cache = 5;
  execute(kOtherTarget, kTarget, imfo(1, 0, 1))->id = 800000006;
  EXPECT_EXIT(run_until_stop(execution + 1), testing::ExitedWithCode(1),
              testing::HasSubstr("(RUNTIME_CODE_ERROR) code 15 at line"));
}

TEST_F(CountCacheUpdate, ANotTakenBranchWhoseOutcomeAsksForItTakesTheBankHoldAndKeepsFetchOffInEPlusSeven) {
  if (kFourThreads) GTEST_SKIP() << "no bank hold with four threads";
  model::inst* b = execute(kOtherTarget, kTarget, imfo(1, 0, 1));  // the hashed table was wrong
  b->actually_taken = 0;
  run_to(2);
  EXPECT_EQ(cntw(0, 0, 6), 1);
  EXPECT_EQ(cntw(0, 1, 6), 1);
  EXPECT_EQ(bru->cc_bank_ifar_block[(execution + 7) % 10].xt, execution + 7);
  EXPECT_EQ(b->c, 3);  // both tables: the hashed one wrong, the selector not at 3
  EXPECT_EQ(bru->hold_for_cc_bank_state, 0);
  run_to(3);
  EXPECT_EQ(bru->hold_for_cc_bank_state, 3);
  EXPECT_EQ(bru->hold_for_cc_bank_state_end, execution + 9);
  // A second update that reaches its attempt during the hold ends unwritten.
  model::inst* second = execute(kOtherTarget, kTarget, imfo(1, 0, 1));
  second->id = kBranchId + 1;
  run_to(2);
  EXPECT_EQ(hashed().target, 0);
  EXPECT_EQ(cntw(0, 0, 7), 1);  // only the first update's
  EXPECT_FALSE(has_agent(second));
  run_until(execution - 4 + 8);  // the first update's E + 8
  EXPECT_EQ(bru->hold_for_cc_bank_state, 3);
  run_until(execution - 4 + 9);
  EXPECT_EQ(bru->hold_for_cc_bank_state, 0);
  EXPECT_EQ(hashed().target, 0);
}

TEST_F(CountCacheUpdate, AnOutcomeThatNeedsNoTableLeavesFetchFree) {
  if (kFourThreads) GTEST_SKIP() << "no bank hold with four threads";
  execute(kTarget, kTarget, imfo(0, 1, 1))->actually_taken = 0;  // both right, confident, selector 0
  run_to(3);
  EXPECT_EQ(bru->cc_bank_ifar_block[(execution + 7) % 10].xt, 0);
  EXPECT_EQ(bru->hold_for_cc_bank_state, 0);
}

TEST_F(CountCacheUpdate, ATableWhoseIndexSharesABankWithThisCyclesFetchReadIsWrittenInTheNextAttempt) {
  if (kFourThreads) GTEST_SKIP() << "no bank test with four threads";
  struct Case {
    const char* name;
    std::int64_t fetch_addr;  // fetch read of E + 1
    bool hashed_first, addressed_first;
  };
  const Case cases[] = {
      {"both banks busy", kFetch + (8 << 5), false, false},  // index 0x88: bank 0 in both tables
      {"other banks", kFetch + (1 << 5), true, true},        // index 0x81: bank 1
      {"no read in the cycle", -1, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    execute(kOtherTarget, kOtherTarget, imfo(1, 0, 0));
    if (k.fetch_addr >= 0) fetch_read(execution + 1, k.fetch_addr);
    run_to(1);
    EXPECT_EQ(hashed().target, k.hashed_first ? kTarget : 0);
    EXPECT_EQ(addressed().target, k.addressed_first ? kTarget : 0);
    EXPECT_EQ(cntw(0, 0, 0), k.hashed_first ? 0 : 1);
    EXPECT_EQ(cntw(0, 1, 0), k.addressed_first ? 0 : 1);
    run_to(2);
    EXPECT_EQ(hashed().target, kTarget);
    EXPECT_EQ(addressed().target, kTarget);
    EXPECT_EQ(cntw(0, 0, 3), k.hashed_first ? 1 : 0);  // written in attempt 0
  }
}

TEST_F(CountCacheUpdate, AWrongHashedTableBesideARightAddressedOneIsKeptOnlyUnderAStrongSelector) {
  if (kFourThreads) GTEST_SKIP() << "one-bit selector with four threads";
  for (std::int64_t select : {3, 2}) {
    SCOPED_TRACE(select);
    restart();
    hashed().target = 0x7770;
    execute(kOtherTarget, kTarget, imfo(select, 0, 1));
    run_to(1);
    EXPECT_EQ(hashed().target, select == 3 ? 0x7770 : kTarget);
    EXPECT_EQ(l1->cnt_cache_arb[kIndex].select, 3);
  }
}

TEST_F(CountCacheUpdate, InHybridModeAMispredictedBranchLowersTheUseOfAPatternRowOrTakesItsIndexBack) {
  if (kFourThreads) GTEST_SKIP() << "no hybrid mode with four threads";
  for (std::int64_t use : {4, 3}) {
    SCOPED_TRACE(use);
    restart();
    bru->hybrid_pattern_count_cache = 1;
    model::Bcctr_pat_tag& row = bru->bcctr_pat[kIndex][0];
    row.pat_or_cc = row.valid = 1;
    row.use = use;
    addressed().target = 0x7770;
    model::inst* b = execute(kOtherTarget, kOtherTarget, imfo(0, 1, 1) | 1 << 22);
    b->update_cnt_cache = 3;
    b->branch_wrong = 1;
    run_to(1);
    if (use > 3) {
      EXPECT_EQ(row.use, use - 1);
      EXPECT_EQ(row.pat_or_cc, 1);
      EXPECT_EQ(addressed().target, 0x7770);
      EXPECT_EQ(st->PAT_CACHE[5].count, 1);
    } else {
      EXPECT_EQ(row.pat_or_cc, 0);
      EXPECT_EQ(row.valid, 0);
      EXPECT_EQ(row.use, 4);  // 5, less one for the replacement
      EXPECT_EQ(row.iaddr, kFetch + 8);
      EXPECT_EQ(addressed().target, kTarget);
      EXPECT_EQ(addressed().confidence, 1);
      EXPECT_EQ(st->PAT_CACHE[6].count, 1);
    }
  }
}

TEST_F(CountCacheUpdate, ABranchOfAFlushedPathEndsInEOrEPlusOneWithoutWriting) {
  struct Case {
    const char* name;
    std::int64_t flush_id, at;  // the flush raised before cycle E + at
    bool ends;
  };
  const Case cases[] = {{"flushed before E", kBranchId - 1, 0, true},
                        {"flushed in E + 1", kBranchId - 1, 1, true},
                        {"the flush keeps the branch", kBranchId, 0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    model::inst* b = execute(kOtherTarget, kTarget, imfo(1, 0, 1));
    if (k.at == 1) run_to(0);
    map->flush[0].on = 1;
    map->flush[0].id = k.flush_id;
    run_to(k.at);
    EXPECT_EQ(has_agent(b), !k.ends);
    run_to(2);
    EXPECT_EQ(hashed().target, k.ends ? 0 : kTarget);
  }
}

// Four threads: branch execution's own attempt, on the branch's record.
TEST_F(CountCacheUpdate, WithFourThreadsTheAttemptTrainsTheOneBitSelectorAndTheSearchedAddressTable) {
  if (!kFourThreads) GTEST_SKIP() << "four-thread count cache";
  model::inst* b = branch_record(record<model::inst>(), kOtherTarget, kTarget, 0);
  b->update_cnt_cache = 1;
  b->iaddr = 0x2008;  // set 2, tag 0x200
  auto& set = l1->cnt_cache2[2];
  for (std::size_t w = 0; w < std::size(set); ++w) set[w].tstamp = 10 + static_cast<std::int64_t>(w);
  set[5].tstamp = 3;  // the oldest way
  set[9].tag = 0x200;
  set[9].target = kTarget;
  set[9].confidence = 3;
  EXPECT_EQ(sub_call(m::ifetch_unit::update_cnt_cache_inst, ifu, b), 1);
  EXPECT_EQ(hashed().target, kTarget);
  EXPECT_EQ(hashed().tag, (0x2008 >> 9) & 0xff);
  EXPECT_EQ(hashed().confidence, 1);
  EXPECT_EQ(l1->cnt_cache_arb[kIndex].select, 1);  // the hashed table wrong, the address table right
  EXPECT_EQ(set[9].confidence, 3);                 // a hit stays saturated
  EXPECT_EQ(set[9].tstamp, last_cycle());
  EXPECT_EQ(set[5].target, 0);
  // A wrong address table misses in another set: the oldest way is replaced.
  b->iaddr = 0x2004;  // set 1
  b->guess_info.target_addr2 = kOtherTarget;
  l1->cnt_cache2[1][7].tstamp = -1;
  sub_call(m::ifetch_unit::update_cnt_cache_inst, ifu, b);
  EXPECT_EQ(l1->cnt_cache2[1][7].target, kTarget);
  EXPECT_EQ(l1->cnt_cache2[1][7].tag, (0x2004 >> 4) & 0xfffffff);
  EXPECT_EQ(l1->cnt_cache2[1][7].confidence, 1);
}

}  // namespace
}  // namespace branch_test
