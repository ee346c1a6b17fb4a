// Start-up of the register state: the lines every build prints, where each
// thread's GPR and FPR values end up (AMC or SAR) under the grouping rules,
// the stops, and the core's start tables with the hand-over to the pass.
#include <gtest/gtest.h>

#include <string>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "support/threads/thread_groups.hpp"
#include "tests/model/mapper/rename/rename_fixture.hpp"

namespace rename_test {
namespace {

using kernel::Ctx;
using kernel::Task;
namespace m = model::methods;

double handed_over_at = -1;
std::int64_t handed_over_x = -1;

// Takes the place of the real pass: it notes when it was entered and what x held at that moment,
// then ends at once. What the tests see after the hand-over is therefore the work of start-up
// alone.
Task<> pass_stand_in(Ctx c) {
  handed_over_at = kernel::pass_time();
  handed_over_x = c.data<model::bb>()->x;
  co_return;
}

const bool replaced = model::replace_method_for_test<&pass_stand_in>(m::mapper::update_renames_bb);

constexpr bool kOne = kThreads == 1;
constexpr bool kFour = kThreads == 4;

// Builds the quad line expected for this build's thread count. Character 5 of the label tells the
// pools apart ("init gpr quads " has 'g' there, "init fpr quads " has 'f'), so a label must keep
// that layout. The trailing space is part of the expected output.
std::string quad_line(const char* label) {
  const bool gpr = label[5] == 'g';
  if (kOne) return std::string(label) + (gpr ? "0/1 1/41 2/82 3/0 4/0 5/0 " : "0/0 1/48 2/96 3/0 4/0 5/0 ");
  if (kFour) return std::string(label) + (gpr ? "0/28 1/28 2/28 3/28 " : "0/43 1/43 2/43 3/43 ");
  return std::string(label) + (gpr ? "0/42 1/41 2/41 " : "0/48 1/48 2/48 ");
}

using StartupTest = RenameTest;

TEST_F(StartupTest, EveryThreadPrintsItsLinesAndThreadZeroTheBannerOnBothStreams) {
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  start_renames();
  run_cycles(1);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  std::string expected = "|---- Zel VERSION = 2594 ----|\n";
  // The whole of stderr is compared as one string, so the order of the threads and of the lines
  // within each thread matters too.
  for (int t = 0; t < kThreads; ++t) {
    expected += " init renames trace id " + std::to_string(t) + " \n" + quad_line("init gpr quads ") + "\n" +
                quad_line("init fpr quads ") + "\n" + " init renames arch trace id " + std::to_string(t) +
                " trace grup " + std::to_string(calc_trace_grup(t)) + "\n";
    // Thread 0 has no finished line after one cycle, because it still has start tables to set in
    // the second.
    if (t != 0) expected += " finished init renames trace id " + std::to_string(t) + " \n";
  }
  EXPECT_EQ(err, expected);
  EXPECT_EQ(out, "|---- Zel VERSION = 2594 ----|\n");
}

// Where register r of thread t lives after start-up: "amc" (with the one
// rename entry that holds it) or "sar" (with none).
struct Place {
  std::string where;
  int entries;  // valid rename entries of the pool half that hold the value
};

// Searches one AMC half, the SAR entry and one rename pool half for the same register and thread.
// The halves passed in must be those of the thread's group, or a cached value looks missing.
template <class Amc, class Sar, class Pool>
Place place_of(const Amc& amc_half, const Sar& sar, const Pool& pool_half, int r, int t) {
  bool cached = false;
  for (const auto& row : amc_half)
    for (const auto& way : row) cached |= way.valid == 1 && way.reg_amc == r && way.trace_amc == t;
  const auto& s = sar[t][r];
  const bool saved = s.valid == 1 && s.arch_reg == r && s.trace_reg == t && s.not_in_amc == 1;
  int entries = 0;
  for (const auto& e : pool_half) entries += e.valid == 1 && e.arch_reg == r && e.trace_reg == t;
  // Equal flags mean the value is in both places or in neither, and both cases break the rule that
  // a value has exactly one home.
  return {cached == saved ? "both or none" : cached ? "amc" : "sar", entries};
}

using GroupingTest = RenameCaseTest<int>;

TEST_P(GroupingTest, EveryRuleStartsWithEachValueInTheAmcOrInItsSarEntry) {
  const int rule = GetParam();
  if (kThreads == 8 && rule == 4) GTEST_SKIP() << "refused in the eight-thread build";
  group_rule(rule);
  start_renames();
  run_cycles(1);
  for (int t = 0; t < kThreads; ++t) {
    // The mask turns a group number into an index of the two halves. FPRs have a grouping function
    // of their own, so a thread's two indexes are worked out separately.
    const int g = kOne ? 0 : calc_trace_grup(t) & 1;
    const int v = kOne ? 0 : calc_trace_grup_vsx(t) & 1;
    for (int r = 0; r < 64; ++r) {
      SCOPED_TRACE("thread " + std::to_string(t) + " reg " + std::to_string(r));
      const Place f = place_of(map_->amc_fpr[v], map_->fpr_sar, map_->fpr_rename[v], r, t);
      ASSERT_NE(f.where, "both or none");
      EXPECT_EQ(f.entries, f.where == "amc" ? 1 : 0);
      EXPECT_EQ(map_->fpr_arch[t][r].index, 100000);
      // There are 64 FPRs but 32 GPRs and CR entries per thread, so the remaining checks stop at
      // register 31.
      if (r >= 32) continue;
      const Place p = place_of(map_->amc_gpr[g], map_->gpr_sar, map_->gpr_rename[g], r, t);
      ASSERT_NE(p.where, "both or none");
      EXPECT_EQ(p.entries, p.where == "amc" ? 1 : 0);
      EXPECT_EQ(map_->gpr_arch[t][r].index, 100000);
      EXPECT_EQ(map_->cr_arch[t][r].index, 1000);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, GroupingTest, testing::Values(0, 1, 2, 3, 4));

// The two ways checked in 32 rows give 64 places. Two threads with 32 GPRs each just fit, but
// their 128 FPR values do not, so FPRs 0 to 31 of both threads end up in the SAR.
TEST_F(StartupTest, TwoThreadsOfOneGroupShareTheAmcRowsAndEvictTheLowFprs) {
  if (kThreads != 2) GTEST_SKIP() << "the layout of the two-thread build";
  group_rule(0);
  start_renames();
  run_cycles(1);
  for (int w = 0; w < 32; ++w) {
    const auto& gpr_row = map_->amc_gpr[0][w];
    EXPECT_EQ(gpr_row[1].reg_amc, w);
    EXPECT_EQ(gpr_row[1].trace_amc, 0);
    // Thread 1's registers are shifted by 16 rows: row 3 holds register 3 of thread 0 and register
    // 19 of thread 1, and row 20 holds 20 and 4.
    EXPECT_EQ(gpr_row[0].reg_amc, w ^ 16);
    EXPECT_EQ(gpr_row[0].trace_amc, 1);
    const auto& fpr_row = map_->amc_fpr[0][w];
    // The upper FPRs stay cached: row 3 holds FPR 35 of thread 0 and FPR 51 of thread 1. The
    // threads' ways are swapped compared with the GPR rows.
    EXPECT_EQ(fpr_row[0].reg_amc, w + 32);
    EXPECT_EQ(fpr_row[0].trace_amc, 0);
    EXPECT_EQ(fpr_row[1].reg_amc, (w ^ 16) + 32);
    EXPECT_EQ(fpr_row[1].trace_amc, 1);
    for (int t = 0; t < 2; ++t) {
      EXPECT_EQ(map_->fpr_sar[t][w].valid, 1);
      EXPECT_EQ(map_->fpr_sar[t][w + 32].valid, 0);
      EXPECT_EQ(map_->gpr_sar[t][w].valid, 0);
    }
  }
}

// Under rule 2 each thread has a half to itself, which has room for its 64 FPRs, so no SAR entry
// becomes valid.
TEST_F(StartupTest, ThreadsOfTheirOwnGroupsEvictNothing) {
  if (kThreads != 2) GTEST_SKIP() << "the two-thread build";
  group_rule(2);
  start_renames();
  run_cycles(1);
  for (int t = 0; t < 2; ++t) {
    for (int r = 0; r < 64; ++r) {
      EXPECT_EQ(map_->fpr_sar[t][r].valid, 0);
      if (r < 32) EXPECT_EQ(map_->gpr_sar[t][r].valid, 0);
    }
    for (const auto& row : map_->amc_fpr[t])
      for (const auto& way : row) EXPECT_EQ(way.trace_amc, t);
  }
}

TEST_F(StartupTest, AThreadGroupAboveOneIsRefused) {
  if (kThreads != 8) GTEST_SKIP() << "groups above 1 exist in the eight-thread build";
  group_rule(4);
  start_renames();
  // EXPECT_EXIT runs the statement in a child process, so the stop does not end the test program,
  // and matches the text against the child's stderr.
  EXPECT_EXIT(run_until_stop(next_cycle()), testing::ExitedWithCode(1),
              "ERROR: trace_grup_alg 4 puts thread 4 in thread group 2; rename and the register cache have thread "
              "groups 0 and 1 only");
}

struct FullRail {
  const char* pool;
  int line;
};

using FullRailTest = RenameCaseTest<FullRail>;

TEST_P(FullRailTest, StopsTheRunWithItsClassLine) {
  // Marking each entry valid leaves start-up no free entry to take, which forces the stop. This
  // has to happen before the cycle runs.
  const auto fill = [](auto& pool) {
    for (auto& e : pool) e.valid = 1;
  };
  const std::string name = GetParam().pool;
  // For the pools split in halves, filling half 0 is enough, because rule 0 below places the
  // threads there.
  if (name == "gpr") fill(map_->gpr_rename[0]);
  if (name == "fpr") fill(map_->fpr_rename[0]);
  if (name == "vmx") fill(map_->vmx_rename[0]);
  if (name == "cr") fill(map_->cr_rename);
  if (name == "xer") fill(map_->xer_rename);
  if (name == "lkct") fill(map_->lkct_rename);
  group_rule(0);
  start_renames(1);
  EXPECT_EXIT(run_until_stop(next_cycle()), testing::ExitedWithCode(1), "code 15 at line " + std::to_string(GetParam().line));
}

INSTANTIATE_TEST_SUITE_P(Pools, FullRailTest,
                         testing::Values(FullRail{"gpr", 87630}, FullRail{"fpr", 87708}, FullRail{"vmx", 87799},
                                         FullRail{"cr", 87838}, FullRail{"xer", 87874}, FullRail{"lkct", 87918}));

TEST_F(StartupTest, ThreadZeroSetsTheStartTablesInTwoCyclesAndHandsOver) {
  // Planted values show which cells start-up writes: the 9 and the 77 must survive, while the 5 in
  // emq entry 1 must last through the first cycle and be replaced in the second.
  map_->reg_ready[16][7].delay = 9;
  map_->reg_ready_bypass[0][0].delay = 5;
  map_->fp_2nd_empty[36].num = 77;
  auto* dcache = static_cast<model::L1Dcache*>(map_->dcache.addr);
  dcache->emq[1].locked_tr = 5;
  handed_over_at = -1;
  start_renames();
  run_cycles(1);
  EXPECT_EQ(dcache->emq[1].locked_tr, 5) << "the second group waits one cycle";
  EXPECT_EQ(handed_over_at, -1);

  // The first group.
  EXPECT_EQ(map_->reg_ready[16][7].delay, 9);
  EXPECT_EQ(map_->fp_2nd_empty[36].num, 77);
  for (int k = 0; k < 11; ++k) EXPECT_EQ(map_->reg_ready[25][k].delay, 0);
  int longer = 0;
  for (int p = 0; p < 28; ++p)
    for (int k = 0; k < 11; ++k) {
      // Each bypass delay must equal the plain delay or exceed it by one. This covers the planted
      // 9 at [16][7] as well, so the bypass cell there must come out as 9 or 10.
      const std::int64_t d = map_->reg_ready_bypass[p][k].delay - map_->reg_ready[p][k].delay;
      EXPECT_TRUE(d == 0 || d == 1);
      longer += d == 1;
    }
  EXPECT_EQ(longer, 5);
  if (!kFour) {
    EXPECT_EQ(map_->reg_ready_bypass[2][2].delay, 7);
    EXPECT_EQ(map_->reg_ready_bypass[10][2].delay, 33);
    EXPECT_EQ(map_->reg_ready_bypass[18][2].delay, 32);
  }
  // The position where half 0 ends and half 1 begins. The index checked below is twice this: 48
  // with four threads, otherwise 64.
  const int split = kFour ? 24 : 32;
  EXPECT_EQ(map_->uniq_pos[split - 1].half, 0);
  EXPECT_EQ(map_->uniq_pos[split].half, 1);
  EXPECT_EQ(map_->uniq_buffer[1][2].index, 2 * split);
  for (const auto& set : dcache->dir)
    for (int w = 0; w < 8; ++w) EXPECT_EQ(set[w].number, w);
  EXPECT_EQ(map_->fp_2nd_empty[4].num, 7);
  EXPECT_EQ(map_->fp_2nd_choice[35].num, 36);
  EXPECT_EQ(map_->decoder_cyc_pri[2].value, 3);
  EXPECT_EQ(stat_->decoder[7].fetch_state, 100);
  EXPECT_EQ(map_->rot[3].val, 0);

  run_cycles(1);
  EXPECT_EQ(handed_over_at, 1.0) << "the second cycle (the first is cycle 0)";
  EXPECT_EQ(handed_over_x, kFour ? 4 : 8) << "the ERAT miss queue loop's count";
  for (int i = 0; i < (kFour ? 4 : 8); ++i) {
    EXPECT_EQ(dcache->emq[i].side, i & 1);
    EXPECT_EQ(dcache->emq[i].locked_tr, 1000);
  }
  EXPECT_EQ(map_->next_fpu_side_split[1].side, kFour ? 2 : 0);
  for (const auto& thread_dir : dcache->erat_dir)
    for (int e = 0; e < 48; ++e) ASSERT_EQ(thread_dir[0][e].path, e);
}

TEST_F(StartupTest, StartTablesFollowTheirRunParameters) {
  // The parameters must be set before start-up runs. With tracking off, the planted 5 at [2][2]
  // stays, where the previous test expects 7 in builds without four threads.
  stat_->track_fxu_b2b = 0;
  stat_->prefetch_q_split = 1;
  map_->reg_ready_bypass[2][2].delay = 5;
  start_renames();
  run_cycles(2);
  EXPECT_EQ(map_->reg_ready_bypass[2][2].delay, 5) << "kept without track_fxu_b2b";
  const auto* dcache = static_cast<model::L1Dcache*>(map_->dcache.addr);
  // With the split on, the first half of the streams belongs to thread 0 and the second to thread
  // 1: the change comes at stream 6 of 12 or 8 of 16. The PF entries change owner between 2 and 3
  // in each build.
  const int streams = kFour ? 12 : 16;
  EXPECT_EQ(dcache->PS[streams / 2 - 1].trace_id, 0);
  EXPECT_EQ(dcache->PS[streams / 2].trace_id, 1);
  EXPECT_EQ(dcache->PF[2].trace_id, 0);
  EXPECT_EQ(dcache->PF[3].trace_id, 1);
}

}  // namespace
}  // namespace rename_test
