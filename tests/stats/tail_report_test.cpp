// The last sections of the detailed report on hand-filled statistics objects:
// register sources and logical registers, renames, reservations and hang
// busters, and the tail from the ops in flight to the back-to-back matrix.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "kernel/parms/access_codes.hpp"
#include "section_output.hpp"
#include "stats/tail_report.hpp"
#include "stats_fixture.hpp"
#include "text_checks.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

class TailReport : public StatsTest {
 protected:
  void SetUp() override {
    StatsTest::SetUp();
    p.hide_stats = kernel::kFirstAccessCode;
  }
};

// Share tables of one thread: a row's share is its combined count over the
// thread counts of all rows (75 and 25, or 350 when the combined slot holds
// more); rows whose thread counts are 0 in 32 bits are left out, also when
// the combined slot counted. Write tables print all 38 and 70 rows.
TEST_F(TailReport, RegisterSourcesAndLogicalRegistersOfOneThread) {
  auto& gpr = stat->NUM_GPR_SOURCE_HISTO;
  gpr[0][0][1].count = gpr[0][1][1].count = 3;
  gpr[0][0][2].count = gpr[0][1][2].count = 1;
  gpr[0][1][4].count = 5;
  stat->NUM_FPR_SOURCE_HISTO[1][0][0].count = 2;
  stat->NUM_FPR_SOURCE_HISTO[1][1][0].count = 7;
  gpr[2][0][3].count = kLow32Zero;
  gpr[2][1][3].count = 1;
  stat->LREG_GPR_HISTO[0][1].count = stat->LREG_GPR_HISTO[1][1].count = 10;
  stat->LREG_GPR_HISTO[0][99].count = stat->LREG_GPR_HISTO[1][99].count = 30;
  stat->LREG_FPR_HISTO[0][5].count = stat->LREG_FPR_HISTO[1][5].count = 1;
  stat->REG_WRITE_HISTO[0][0][0].count = 4;
  stat->REG_WRITE_HISTO[0][0][37].count = 6;
  stat->REG_WRITE_HISTO[0][1][69].count = 9;
  stat->REG_WRITE_HISTO[0][0][38].count = 100;
  EXPECT_EQ(section_text(stats::print_header_regs, {.cycles = 10, .traces = 1}),
            golden("regs_one_thread.golden"));
}

// Two threads: a column per thread, ALL and AVG; the write tables have no
// combined column.
TEST_F(TailReport, RegisterTablesOfTwoThreads) {
  stat->LREG_GPR_HISTO[0][7].count = 1;
  stat->LREG_GPR_HISTO[1][7].count = 3;
  stat->LREG_GPR_HISTO[2][7].count = 4;
  const std::string out = section_text(stats::print_header_regs, {.cycles = 10, .traces = 2});
  expect_in_order(out, {"\nheader_regs\n", "Trace:       0        1       ALL      AVG \n",
                        "-----       ---      ---      ---      ---\n\n",
                        "GPR07:        1        3        4      100.00\n",
                        "  Reg#  |  Trace 0 |  Trace 1 |\n--------|----------|----------|\n",
                        " GPR37  |        0 |        0 |\n"});
}

// Two GPR mappers and one FPR mapper; the GPR and VMX averages of the same
// counts differ in the rounding of their products (2^24 + 1 renames); an
// empty CR table prints its heads and an average of 0.00; the sparse tables
// print their last indices.
TEST_F(TailReport, RenamesOfTwoGprMappersAndOneFprMapper) {
  p.num_mappers_gpr = 2;
  p.num_mappers_fpr = 1;
  stat->GPR[0][3].count = stat->VMX[0][3].count = 16777217;
  stat->GPR[1][199].count = 1;
  stat->GPR[2][5].count = 9;
  stat->FPR[0][26].count = 2;
  stat->FPR[1][1].count = 5;
  stat->GPR_ISSUER[1][0].count = 7;
  stat->FPR_ISSUER[0][50].count = 1;
  stat->LKCT[39].count = 2;
  stat->LKCT[45].count = 100;
  stat->XER[99].count = 1;
  stat->FPSCR[0].count = 3;
  stat->NON[24].count = stat->NON[49].count = 1;
  stat->VMX_iss_st[1].count = 2;
  stat->VMX_iss_sg[31].count = 1;
  stat->VMX_iss_ft[0].count = 5;
  stat->VMX_finish_delay[19].count = 4;
  stat->VMX_dst[3].count = 1;
  stat->VMX_dst[11].count = 2;
  stat->VMX_dst[4].count = 99;
  for (int i = 0; i < 10; ++i) stat->REN[i].count = 10 + i;
  stat->GPR_RENAMES[124].count = 1;
  const std::string out = section_text(stats::print_header_rename, {.cycles = 2, .traces = 1});
  EXPECT_EQ(out, golden("rename_two_gpr_mappers.golden"));
  EXPECT_THAT(out, HasSubstr("  Average GPR renames in use 25165824.00\n"));
  EXPECT_THAT(out, HasSubstr("  Average VMX renames in use 25165826.00\n"));
}

// Without mappers no mapper table prints; the glossaries come with
// explain_stats.
TEST_F(TailReport, RenamesWithoutMappersAndWithGlossaries) {
  p.num_mappers_gpr = 0;
  p.num_mappers_fpr = -1;
  p.explain_stats = 1;
  const std::string out = section_text(stats::print_header_rename, {.cycles = 2, .traces = 1});
  EXPECT_THAT(out, Not(HasSubstr("Mapper")));
  expect_in_order(out, {"header_rename\nheader_unknown\n     Cr_usage: \n", "\n     single  = total ops in single",
                        "\n       total L2 touch = total number", "\n             avail = number of cycles",
                        "Pseudo GPR Renames"});
}

// No load-and-reserve waits give not-a-number averages; a hedge entry of 1
// is left out; the sync lines print the higher index first; the LHS lines 20
// to 26 come before the SHL lines; a probability of 0.5 has the poisson value
// 1.0 and one of 0 the value 0.
TEST_F(TailReport, ReservationsLoadHitStoreAndHangBustersOfOneThread) {
  p.hedge_fetch_optimal = 1;
  for (int i = 0; i < 10; ++i) stat->LWARX[i].count = i + 1;
  stat->LWARX_TIMES[1][2].count = 3;
  stat->LWARX_TIMES[1][100].count = 1;
  stat->LWARX_TIMES[1][101].count = 150;
  stat->LWARX_TIMES[2][99].count = 1;
  stat->HEDGE_FETCH[0][0][1].count = 1;
  stat->HEDGE_FETCH[1][2][3].count = 2;
  for (int i = 0; i < 11; ++i) stat->MISC[i].count = i;
  stat->MISC[4].count = 99;
  for (auto [i, v] : {std::pair{0, 4}, {1, 1}, {14, 1}, {7, 1}, {16, 2}, {17, 6}, {18, 4}, {19, 10}, {3, 3},
                      {5, 5}, {6, 6}, {9, 9}, {11, 11}, {12, 12}, {13, 13}, {27, 77}})
    stat->LHS[i].count = v;
  for (int i = 20; i < 27; ++i) stat->LHS[i].count = 200 + i;
  for (auto [i, v] : {std::pair{0, 1}, {1, 2}, {2, 3}, {5, 5}, {3, 99}}) stat->ISYNC[i].count = v;
  stat->BLOCK_ISSUE_SRQ[0].count = 11;
  stat->BLOCK_ISSUE_SRQ[1].count = 12;
  stat->BLOCK_ISSUE_LRQ[0].count = 21;
  stat->BLOCK_ISSUE_LRQ[1].count = 22;
  for (int i = 0; i < 20; ++i) stat->NTF[i].count = i + 1;
  const std::string out = section_text(stats::print_header_larx_stcx, {.cycles = 4, .traces = 1});
  EXPECT_EQ(out, golden("larx_stcx_one_thread.golden"));
  EXPECT_THAT(out, HasSubstr(" average dispatch_to_gps = -nan \n"));
  EXPECT_THAT(out, HasSubstr(" prob(load_hit_store_same_group) = 0.500000 poisson = 1.000000\n"));
}

// The hedge-fetch block needs the parameter file's setting; the issue-block
// lines of two threads end with the combined slot.
TEST_F(TailReport, HedgeFetchGateAndIssueBlocksOfTwoThreads) {
  stat->HEDGE_FETCH[1][2][3].count = 2;
  stat->BLOCK_ISSUE_SRQ[2].count = 8;
  const std::string out = section_text(stats::print_header_larx_stcx, {.cycles = 4, .traces = 2});
  EXPECT_THAT(out, Not(HasSubstr("HEDGE_FETCH")));
  expect_in_order(out, {"virtual SRQ thread 0 ", "virtual LRQ thread 0 ", "virtual SRQ thread 1 ",
                        "virtual LRQ thread 1 ",
                        "Issue blocked due to holding virtual SRQ thread ALL                        8\n"});
}

class TailOfReport : public TailReport {
 protected:
  void fill() {
    stat->AOPS[0].count = 5;
    stat->AOPS[199].count = 2;
    stat->OPS[30].count = 4;
    stat->PART_SWITCH[2].count = 4;
    stat->PART_EXE_TIME[2].count = 10;
    stat->PART_SWITCH_TIME[2].count = 6;
    stat->PART_TR_CMPL[2][0].count = stat->PART_TR_CMPL[2][32].count = 7;
    stat->LPAR_TR_CMPL[16][31].count = 3;
    stat->number_arch = 100;
    stat->number_crack = kLow32Zero + 2;
    stat->number_dual = 3;
    stat->number_milli = 4;
    stat->number_noop = 5;
    auto& sizes = stat->GROUP_SIZE;
    sizes[0][0][1].count = sizes[0][1][1].count = 3;
    sizes[0][4][2].count = 2;
    sizes[0][0][20].count = 9;
    sizes[2][3][19].count = 1;
    stat->GROUP_END[0][3].count = stat->GROUP_END[1][3].count = 5;
    stat->GROUP_END[0][5].count = 2;
    stat->GROUP_END[0][17].count = stat->GROUP_END[1][17].count = 1;
    stat->GROUPS_PER_MILLI[0][2].count = 1;
    stat->GROUPS_PER_MILLI[1][1].count = 4;
    stat->GROUPS_PER_MILLI[1][25].count = 1;
    for (int k = 0; k < 5; ++k) stat->bcp8[0][0][k].count = k + 1;
    for (int r = 1; r <= 9; ++r)
      for (int k = 0; k < 7; ++k) stat->bcp8[0][r][k].count = r * 10 + k;
    for (int k = 0; k < 6; ++k) stat->bcp8[0][10][k].count = 100 + k;
    stat->bcp8[0][10][6].count = 999;
    stat->bcp8[1][0][0].count = 7;
    stat->EMQ_FIX[0].count = 4;
    stat->EMQ_FIX[1].count = 10;
    for (int s = 1; s <= 9; ++s)
      for (int d = 1; d <= 9; ++d) stat->fxu_b2b[s][d].count = s * 10 + d;
    stat->fxu_b2b[1][1].count = kLow32Zero + 11;
    stat->fxu_b2b[0][3].count = 1000;
  }
};

// One thread: all 25 Arch_ops rows, one All_ops row; one partition line and
// the three matrices with all their rows; group sizes 0 .. 19 in the rows and
// means (not a number for an empty measure); reasons only where the combined
// slot counted; the matrix cells' 32-bit sum goes into the report's total.
TEST_F(TailOfReport, OpsGroupsAndBackToBackMatrixOfOneThread) {
  fill();
  stats::Report report{.cycles = 10, .traces = 1};
  EXPECT_EQ(printed([&] { stats::print_header_arch_ops(report); }), golden("arch_ops_one_thread.golden"));
  EXPECT_EQ(report.b2b_total, 4455);
}

// Without track_fxu_b2b no matrix prints and the total stays 0; two threads
// give two thread columns and the combined one; pmu_counter_on adds the PMU
// counters at the report's cycle count after the bc+12 table.
TEST_F(TailOfReport, NoMatrixAndGroupEndersOfTwoThreads) {
  fill();
  p.track_fxu_b2b = 0;
  p.pmu_counter_on = 1;
  stat->GROUP_END[2][3].count = 9;
  stat->GROUP_END[1][3].count = 4;
  stats::Report report{.cycles = 10, .traces = 2};
  const std::string out = printed([&] { stats::print_header_arch_ops(report); });
  EXPECT_THAT(out, Not(HasSubstr("header_b2b_issue")));
  EXPECT_EQ(report.b2b_total, 0);
  EXPECT_THAT(out, HasSubstr(" Group Enders        tr 0      tr 1      combined\n"
                             "  3 grp_ender           5         4         9 \n\n\n"));
  expect_in_order(out, {" BC Plus 12  ", "\nPMU counters common to both threads at        10:\n",
                        "\nKESK EMQ Fix2 Stats\n", "avg_#_of_cycles_blocked          2.50\n"});
}

}  // namespace
