// The write at finish on hand-made register-cache states: installs, victims,
// locked ways, extended GPRs, false castouts, the statistics and the four-thread
// rules.
#include <gtest/gtest.h>

#include "tests/model/mapper/rename/rename_fixture.hpp"

namespace rename_test {
namespace {

namespace mm = model::methods::mapper;

// Four-thread builds follow other rules in the tests below: no castouts, one shared false-castout
// count, extended GPRs cached and a row hash for every thread. Most tests therefore skip on this
// flag or change their numbers by it.
constexpr bool kFour = kThreads == 4;

class UpdateAmcTest : public RenameTest {
 protected:
  // A one-thread build has a single rename pool and cache table, so these accessors fold the group
  // to 0 there; with g = 1 they reach pool 0 instead of running past the table.
  model::Rename_entry_tag& gpr(int g, int i) { return map_->gpr_rename[kThreads == 1 ? 0 : g][i]; }
  model::Rename_entry_tag& fpr(int g, int i) { return map_->fpr_rename[kThreads == 1 ? 0 : g][i]; }
  auto& amc_gpr(int g) { return map_->amc_gpr[kThreads == 1 ? 0 : g]; }
  // The group is not folded here: the count of group 1 is read in the one-thread build too, by the
  // test of a finish's own group. One number covers real and false castouts, so a test has to know
  // how many of each it expects.
  std::int64_t castouts_and_false_castouts(int g) const { return map_->castout_queue_used[g].used; }
  // Counters are indexed by group, thread and counter number; thread index kThreads, one past the
  // last thread, is the sum over the threads.
  template <class Table>
  static std::int64_t stat(const Table& table, int g, int t, int k) {
    return table[g][t][k].count;
  }
};

// GPR 5 of thread 1 maps to row 5 ^ 16 = 21. Both ways there hold other registers, stamped 40 and
// 60, so the write takes way 0 and GPR 9 has to move to the SAR.
TEST_F(UpdateAmcTest, AMissCastsOutTheOlderWayAndInstallsTheValue) {
  if (kThreads != 2) GTEST_SKIP() << "the two-thread row masks";
  // The finish then runs in cycle 100, which gives the expected stamp of 100 and a lock up to 102,
  // two cycles on.
  run_cycles(100);
  cache(map_->amc_gpr[1][21][0], 9, 1, 40);
  cache(map_->amc_gpr[1][21][1], 7, 1, 60);
  // Two rename entries hold GPR 9 of thread 1. The castout must pick entry 30, the older value,
  // and leave entry 31 to deallocate as usual.
  hold_value(gpr(1, 30), 9, 1, 0);
  hold_value(gpr(1, 31), 9, 1, 12);  // a younger value of GPR 9
  hold_value(gpr(1, 40), 7, 1, 0);
  model::inst* op = new_op(1, 1);
  give_target(op, 0, 5, &gpr(1, 50));
  // Distinct values in fields the call must leave alone, so that a stray write to one of them
  // shows below.
  op->a = 11;
  op->b = 22;
  op->z = 33;
  call_on(op, mm::update_amc_inst);
  const auto& way = map_->amc_gpr[1][21][0];
  EXPECT_EQ(way.reg_amc, 5);
  EXPECT_EQ(way.trace_amc, 1);
  EXPECT_EQ(way.tstamp, 100);
  EXPECT_EQ(way.locked, 102);
  EXPECT_EQ(map_->gpr_arch[1][5].index, 100000);
  EXPECT_EQ(gpr(1, 30).stop_dealloc, 1) << "the oldest value entry goes to the castout queue";
  EXPECT_EQ(gpr(1, 31).stop_dealloc, 0);
  EXPECT_EQ(map_->gpr_sar[1][9].arch_reg, 9);
  EXPECT_EQ(map_->gpr_sar[1][9].not_in_amc, 1);
  EXPECT_EQ(castouts_and_false_castouts(1), 1) << "one castout, no false castout";
  EXPECT_EQ(op->x, 3);
  EXPECT_EQ(op->a, 11);
  EXPECT_EQ(op->b, 22);
  EXPECT_EQ(op->z, 33);
  EXPECT_EQ(op->y, 0);
  // The queue entry is written by a separate agent some cycles after the finish, so it can't be
  // checked right after the call.
  run_cycles(3);
  const auto& entry = map_->castout_queue[0];
  EXPECT_EQ(entry.iid, 500);
  EXPECT_EQ(entry.rreg, 9) << "the castout agent's copy carries class, thread and entry";
  EXPECT_EQ(entry.ttrace, 1);
  EXPECT_EQ(entry.ttype, 0);
  // The index comes from the victim's register, 9 ^ 16 = 25, and not from row 21, where this test
  // placed it by hand.
  EXPECT_EQ(entry.amc_index, 9 ^ 16);

  // Way 0 now carries stamp 100 and way 1 still 60, so the second miss evicts GPR 7 from way 1.
  model::inst* next = new_op(3, 1, 501);  // thread 3 shares thread 1's row mask
  give_target(next, 0, 5, &gpr(1, 51));
  call_on(next, mm::update_amc_inst);
  EXPECT_EQ(next->y, 1) << "the next miss in the row picks the other way";
  EXPECT_EQ(map_->gpr_sar[1][7].valid, 1);
}

// A store-conditional's address op frees its group's older writers of its base
// register before they finish: such a writer's value is superseded and must
// not enter the cache, where it would stand for a value no rename entry holds.
TEST_F(UpdateAmcTest, ATargetWhoseEntryAYoungerWriterFreedIsNotInstalled) {
  struct Case {
    const char* what;
    bool freed;      // the entry is free
    bool given_out;  // the entry names another op
    bool installed;
  };
  const Case cases[] = {
      {"freed", true, false, false},
      {"given out again", false, true, false},
      {"still its own", false, false, true},
  };
  const int g = 0;
  run_cycles(5);
  std::int64_t id = 700;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case starts from an empty cache, so a match found below can only come from its own
    // finish.
    for (auto& row : amc_gpr(g))
      for (auto& way : row) way.valid = 0;
    model::inst* op = new_op(0, g, ++id);
    give_target(op, 0, 22, &gpr(g, 90));
    if (k.freed) gpr(g, 90).valid = 0;
    // The op's own id is the current id, so id + 1 names a different op while the entry stays
    // valid: ownership alone must block the install.
    if (k.given_out) gpr(g, 90).wid = id + 1;
    call_next_cycle(op, mm::update_amc_inst);
    run_cycles(1);
    bool cached = false;
    for (const auto& row : amc_gpr(g))
      for (const auto& way : row) cached = cached || (way.valid == 1 && way.reg_amc == 22 && way.trace_amc == 0);
    EXPECT_EQ(cached, k.installed);
    EXPECT_EQ(castouts_and_false_castouts(g), 1) << "no castout; the finish holds its false castout";
    // False castouts hold their place for 3 cycles, or 6 with four threads; 8 cycles bring the
    // count back to zero before the next case expects exactly 1.
    run_cycles(8);
  }
}

TEST_F(UpdateAmcTest, ALockedVictimSendsTheNewValueToTheSar) {
  if (kFour) GTEST_SKIP() << "no castouts in the four-thread build";
  run_cycles(10);
  for (const bool fpr_class : {false, true}) {
    const std::int64_t t = next_cycle();
    // Target numbers carry the class: 4 is GPR 4 and 104 is FPR 4, and both use row 4 for thread
    // 0.
    auto& row = fpr_class ? map_->amc_fpr[0][4] : amc_gpr(0)[4];
    // The stamps lie two cycles before the finish, the same distance the first test finds between
    // a write's stamp and its lock.
    cache(row[0], 30, 0, t - 2);
    cache(row[1], 31, 0, t - 2);
    model::Rename_entry_tag& target = fpr_class ? fpr(0, 60) : gpr(0, 60);
    hold_value(target, 4, 0);
    model::inst* op = new_op(0, 0);
    give_target(op, 0, fpr_class ? 104 : 4, &target);
    const std::int64_t locked_before = stat(stat_->AMC_stats, 0, 0, fpr_class ? 72 : 71);
    call_on(op, mm::update_amc_inst);
    EXPECT_EQ(row[1].reg_amc, 31) << "nothing installed";
    EXPECT_EQ((fpr_class ? map_->fpr_sar[0][4] : map_->gpr_sar[0][4]).valid, 1);
    // With no way to take it, the new value is itself cast out, so its rename entry must be kept
    // until the castout has read it.
    EXPECT_EQ(target.stop_dealloc, 1);
    EXPECT_EQ(stat(stat_->AMC_stats, 0, 0, fpr_class ? 72 : 71), locked_before + 1);
    EXPECT_EQ(stat(stat_->AMC_stats, 0, kThreads, fpr_class ? 72 : 71), locked_before + 1) << "all-threads cell";
    EXPECT_EQ(castouts_and_false_castouts(0), 1) << "the castout and no false castout";
    // Lets the GPR castout leave the count before the FPR pass checks for exactly 1.
    run_cycles(8);
  }
}

TEST_F(UpdateAmcTest, AnExtendedGprNeverEntersTheCacheAndUsesBankEight) {
  if (kFour) GTEST_SKIP() << "the four-thread build caches extended GPRs";
  model::inst* op = new_op(0, 0);
  hold_value(gpr(0, 70), 33, 0);
  give_target(op, 0, 33, &gpr(0, 70));
  const std::int64_t t = next_cycle();
  call_on(op, mm::update_amc_inst);
  for (const auto& row : amc_gpr(0))
    for (const auto& way : row) EXPECT_EQ(way.valid, 0);
  EXPECT_EQ(map_->gpr_sar[0][33].valid, 1);
  // The finish ran in cycle t, so this reaches t + 5, the cycle of the SAR write. The bank's ring
  // has 16 slots, and the stored cycle tells this write from an older one in the same slot.
  run_cycles(5);
  EXPECT_EQ(map_->gpr_sar_bank_used[8][(t + 5) & 15].xtime_write, t + 5);
  EXPECT_EQ(map_->gpr_castout, 1);
}

TEST_F(UpdateAmcTest, TwoFinishesOfARegisterInACycleHoldFalseCastoutsOfThreeAndOneCycles) {
  const int g = 0;
  run_cycles(5);
  // A hit needs no castout, so the counts below consist of false castouts alone.
  cache(amc_gpr(g)[6][1], 6, 0, 1);  // both hit
  model::inst* first = new_op(0, g, 601);
  model::inst* second = new_op(0, g, 602);
  for (model::inst* op : {first, second}) {
    give_target(op, 0, 6, &gpr(g, 80));
    call_next_cycle(op, mm::update_amc_inst);
  }
  // Both finishes run in this one cycle; the checks that follow are 1, 3 and 6 cycles later.
  run_cycles(1);
  const std::int64_t used = castouts_and_false_castouts(g);
  EXPECT_EQ(used, 2);
  run_cycles(1);
  EXPECT_EQ(castouts_and_false_castouts(g), kFour ? 2 : 1) << "the second holds 1 cycle";
  run_cycles(2);
  EXPECT_EQ(castouts_and_false_castouts(g), kFour ? 2 : 0) << "the first holds 3 cycles";
  run_cycles(3);
  EXPECT_EQ(castouts_and_false_castouts(g), 0) << "four threads: 6 cycles each";
}

TEST_F(UpdateAmcTest, AFinishHoldsFalseCastoutsInItsOwnGroupsCount) {
  if (kFour) GTEST_SKIP() << "the four-thread build keeps one count";
  run_cycles(5);
  // Calls the false-castout check on its own, with the targets given directly: 6 is a GPR and 107
  // is FPR 7.
  model::inst* op = new_op(0, 1, 603);
  op->reg_write_A = 6;
  op->reg_write_B = 107;
  call_next_cycle(op, mm::check_false_casout_inst);
  run_cycles(1);
  EXPECT_EQ(castouts_and_false_castouts(1), 2) << "a GPR and an FPR target, each holding a place";
  EXPECT_EQ(castouts_and_false_castouts(0), 0) << "the other group's count";
  run_cycles(3);
  EXPECT_EQ(castouts_and_false_castouts(1), 0) << "each held for 3 cycles";
}

TEST_F(UpdateAmcTest, ThreeMissingTargetsStartThreeCastoutsAndCountOneMissingOp) {
  if (kFour) GTEST_SKIP() << "no castouts in the four-thread build";
  model::inst* op = new_op(0, 0);
  for (int x = 0; x < 3; ++x) {
    const int reg = x + 1;
    // Both ways get the same stamp, and just the way 1 register is backed by a rename entry.
    // Target 2, for example, finds 12 and 22 in row 2, with the value of 22 in entry 91.
    cache(amc_gpr(0)[reg][0], reg + 10, 0, 1);
    cache(amc_gpr(0)[reg][1], reg + 20, 0, 1);
    hold_value(gpr(0, 90 + x), reg + 20, 0);
    give_target(op, x, reg, &gpr(0, 100 + x));
  }
  run_cycles(5);
  // Counter 8 rises once per op with a miss and counter 11 once per missing target, so the same
  // finish adds 1 to one and 3 to the other.
  const std::int64_t missing_ops = stat(stat_->AMC_gpr, 0, 0, 8);
  const std::int64_t missing_targets = stat(stat_->AMC_gpr, 0, 0, 11);
  call_on(op, mm::update_amc_inst);
  EXPECT_EQ(castouts_and_false_castouts(0), 3);
  EXPECT_EQ(stat(stat_->AMC_gpr, 0, 0, 8), missing_ops + 1);
  EXPECT_EQ(stat(stat_->AMC_gpr, 0, 0, 11), missing_targets + 3);
  EXPECT_EQ(stat(stat_->AMC_all, 0, 0, 9), 1);
  EXPECT_EQ(stat(stat_->AMC_all, 0, 0, 1), 1);
}

TEST_F(UpdateAmcTest, AnOpWithoutCachedClassesCountsOnlyItsFinish) {
  model::inst* op = new_op(0, 0);
  // Numbers from 200 up fall outside both cached classes, so no rename entry is needed.
  give_target(op, 0, 203, nullptr);  // a condition-register field
  call_on(op, mm::update_amc_inst);
  EXPECT_EQ(stat(stat_->AMC_all, 0, 0, 1), 1);
  EXPECT_EQ(stat(stat_->AMC_all, 0, 0, 0), 0);
  EXPECT_EQ(castouts_and_false_castouts(0), 0);
}

TEST_F(UpdateAmcTest, ATargetBeyondTheSarIsRefused) {
  if (kFour) GTEST_SKIP() << "no SAR copies in the four-thread build";
  model::inst* op = new_op(0, 0);
  // 170 stands for FPR 70, which has no SAR place.
  give_target(op, 0, 170, &fpr(0, 3));
  // The call is only scheduled here. It has to run inside EXPECT_EXIT, whose child process takes
  // the exit; run at once, it would end the test program itself.
  call_next_cycle(op, mm::update_amc_inst);
  EXPECT_EXIT(run_until_stop(next_cycle()), testing::ExitedWithCode(1), "ERROR: fpr reg > max id 500 trace 0");
}

// A row hash's thread: past the row masks the hash stops the run with runtime
// error 15 (the four-thread build hashes every thread); the bank hash has no
// body and always stops it.
struct RowHash {
  model::MethodId method;
  std::int64_t thread;
  bool stops;
};

using RowHashTest = RenameCaseTest<RowHash>;

TEST_P(RowHashTest, StopsTheRunWhereTheThreadHasNoRow) {
  const RowHash& h = GetParam();
  model::inst* op = new_op(0, 0);
  op->trace = h.thread;
  op->reg = 9;
  if (!h.stops) {
    EXPECT_EQ(call_on(op, h.method), 1);
    return;
  }
  call_next_cycle(op, h.method);
  EXPECT_EXIT(run_until_stop(next_cycle()), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

// The highest thread of the build must hash, while thread 8 lies past the row masks and passes
// just in the four-thread build.
INSTANTIATE_TEST_SUITE_P(Hashes, RowHashTest,
                         testing::Values(RowHash{mm::amc_hash_inst, kThreads - 1, false},
                                         RowHash{mm::amc_hash_inst, 8, !kFour}, RowHash{mm::bank_hash_inst, 0, true}));

TEST_F(UpdateAmcTest, TheFourThreadWriteRefreshesHitsAndInstallsWithoutCastouts) {
  if (!kFour) GTEST_SKIP() << "the four-thread rules";
  run_cycles(10);
  auto& row = map_->amc_gpr[0][5];
  cache(row[0], 5, 0, 3);
  cache(row[1], 37, 0, 4);  // 37 - 32 shares row 5; no extended-GPR exception
  row[1].age_out = 1;
  model::inst* op = new_op(0, 0);
  give_target(op, 0, 5, &map_->gpr_rename[0][10]);
  give_target(op, 1, 101, &map_->fpr_rename[0][10]);
  call_on(op, mm::update_amc_inst);
  EXPECT_EQ(row[0].tstamp, 10) << "a hit refreshes the time stamp";
  for (const auto& r : map_->amc_fpr[0])
    for (const auto& way : r) EXPECT_EQ(way.valid, 0) << "FPR targets are never cached";
  model::inst* miss = new_op(0, 0, 501);
  give_target(miss, 0, 21, &map_->gpr_rename[0][11]);
  // An aged-out way is the one to replace; the install must clear the mark again and start its
  // usage at 1.
  map_->amc_gpr[0][21][1].age_out = 1;
  call_on(miss, mm::update_amc_inst);
  const auto& installed = map_->amc_gpr[0][21][1];
  EXPECT_EQ(installed.reg_amc, 21);
  EXPECT_EQ(installed.usage, 1);
  EXPECT_EQ(installed.age_out, 0);
  EXPECT_EQ(stat(stat_->AMC_stats, 0, 0, 67), 1);
  // Two come from the first op's GPR and FPR targets and one from the miss a cycle later, all
  // still within their 6 cycles.
  EXPECT_EQ(map_->castout_queue_used[0].used, 3) << "false castouts of 6 cycles, no castout";
}

}  // namespace
}  // namespace rename_test
