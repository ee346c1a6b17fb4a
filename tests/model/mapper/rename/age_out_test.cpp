// Age-out of FPR values on prepared register-cache ways: the marking sweep,
// the scan's order and pace, and when the service casts a value out.
#include <gtest/gtest.h>

#include <string>

#include "tests/model/mapper/rename/rename_fixture.hpp"

namespace rename_test {
namespace {

namespace mm = model::methods::mapper;

constexpr bool kOne = kThreads == 1;
constexpr bool kFour = kThreads == 4;

class AgeOutTest : public RenameTest {
 protected:
  void SetUp() override {
    RenameTest::SetUp();
    run_cycles(20);
    per_cycle_ = new_op(0, 0, 0);
  }

  auto& amc(int g) { return map_->amc_fpr[kOne ? 0 : g]; }

  // A due FPR way: FPR `reg` of thread `thread`, marked, installed long ago,
  // with the rename entry `index` of its pool half holding it.
  void due_way(int g, int row, int w, std::int64_t reg, std::int64_t thread, int index) {
    model::Amc_gpr_tag& way = amc(g)[row][w];
    cache(way, reg, thread, next_cycle() - 10);
    way.age_out = 1;
    hold_value(map_->fpr_rename[kOne ? 0 : g][index], reg, thread);
  }

  // The group completed a group in this cycle.
  void completing(int g) { map_->cmpl_active[kOne ? 0 : g].xtime = next_cycle(); }

  std::int64_t aged(int g, int thread) const { return stat_->AMC_stats[g][thread][64].count; }

  model::inst* per_cycle_ = nullptr;
};

TEST_F(AgeOutTest, TheSweepMarksTheValidWaysThatCarryNeitherMark) {
  auto& row = amc(0)[0];
  cache(row[0], 3, 0, 1);
  cache(row[1], 4, 0, 1);
  row[1].usage = 1;
  cache(amc(0)[1][0], 5, 0, 1);
  amc(0)[1][0].age_out = 1;
  amc(0)[1][1].usage = 0;  // invalid
  EXPECT_EQ(call_on(per_cycle_, mm::amc_set_age_out_fpr_inst), 1);
  EXPECT_EQ(row[0].age_out, 1);
  EXPECT_EQ(row[0].usage, 0);
  EXPECT_EQ(row[1].age_out, 0);
  EXPECT_EQ(amc(0)[1][1].age_out, 0);
  EXPECT_EQ(stat_->AMC_stats[0][0][66].count, 1);
  EXPECT_EQ(stat_->AMC_stats[0][kThreads][66].count, 1);
}

TEST_F(AgeOutTest, TheScanServesTheLowerRowFirstAndTheNextWayThreeCyclesLater) {
  const int other = kOne ? 0 : 1;  // another thread of the group
  due_way(0, 5, 0, 40, other, 20);
  due_way(0, 3, 1, 41, 0, 21);
  const std::int64_t t = next_cycle();
  for (std::int64_t cycle = t; cycle <= t + 3; ++cycle) {
    completing(0);
    call_on(per_cycle_, mm::amc_clear_old_inst);
    SCOPED_TRACE("cycle t + " + std::to_string(cycle - t));
    EXPECT_EQ(amc(0)[3][1].valid, 0);
    EXPECT_EQ(amc(0)[5][0].valid, cycle < t + 3 ? 1 : 0);
  }
  EXPECT_EQ(amc(0)[3][1].locked, t + 2);
  EXPECT_EQ(map_->fpr_sar[0][41].valid, 1);
  EXPECT_EQ(map_->fpr_sar[other][40].valid, 1);
  EXPECT_EQ(aged(0, kThreads), 2);
  EXPECT_EQ(map_->castout_queue_used[0].used, 2) << "both values in the castout queue";
}

TEST_F(AgeOutTest, AWayLockedThisCycleIsDueOneCycleLater) {
  due_way(0, 2, 0, 9, 0, 30);
  amc(0)[2][0].locked = next_cycle();
  completing(0);
  call_on(per_cycle_, mm::amc_clear_old_inst);
  EXPECT_EQ(amc(0)[2][0].valid, 1);
  completing(0);
  call_on(per_cycle_, mm::amc_clear_old_inst);
  EXPECT_EQ(amc(0)[2][0].valid, 0);
}

// The scan reads only ways that may carry a mark: a way the sweep marks
// after scans that found no mark is served by the next scan, and one marked
// again after its mark was cleared too.
TEST_F(AgeOutTest, AWayTheSweepMarksAfterScansWithoutMarksIsServed) {
  model::Amc_gpr_tag& way = amc(0)[9][1];
  for (const std::int64_t reg : {17, 18}) {
    cache(way, reg, 0, next_cycle() - 10);
    hold_value(map_->fpr_rename[0][reg + 8], reg, 0);
    for (int k = 0; k < 4; ++k) {
      completing(0);
      call_on(per_cycle_, mm::amc_clear_old_inst);
      ASSERT_EQ(way.valid, 1) << reg;
    }
    EXPECT_EQ(call_on(per_cycle_, mm::amc_set_age_out_fpr_inst), 1);
    ASSERT_EQ(way.age_out, 1) << reg;
    completing(0);
    call_on(per_cycle_, mm::amc_clear_old_inst);
    EXPECT_EQ(way.valid, 0) << reg;
    EXPECT_EQ(map_->fpr_sar[0][reg].valid, 1) << reg;
    way.age_out = 0;  // as the install of a new value clears it
  }
  EXPECT_EQ(aged(0, kThreads), 2);
}

// The four-thread scan also looks at the GPR ways (the FPR way of a place
// first); the other builds age out FPR values only.
TEST_F(AgeOutTest, OnlyTheFourThreadScanServesGprWays) {
  model::Amc_gpr_tag& gpr = map_->amc_gpr[0][2][0];
  cache(gpr, 6, 0, next_cycle() - 10);
  gpr.age_out = 1;
  hold_value(map_->gpr_rename[0][40], 6, 0);
  due_way(0, 2, 0, 7, 0, 41);
  for (int k = 0; k < 4; ++k) {
    completing(0);
    call_on(per_cycle_, mm::amc_clear_old_inst);
  }
  EXPECT_EQ(amc(0)[2][0].valid, 0) << "the FPR way";
  EXPECT_EQ(gpr.valid, kFour ? 0 : 1);
  EXPECT_EQ(stat_->AMC_stats[0][kThreads][63].count, kFour ? 1 : 0);
  EXPECT_EQ(map_->gpr_sar[0][6].valid, kFour ? 1 : 0);
}

struct Service {
  int group;
  std::int64_t used;         // castout places in use
  std::int64_t completed;    // cycles since the group's last completion
  bool casts_out;
};

using ServiceTest = RenameCaseTest<Service>;

TEST_P(ServiceTest, CastsOutOnlyWithCastoutRoomAndARecentCompletion) {
  const Service& s = GetParam();
  if (kOne && s.group == 1) GTEST_SKIP() << "the one-thread build scans thread group 0";
  run_cycles(20);
  const int half = kOne ? 0 : s.group;
  model::Amc_gpr_tag& way = map_->amc_fpr[half][7][1];
  cache(way, 12, 0, next_cycle() - 10);
  way.age_out = 1;
  hold_value(map_->fpr_rename[half][50], 12, 0);
  map_->castout_queue_used[kFour ? 0 : s.group].used = s.used;  // four threads: one count for the core
  map_->cmpl_active[half].xtime = next_cycle() - s.completed;
  call_on(new_op(0, s.group, 0), mm::amc_clear_old_inst);
  EXPECT_EQ(way.valid, s.casts_out ? 0 : 1);
  EXPECT_EQ(way.age_out, 1) << "a failed service leaves the mark";
  EXPECT_EQ(stat_->AMC_stats[s.group][0][64].count, s.casts_out ? 1 : 0);
  EXPECT_EQ(map_->amc_ageout_buffer_fpr[half].count, 0) << "the service is idle again";
}

// The castout maximum: 48 places for thread group 0 and 24 for group 1;
// four threads: 24 for the core.
constexpr std::int64_t kGroup0Maximum = kFour ? 24 : 48;

INSTANTIATE_TEST_SUITE_P(Conditions, ServiceTest,
                         testing::Values(Service{0, kGroup0Maximum - 1, 0, true}, Service{0, kGroup0Maximum, 0, false},
                                         Service{1, 23, 0, true}, Service{1, 24, 0, false},
                                         Service{0, 0, 2, true}, Service{0, 0, 3, false}));

}  // namespace
}  // namespace rename_test
