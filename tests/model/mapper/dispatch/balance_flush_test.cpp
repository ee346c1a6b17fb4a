// The SMT balance-flush decision, on a core prepared by the test: thread 1
// holds completion-table entries behind a long miss while dispatch is
// rejected every cycle.
#include <numeric>

#include "kernel/parms/run_parameters.hpp"
#include "tests/model/mapper/dispatch/admission_fixture.hpp"

namespace dispatch_test {
namespace {

using model::inst;

constexpr std::int64_t kSlow = 1;  // the thread behind a long miss

// The helpers build up one decision: long_miss makes a thread a candidate, rejected_before fills
// the history of the previous cycles, and reject runs the cycle that decides. The prepared state
// is read relative to next_cycle(), so a run_cycles between these calls would shift every age and
// slot.
class BalanceTest : public AdmissionTest {
 protected:
  void SetUp() override {
    AdmissionTest::SetUp();
    kernel::run_parameters.trace_grup_alg = 2;  // thread groups by the low bit
    // Far enough back that the quiet time since the last balance flush holds no decision up; tests
    // of that limit write their own value afterwards.
    map_->balanced_flush_time = next_cycle() - 100;
  }
  // Dispatch was rejected in each of the `cycles` cycles before the next one
  // but `skipped` cycles back.
  void rejected_before(int cycles, int skipped = 0) {
    // The history is a ring of seven slots picked by cycle modulo 7. Adding 700, a multiple of 7,
    // keeps the dividend from going negative early in a run: cycle 3 with back 5 gives 698 % 7 =
    // 5. A skipped value of 0 leaves no gap, since back starts at 1.
    for (int back = 1; back <= cycles; ++back)
      if (back != skipped) map_->dispatch_hold[0][(next_cycle() - back + 700) % 7].xt = next_cycle() - back;
  }
  // One reject of an op of thread t in the next cycle, with logjam flags set.
  inst* reject(std::int64_t t = 0) {
    map_->dispatch_stalls = 0;  // the stage agent's clear at the start of a cycle
    inst* o = leader({m::mapper::check_balance_flush_inst}, 1, t);
    o->x = 0;
    run_cycles(1);
    return o;
  }
  // Thread t misses in the L2 (a demand load) and holds n entries; its two
  // oldest flushable entries, 4 + t and 6 + t, share iid 500 and carry their
  // index + 40 as group.
  void long_miss(std::int64_t t, std::int64_t entries, std::int64_t miss_age = 0) {
    // Each thread gets its own miss entry, so two threads can miss at once.
    model::LMQ_tag& e = dc_->LMQ[2 + t];
    e.using_ = e.L2_miss_pending = 1;
    e.trace_lmq = t;
    dc_->L2_miss_counter[t] = {next_cycle() - miss_age, 0};
    // The entry count is set by hand and is not derived from the table: only two entries are made
    // valid below, whatever n is.
    map_->flush[t].gct_used = entries;
    // Thread 0 takes entries 4 and 6, thread 1 takes 5 and 7. A thread 2 would overwrite entry 6,
    // so use this helper for threads 0 and 1 together only.
    for (int k : {4, 6}) {
      model::Cmpl_tag& c = map_->cmpl[k + t];
      c.valid = 1;
      c.trace_cmp = t;
      c.iid = 500;
      c.gid = 40 + k + t;
      c.grp_number[0].number_in_group_arch = 1;
    }
  }
  // The flag is up from the decision until the flush goes out or the candidate drops out.
  bool watching() const { return map_->balance_flush_in_progress == 1; }
  // Sums all the bins, so an expected 0 rules out a count under any reason.
  std::int64_t bal_flush_counts() const {
    return std::accumulate(std::begin(st_->BAL_FLUSH), std::end(st_->BAL_FLUSH), std::int64_t{0},
                           [](std::int64_t s, const model::Count_tag& c) { return s + c.count; });
  }
};

TEST_F(BalanceTest, TheFirstPassRecordsTheRejectAndItsReasons) {
  // Seven cycles back falls in the same slot. The stale count 3 and reasons 0xff would show up as
  // 4 and 0x1ff if the reject added to them instead of clearing first.
  map_->dispatch_hold[0][next_cycle() % 7] = {next_cycle() - 7, 0, 3, 0xff};
  map_->lj_rename = map_->lj_vmx_issue_q = 1;
  inst* o = reject(1);
  const model::Dispatch_hold_tag& h = map_->dispatch_hold[0][(next_cycle() - 1) % 7];
  EXPECT_EQ(h.xt, next_cycle() - 1);
  EXPECT_EQ(h.tr, 1);
  EXPECT_EQ(h.num, 1) << "the first reject of a cycle clears the slot";
  // Bits 1 and 8, one for each flag raised above: 0x2 + 0x100.
  EXPECT_EQ(h.reason, 0x102);
  EXPECT_EQ(answer(o), 1);
  EXPECT_EQ(o->x, 1);
}

TEST_F(BalanceTest, ADecisionNeedsSevenRejectedCyclesAndQuietSinceTheLastFlush) {
  if (kThreads == 1) GTEST_SKIP() << "one thread never decides";
  struct Case {
    const char* what;
    bool gap;
    std::int64_t since_last_flush;
    bool decides;
  };
  const Case cases[] = {
      {"seven in a row", false, 100, true},
      {"one cycle without a reject", true, 100, false},
      {"ten cycles after a balance flush", false, 10, false},
      {"eleven cycles after", false, 11, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    long_miss(kSlow, 5);
    // Six earlier rejects plus the one made by reject() give the seven in a row; the gap case
    // leaves out the cycle three back.
    rejected_before(6, k.gap ? 3 : 0);
    map_->balanced_flush_time = next_cycle() - k.since_last_flush;
    reject();
    EXPECT_EQ(watching(), k.decides);
  }
}

TEST_F(BalanceTest, AWatchedCandidateIsFlushedBackToItsOldestGroup) {
  if (kThreads == 1) GTEST_SKIP() << "one thread never decides";
  long_miss(kSlow, 5);
  map_->complete[kSlow].cur_gtag = 77;
  rejected_before(6);
  reject();
  ASSERT_TRUE(watching());
  const std::int64_t decided = next_cycle() - 1;
  // The deciding cycle makes the first check and these eight cycles the next eight, so the tenth
  // check comes in the single cycle run after them.
  run_cycles(8);
  EXPECT_TRUE(balance_flushes.empty()) << "ten checks, nine waits";
  run_cycles(1);
  ASSERT_EQ(balance_flushes.size(), 1u);
  const FrontFlush& f = balance_flushes[0];
  EXPECT_DOUBLE_EQ(f.at, decided + 9);
  EXPECT_EQ(f.thread, kSlow);
  EXPECT_EQ(f.z, 500);
  EXPECT_EQ(f.x, 46 + kSlow) << "the later of two entries of one iid";
  EXPECT_EQ(f.w, 5);
  EXPECT_FALSE(watching());
  EXPECT_EQ(map_->balanced_flush_time, decided + 9);
  EXPECT_EQ(map_->flush[kSlow].last_balance_flush_id, 77);
  EXPECT_EQ(map_->flush[kSlow].last_balance_flush_cnt, 1);
  if (!kFour) EXPECT_EQ(st_->BAL_FLUSH[1].count, 1);
}

TEST_F(BalanceTest, WhoIsACandidate) {
  if (kThreads == 1) GTEST_SKIP() << "one thread never decides";
  struct Case {
    const char* what;
    std::int64_t entries, miss_age;
    bool prefetched, nest_wait;  // the miss serves a prefetch; a request waits in the nest, no L2 miss pending
    std::int64_t flushes_at_tag;
    bool candidate;
  };
  // The cases sit on both sides of each limit: entries, where four threads need one more than the
  // other builds, miss age, which still passes at 9000000, and flushes at one completion tag,
  // which still pass at 98.
  const Case cases[] = {
      {"three entries", 3, 0, false, false, 0, !kFour},
      {"four entries", 4, 0, false, false, 0, true},
      {"two entries", 2, 0, false, false, 0, false},
      {"a miss 9000000 cycles old", 5, 9000000, false, false, 0, true},
      {"one cycle older", 5, 9000001, false, false, 0, false},
      {"a prefetch", 5, 0, true, false, 0, false},
      {"a nest wait of any age", 5, 9000001, false, true, 0, !kFour},
      {"98 flushes at the completion tag", 5, 0, false, false, 98, true},
      {"99 flushes", 5, 0, false, false, 99, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    long_miss(kSlow, k.entries, k.miss_age);
    model::LMQ_tag& e = dc_->LMQ[2 + kSlow];
    e.prefetched = k.prefetched;
    if (k.nest_wait) {
      e.L2_miss_pending = 0;
      e.nest_status = 7;
    }
    // Equal tags make the flush count apply to the thread's current completion tag.
    map_->complete[kSlow].cur_gtag = map_->flush[kSlow].last_balance_flush_id = 12;
    map_->flush[kSlow].last_balance_flush_cnt = k.flushes_at_tag;
    rejected_before(6);
    reject();
    EXPECT_EQ(watching(), k.candidate);
    // The nest wait restarts the miss counter in the deciding cycle, which is why the old age set
    // by long_miss does not rule the thread out.
    if (k.nest_wait && !kFour) EXPECT_EQ(dc_->L2_miss_counter[kSlow].xt, next_cycle() - 1);
  }
}

TEST_F(BalanceTest, AllThreadsCandidatesFlushNothing) {
  if (kThreads != 2) GTEST_SKIP() << "two threads";
  long_miss(0, 5);
  long_miss(1, 5);
  rejected_before(6);
  reject();
  // Longer than the nine cycles from a decision to its flush, so a late flush would be seen.
  run_cycles(12);
  EXPECT_TRUE(balance_flushes.empty());
  EXPECT_EQ(bal_flush_counts(), 0);
  EXPECT_FALSE(watching());
}

TEST_F(BalanceTest, ACandidateWhoseEntriesChangeDropsOutAndEndsTheWatch) {
  if (kThreads == 1) GTEST_SKIP() << "one thread never decides";
  long_miss(kSlow, 5);
  rejected_before(6);
  reject();
  ASSERT_TRUE(watching());
  // The decision was made with 5 entries; the next check finds 6 and ends the watch.
  map_->flush[kSlow].gct_used = 6;
  run_cycles(1);
  EXPECT_FALSE(watching());
  run_cycles(10);
  EXPECT_TRUE(balance_flushes.empty());
  EXPECT_EQ(bal_flush_counts(), 0);
}

TEST_F(BalanceTest, FlushDistancesCountInTheirBins) {
  if (kThreads == 1) GTEST_SKIP() << "one thread never decides";
  for (std::int64_t apart : {600, 498}) {
    SCOPED_TRACE(apart);
    SetUp();
    long_miss(kSlow, 5);
    rejected_before(6);
    // With 600 the flush lands 600 cycles after the previous one and counts in the last bin
    // checked, 499; 498 has a bin of its own. At the decision the distances are 591 and 489, well
    // past the quiet time.
    map_->balanced_flush_time = next_cycle() + 9 - apart;  // the flush comes nine cycles after the decision
    reject();
    run_cycles(9);
    ASSERT_EQ(balance_flushes.size(), 1u);
    EXPECT_EQ(st_->balance_flush_cycle[apart == 600 ? 499 : 498].count, 1);
  }
}

TEST_F(BalanceTest, TheStallBitsOfADecisionCountByTheSideThatStalled) {
  if (kThreads == 1) GTEST_SKIP() << "one thread never decides";
  long_miss(kSlow, 5);
  rejected_before(6);
  map_->lj_rename = map_->lj_load_q_used = 1;
  reject(1);  // the only reject of the cycle, thread group 1
  // The last index is the reason's bit number: 1 for rename and 5 for the load queue, while 0
  // stays empty because its flag was not raised.
  EXPECT_EQ(st_->balance_stall[2][0][1].count, 1);
  EXPECT_EQ(st_->balance_stall[2][0][5].count, 1);
  EXPECT_EQ(st_->balance_stall[2][0][0].count, 0);
}

TEST_F(BalanceTest, FourThreadsFlushTheRejectingThreadFromItsOpFirst) {
  if (!kFour) GTEST_SKIP() << "four threads";
  long_miss(kSlow, 5);
  dc_->L2_miss_counter[kSlow].type = 1;  // a translation miss
  rejected_before(6);
  inst* o = reject(kSlow);
  ASSERT_EQ(hold_flushes.size(), 1u);
  EXPECT_EQ(hold_flushes[0].code, 61);
  EXPECT_EQ(hold_flushes[0].thread, kSlow);
  EXPECT_EQ(map_->balanced_flush_other_guy_time, next_cycle() - 1);
  map_->flush[kSlow].on = 1;  // its own flush, from the rejected op
  map_->flush[kSlow].id = o->id - 1;
  run_cycles(9);
  ASSERT_EQ(balance_flushes.size(), 1u);
  EXPECT_EQ(balance_flushes[0].w, 7);
  EXPECT_EQ(bal_flush_counts(), 0);
}

TEST_F(BalanceTest, OneThreadIsNeverBalanceFlushed) {
  if (kThreads != 1) GTEST_SKIP() << "one thread";
  long_miss(0, 20);
  // Twenty rejects in a row cover the seven a decision needs and the nine cycles to a flush, so
  // only the thread count can prevent one. The history is still written.
  for (int c = 0; c < 20; ++c) reject();
  EXPECT_EQ(map_->dispatch_hold[0][(next_cycle() - 1) % 7].xt, next_cycle() - 1);
  EXPECT_EQ(map_->first_to_check_balance, next_cycle() - 1);
  EXPECT_FALSE(watching());
  EXPECT_TRUE(balance_flushes.empty());
}

}  // namespace
}  // namespace dispatch_test
