// The rename pass after start-up, cycle by cycle: how a freed entry moves
// through Buffer, Hold and Select, the Hold sources of the rotation table,
// the demand-driven rotation, the wrap overrides, the four-thread rotation
// and what the pass prints with and without scroll prints.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "model/mapper/rename/open_rails.hpp"
#include "tests/model/mapper/rename/rename_fixture.hpp"

namespace rename_test {
namespace {

constexpr bool kOne = kThreads == 1;
constexpr bool kTwoOrEight = kThreads == 2 || kThreads == 8;

// Where entry i stands among a class's rails: 'B'uffer, 'H'old, 'S'elect or
// '-' (in none).
template <class Rails>
char place_of(const Rails& rails, std::int64_t i) {
  for (const auto& q : rails) {
    if (q.b_index == i) return 'B';
    if (q.h_index == i) return 'H';
    if (q.s_index == i) return 'S';
  }
  return '-';
}

template <class Rails>
int filled(const Rails& rails, std::int64_t model::Gpr_tag::*place) {
  int n = 0;
  for (const auto& q : rails) n += q.*place != 1000;
  return n;
}

class PassTest : public RenameTest {
 protected:
  // Makes every entry of the GPR half 0 allocated and empties its places.
  void fill_gpr_pool() {
    for (auto& e : map_->gpr_rename[0]) {
      e.valid = 1;
      e.staged = 0;
    }
    for (auto& q : map_->gpr[0]) q.b_index = q.h_index = q.s_index = 1000;
    model::rename::reopen_rails();
  }
};

TEST_F(PassTest, AFreedEntryReachesBufferHoldAndSelectInItsCycleAndTheTwoAfter) {
  start_up();
  fill_gpr_pool();
  const std::int64_t t = next_cycle() + 3;
  for (std::int64_t i : {9, 5}) {
    map_->gpr_rename[0][i].valid = 0;
    map_->gpr_rename[0][i].ready_time = t;
  }
  std::int64_t reached[128] = {};  // first cycle at each place
  for (int i = 0; i < 12; ++i) {
    const std::int64_t cycle = next_cycle();
    run_cycles(1);
    const char place = place_of(map_->gpr[0], 5);
    if (place != '-' && reached[static_cast<int>(place)] == 0) reached[static_cast<int>(place)] = cycle;
    if (cycle == t) EXPECT_EQ(map_->gpr[0][0].b_index, 5) << "the lower index first";
    if (cycle == t + 1 && kThreads != 1) EXPECT_EQ(map_->gpr[0][0].b_index, 9);
    if (cycle < t) EXPECT_EQ(map_->gpr_demand, cycle) << "a full pool stamps demand every pass";
  }
  EXPECT_EQ(reached[int{'B'}], t);
  // The one-thread build's Holds draw from the half of the rails its wrap
  // names and rails 0 and 3 share a range, so the entry may wait longer.
  if (kThreads == 1) {
    EXPECT_GE(reached[int{'H'}], t + 1);
    EXPECT_TRUE(reached[int{'S'}] == 0 || reached[int{'S'}] >= t + 2);
  } else {
    EXPECT_EQ(reached[int{'H'}], t + 1);
    EXPECT_EQ(reached[int{'S'}], t + 2);
  }
}

using RotationTableTest = RenameCaseTest<bool>;

TEST_P(RotationTableTest, TheDefaultTableFeedsTheHoldsFromRailZeroOnlyTheShippedOneFromEveryRail) {
  if (!kTwoOrEight) GTEST_SKIP() << "the two- and eight-thread rules";
  const bool shipped = GetParam();
  start_renames();
  if (!shipped)
    for (auto& row : map_->ren_mux_rotate)
      for (auto& cell : row) cell.rail = 0;
  run_cycles(2);
  for (int g = 0; g < 2; ++g) {
    EXPECT_EQ(filled(map_->gpr[g], &model::Gpr_tag::b_index), 3);
    EXPECT_EQ(filled(map_->gpr[g], &model::Gpr_tag::h_index), 0);
  }
  const std::int64_t b1 = map_->fpr[0][1].b_index;
  const std::int64_t b2 = map_->fpr[0][2].b_index;
  for (int cycle = 0; cycle < 6; ++cycle) {
    const auto held = [this] {
      return filled(map_->gpr[0], &model::Gpr_tag::h_index) + filled(map_->gpr[0], &model::Gpr_tag::s_index);
    };
    const int before = held();
    run_cycles(1);
    if (!shipped) EXPECT_LE(held() - before, 1) << "one entry per cycle into the Holds";
  }
  if (shipped) {
    EXPECT_EQ(filled(map_->gpr[0], &model::Gpr_tag::s_index), 3);
    EXPECT_EQ(filled(map_->fpr[1], &model::Gpr_tag::s_index), 3);
  } else {
    EXPECT_EQ(map_->fpr[0][1].b_index, b1) << "the Buffers of rails 1 and 2 stay full";
    EXPECT_EQ(map_->fpr[0][2].b_index, b2);
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, RotationTableTest, testing::Values(false, true));

TEST_F(PassTest, DemandOfTheGprAndFprClassesMovesTheirRotations) {
  if (kThreads == 4) GTEST_SKIP() << "the four-thread pass rotates every cycle";
  start_up();
  run_cycles(30);  // every place filled
  const int fpr_group = kOne ? 0 : 1;
  struct Case {
    bool gpr;
    bool fpr;
  };
  for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    const std::int64_t rot_gpr = map_->rot_gpr;
    const std::int64_t rot_fpr = map_->rot_fpr;
    if (c.gpr) map_->gpr[0][0].s_index = 1000;
    if (c.fpr) map_->fpr[fpr_group][2].s_index = 1000;
    model::rename::reopen_rails();
    run_cycles(1);
    // Two and eight threads move both counters together, by two when both
    // classes saw demand; one thread moves each on its own demand.
    const int gpr_steps = kOne ? c.gpr : c.gpr + c.fpr;
    const int fpr_steps = kOne ? c.fpr : c.gpr + c.fpr;
    EXPECT_EQ(map_->rot_gpr, (rot_gpr + gpr_steps) % 3) << c.gpr << c.fpr;
    EXPECT_EQ(map_->rot_fpr, (rot_fpr + fpr_steps) % 3) << c.gpr << c.fpr;
  }
}

TEST_F(PassTest, AWrapOverrideIsAppliedInTheCycleItNames) {
  if (kThreads == 4) GTEST_SKIP() << "the four-thread pass has no wraps";
  start_up();
  run_cycles(6);
  for (int i = 0; i < 20; ++i) {
    const std::int64_t next = next_cycle();
    const std::int64_t wrap = (next / 2) & 1;
    map_->override_wrap_cr[next & 15] = {next, wrap};
    map_->override_wrap_lkct[next & 15] = {next + 16, 1 - map_->wrap_lkct};  // another cycle's entry
    const bool toggles = (map_->rot_lkct + 1) % 3 == 0;
    const std::int64_t lkct = toggles ? 1 - map_->wrap_lkct : map_->wrap_lkct;
    run_cycles(1);
    EXPECT_EQ(map_->wrap_cr, wrap) << "cycle " << next;
    EXPECT_EQ(map_->wrap_lkct, lkct) << "cycle " << next;
  }
}

TEST_F(PassTest, TheFourThreadPassRotatesEveryRailEveryCycle) {
  if (kThreads != 4) GTEST_SKIP() << "the four-thread pass";
  start_up();
  fill_gpr_pool();
  const std::int64_t entry = 30;  // in rail 1's range (28 to 55)
  map_->gpr_rename[0][entry].valid = 0;
  const std::int64_t rot = map_->rot_gpr;
  run_cycles(1);
  EXPECT_EQ(map_->rot_gpr, (rot + 1) % 4);
  ASSERT_EQ(map_->gpr[0][1].b_index, entry);
  const std::int64_t next_rot = (map_->rot_gpr + 1) % 4;
  run_cycles(1);
  EXPECT_EQ(map_->rot_gpr, next_rot);
  EXPECT_EQ(map_->gpr[0][(1 - next_rot + 4) % 4].h_index, entry) << "Hold r takes Buffer (rot + r) mod 4";
  EXPECT_EQ(map_->gpr_swap_rtag[0].index, 1000) << "no swap rtags";
}

TEST_F(PassTest, ARotationTableNamingARailOutsideTheGprAndFprPoolsIsRefused) {
  if (!kTwoOrEight) GTEST_SKIP() << "the three-rail GPR and FPR pools";
  start_renames();
  map_->ren_mux_rotate[1][2].rail = 4;
  EXPECT_EXIT(run_until_stop(next_cycle() + 1), testing::ExitedWithCode(1),
              "ERROR: ren_mux_rotate\\[1\\]\\[2\\].rail 4 names no GPR or FPR rail \\(0 to 2\\)");
}

// Ops that take Select entries every cycle and free them four cycles later,
// as dispatch and completion do.
class ChurnTest : public PassTest {
 protected:
  void churn(int cycles) {
    for (int i = 0; i < cycles; ++i) {
      if (next_cycle() % 3 == 0) {
        for (auto& q : map_->cr) take(q, map_->cr_rename);
        for (auto& q : map_->xer) take(q, map_->xer_rename);
      }
      run_cycles(1);
    }
  }

  template <class Rail, class Pool>
  void take(Rail& q, Pool& pool) {
    if (q.s_index == 1000) return;
    auto& e = pool[q.s_index];
    q.s_index = 1000;
    model::rename::reopen_rails();
    e.valid = 0;
    e.staged = 0;
    e.ready_time = next_cycle() + 4;
  }
};

TEST_F(ChurnTest, AtDebugLevelZeroThePassPrintsNothingInEitherBuild) {
  start_up();
  testing::internal::CaptureStderr();
  churn(300);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ChurnTest, TheWrapLinesPrintInEveryBuildThePromoteLinesWithScrollPrints) {
  if (kThreads == 4) GTEST_SKIP() << "the four-thread pass has no wraps or steals";
  start_up();
  stat_->scroll_begin2 = 0;
  stat_->scroll_end2 = 1000000;
  stat_->rename_debug = 8;
  testing::internal::CaptureStderr();
  churn(100);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("set wrap_cr bit to "), std::string::npos);
  EXPECT_EQ(err.find("RENAME BEFORE PROMOTE 1.000000\n ----- REMANE STATES trace_grup 0 at          1\n\n+----- cr"),
            kScrollPrints ? 0 : std::string::npos);
}

}  // namespace
}  // namespace rename_test
