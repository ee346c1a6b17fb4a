// The castout queue with castout agents started on prepared records, the
// completion hold for castout room and the false castouts at finish.
#include <gtest/gtest.h>

#include <string>

#include "tests/model/mapper/rename/rename_fixture.hpp"

namespace rename_test {
namespace {

namespace mm = model::methods::mapper;

constexpr bool kFour = kThreads == 4;
// Builds in which both thread groups cast out under the timing tested here; four threads have
// rules and tests of their own.
constexpr bool kTwoGroups = kThreads == 2 || kThreads == 8;

class CastoutTest : public RenameTest {
 protected:
  void SetUp() override {
    RenameTest::SetUp();
    run_cycles(10);
  }

  // The one-thread build keeps a single pool, so any group maps to index 0 there.
  model::Rename_entry_tag& entry(int g, int i) { return map_->gpr_rename[kThreads == 1 ? 0 : g][i]; }

  // A castout of GPR `reg` of a thread whose value entry `index` holds it,
  // started in the next cycle.
  model::inst* start_castout(std::int64_t thread, std::int64_t group, int index, std::int64_t reg,
                             std::int64_t id = 500) {
    model::Rename_entry_tag& e = entry(static_cast<int>(group), index);
    hold_value(e, reg, thread);
    // Set before the castout so that its effects show: the first test finds this flag cleared and
    // the freed register counted under index 2, the quad given here.
    e.stop_dealloc = 1;
    e.quad = 2;
    model::inst* op = new_op(thread, group, id);
    op->b = 0;
    op->a = index;
    op->reg = reg;
    // This only schedules the agent. The caller must read next_cycle() before the start and run
    // the cycles itself.
    start_on(op, mm::sar_castout_queue_inst);
    return op;
  }

  std::int64_t used(int g) const { return map_->castout_queue_used[g].used; }
};

TEST_F(CastoutTest, AnIdleCastoutWritesInItsSixthCycleAndLeavesInItsEighth) {
  const std::int64_t t = next_cycle();
  // Read before the castout starts, so the final check is for a drop of one from whatever the
  // fixture left in use.
  const std::int64_t gpr_used = map_->gpr_used[0].count;
  start_castout(0, 0, 40, 3);
  const model::Rename_entry_tag& e = entry(0, 40);
  // The place is counted from t to t + 6, the queue entry is held from t + 3 to t + 6, and the
  // rename entry turns invalid at t + 5. At t + 7 both the place and the queue entry are free.
  for (std::int64_t cycle = t; cycle <= t + 7; ++cycle) {
    run_cycles(1);
    SCOPED_TRACE("cycle t + " + std::to_string(cycle - t));
    EXPECT_EQ(used(0), cycle < t + 7 ? 1 : 0);
    EXPECT_EQ(map_->castout_queue[0].iid, cycle >= t + 3 && cycle < t + 7 ? 500 : 0);
    EXPECT_EQ(e.valid, cycle < t + 5 ? 1 : 0);
  }
  // The register is ready 3 cycles after the write, at t + 8, or 4 after it with four threads, at
  // t + 9.
  EXPECT_EQ(e.ready_time, t + 5 + (kFour ? 4 : 3));
  EXPECT_EQ(e.stop_dealloc, 0);
  EXPECT_EQ(e.wid, 0);
  EXPECT_EQ(map_->gpr_castout, 1);
  EXPECT_EQ(map_->gpr_arch[0][3].index, 100000);
  EXPECT_EQ(stat_->gpr_rename_dcf[0][2].count, 1);
  EXPECT_EQ(map_->gpr_used[0].count, gpr_used - 1);
  EXPECT_EQ(stat_->AMC_stats[0][0][15].count, 1);
}

// The castout's lines print from amc_debug 1 up: a negative level prints none.
TEST_F(CastoutTest, ASecondCastoutOfTheGroupWaitsForTheFirstOnesCheck) {
  for (const std::int64_t level : {1, -1}) {
    SCOPED_TRACE(level);
    // Sets up again so that the second level does not meet the castouts of the first. The start
    // cycle is read afterwards because SetUp runs cycles itself.
    SetUp();
    const std::int64_t t = next_cycle();
    stat_->amc_debug = level;
    // The window spans the whole run, which leaves the debug level as the setting that decides
    // about printing.
    stat_->scroll_begin2 = 0;
    stat_->scroll_end2 = 1000000;
    start_castout(0, 0, 40, 3, 500);
    start_castout(0, 0, 41, 4, 501);
    testing::internal::CaptureStderr();
    run_cycles(6);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(entry(0, 40).valid, 0) << "written at t + 5";
    EXPECT_EQ(entry(0, 41).valid, 1);
    run_cycles(1);
    EXPECT_EQ(entry(0, 41).valid, 0) << "written at t + 6";
    // Compares two truth values: the line must be there at level 1 in a build that prints, and
    // must be absent otherwise.
    EXPECT_EQ(err.find("WAIT castout queue - id 501 -trace 0 type 0 index 41 reg 4 at " + std::to_string(t + 3)) !=
                  std::string::npos,
              kScrollPrints && level == 1)
        << err;
  }
}

struct BankConflict {
  std::int64_t toggle;
  int first_writer;  // thread group
};

using BankConflictTest = RenameCaseTest<BankConflict>;

TEST_P(BankConflictTest, TheGroupTheToggleNamesKeepsTheBankAndTheOtherWaitsACycle) {
  if (!kTwoGroups) GTEST_SKIP() << "two thread groups with castouts";
  run_cycles(10);
  // The toggle names the group that wins the bank. With 0, group 0 writes at t + 5, group 1 at t +
  // 6, and the toggle ends at 1.
  map_->gpr_sar_bank_castout_toggle = GetParam().toggle;
  const std::int64_t t = next_cycle();
  for (int g = 0; g < 2; ++g) {
    model::Rename_entry_tag& e = map_->gpr_rename[g][40];
    hold_value(e, 3, g);  // thread g's GPR 3: bank 3 in both groups
    e.stop_dealloc = 1;
    model::inst* op = new_op(g, g, 500 + g);
    op->a = 40;
    op->reg = 3;
    // Both agents start in the same cycle, so both want bank 3 at t + 5; without that there would
    // be no conflict to settle.
    start_on(op, mm::sar_castout_queue_inst);
  }
  run_cycles(6);
  const int first = GetParam().first_writer;
  EXPECT_EQ(map_->gpr_rename[first][40].valid, 0) << "written at t + 5";
  EXPECT_EQ(map_->gpr_rename[1 - first][40].valid, 1);
  run_cycles(1);
  EXPECT_EQ(map_->gpr_rename[1 - first][40].valid, 0) << "written at t + 6";
  EXPECT_EQ(map_->gpr_sar_bank_castout_toggle, 1 - GetParam().toggle);
  // The bank record is a ring of 16 cycles. For t = 11 the late write is in slot 17 & 15 = 1, and
  // it must name the group that waited.
  EXPECT_EQ(map_->gpr_sar_bank_used[3][(t + 6) & 15].traceg, 1 - first);
}

INSTANTIATE_TEST_SUITE_P(Toggles, BankConflictTest,
                         testing::Values(BankConflict{0, 0}, BankConflict{1, 1}));

TEST_F(CastoutTest, ACastoutFindingEveryQueueEntryTakenStopsTheRun) {
  if (kFour) GTEST_SKIP() << "four threads stop at 24 castouts first";
  // A free entry has iid 0, so any other number marks it as taken.
  for (auto& e : map_->castout_queue) e.iid = 7;
  start_castout(0, 0, 40, 3);
  // A castout takes its queue entry at t + 3, so cycles t to t + 2 must pass quietly and the stop
  // comes in the next one.
  run_cycles(3);
  EXPECT_EXIT(run_until_stop(next_cycle()), testing::ExitedWithCode(1), "ERORR: can't allcoate castout_queue\\[\\] entry id 500 trace 0");
}

struct Hold {
  int group;
  std::int64_t used;
  bool held;
};

using HoldTest = RenameCaseTest<Hold>;

TEST_P(HoldTest, CompletionOfAGroupShortOfCastoutRoomStallsInTheCycleAfter) {
  const Hold& h = GetParam();
  if (kFour) GTEST_SKIP() << "the four-thread hold has its own case";
  run_cycles(10);
  map_->castout_queue_used[h.group].used = h.used;
  model::inst* op = new_op(0, h.group);
  const std::int64_t t = next_cycle();
  EXPECT_EQ(call_on(op, mm::calc_castout_hold_cmpl_inst), 1);
  // The one-thread build keeps its hold in slot 0 for either group, while the castout count and
  // the statistics stay indexed by the group itself.
  const int slot_group = kThreads == 1 ? 0 : h.group;
  // Slots are reused every 16 cycles, so a hold counts only if its stamp equals the cycle asked
  // for; a stamp from an earlier round does not match.
  EXPECT_EQ(map_->castout_hold_cmpl[slot_group][(t + 1) & 15].xtime == t + 1, h.held);
  EXPECT_EQ(stat_->AMC_stats[h.group][kThreads][19].count, h.held ? 1 : 0);
}

// Each pair stands on both sides of a group's limit: group 0 holds from 29 places and group 1 from
// 14.
INSTANTIATE_TEST_SUITE_P(Counts, HoldTest,
                         testing::Values(Hold{0, 28, false}, Hold{0, 29, true}, Hold{1, 13, false},
                                         Hold{1, 14, true}));

TEST_F(CastoutTest, TheFourThreadHoldCountsOneQueueAndMarksTwoCyclesAhead) {
  if (!kFour) GTEST_SKIP() << "the four-thread hold";
  model::inst* op = new_op(1, 1);
  for (const std::int64_t shared : {12, 13, 25}) {
    // The operation is in group 1, yet the count it depends on is at index 0. Of the three values,
    // 13 gives a hold, stamped for t + 2 rather than t + 1.
    map_->castout_queue_used[0].used = shared;
    const std::int64_t t = next_cycle();
    call_on(op, mm::calc_castout_hold_cmpl_inst);
    EXPECT_EQ(map_->castout_hold_cmpl[1][(t + 2) & 15].xtime == t + 2, shared == 13) << shared;
  }
}

TEST_F(CastoutTest, EveryGprOrFprTargetOfAFinishingOpHoldsAPlaceForThreeCycles) {
  model::inst* op = new_op(0, 0);
  op->reg_write_A = 5;
  op->reg_write_B = 110;
  // This number is no register, so two of the three targets take a place: GPR 5 and the FPR
  // numbered 110.
  op->reg_write_C = 999999999;
  // An arbitrary value that the check must leave as it was.
  op->b = 44;
  EXPECT_EQ(call_on(op, mm::check_false_casout_inst), 1);
  EXPECT_EQ(op->b, 44);
  EXPECT_EQ(used(0), 2);
  // Two more cycles still find both places held; the third gives them back.
  run_cycles(2);
  EXPECT_EQ(used(0), 2);
  run_cycles(1);
  EXPECT_EQ(used(0), 0);
  op->reg_write_A = 203;  // a condition-register field
  op->reg_write_B = 999999999;
  call_on(op, mm::check_false_casout_inst);
  EXPECT_EQ(used(0), 0);
}

}  // namespace
}  // namespace rename_test
