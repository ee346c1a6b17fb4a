// The reject part of the detailed report on hand-filled statistics objects:
// queue occupancy and the reject table, the latency tables, the load/store
// rejects with their probabilities, and the state transitions with the L1.5
// searches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "kernel/parms/access_codes.hpp"
#include "section_output.hpp"
#include "stats/reject_report.hpp"
#include "stats_fixture.hpp"
#include "support/random/random_streams.hpp"
#include "text_checks.hpp"

namespace {

class RejectReport : public StatsTest {
 protected:
  void SetUp() override {
    StatsTest::SetUp();
    markov_table() = MarkovTable{};
  }
  void TearDown() override {
    markov_table() = MarkovTable{};
    StatsTest::TearDown();
  }
  static std::string section(stats::SectionPrinter print, int traces) {
    return section_text(print, {.cycles = 100, .instructions = 50, .traces = traces});
  }
};

// Slice 0 with counted rows, a row whose low 32 bits are 0, a queue never
// counted and its rejects; slices 1 to 7 empty. Unit 3 counts only in "All
// Rejects"; reasons 11, 42 and 99 print nowhere; the FPU total wraps in 32 bits.
TEST_F(RejectReport, OccupancyAndRejectTable) {
  stat->LSQA[0][0][0].count = 3;
  stat->LSQA[0][0][2].count = 1;
  stat->LSQA[0][1][5].count = 2;
  stat->LSQA[0][2][31].count = 7;
  stat->LSQA[0][0][30].count = kLow32Zero;
  stat->REJECT_STATS[0][0].count = 5;
  stat->REJECT_STATS[3][1].count = 4;
  stat->REJECT_STATS[2][11].count = 100;
  stat->REJECT_STATS[7][42].count = 100;
  stat->REJECT_STATS[7][99].count = 100;
  stat->REJECT_STATS[4][41].count = 2;
  stat->REJECT_STATS[1][2].count = 0xFFFFFFFF;
  stat->REJECT_STATS[1][3].count = 2;
  stat->REJECT_STATS[5][40].count = kLow32Zero + 5;
  EXPECT_EQ(section(stats::print_header_rejects, 1), golden("rejects_section.golden"));
}

// Two threads: columns T0, T1 and ALL, 101 rows, three averages; a slot
// without events averages to not-a-number; 100 cycles or more count in "100+".
TEST_F(RejectReport, LatencyTablesOfTwoThreads) {
  stat->DSP_ISSUE[0][3].count = 4;
  stat->DSP_ISSUE[2][3].count = 4;
  stat->DSP_ISSUE[1][100].count = 1;
  stat->DSP_ISSUE[2][100].count = 1;
  stat->DSP_ISSUE[0][99].count = kLow32Zero + 9;
  stat->DSP_ISSUE_tot[0].count = 12;
  stat->DSP_ISSUE_num[0].count = 4;
  stat->DSP_ISSUE_tot[2].count = 112;
  stat->DSP_ISSUE_num[2].count = 5;
  stat->ISS_CMPL[1][7].count = 2;
  stat->ISS_CMPL[2][7].count = 2;
  stat->ISS_CMPL_tot[1].count = 14;
  stat->ISS_CMPL_num[1].count = 2;
  stat->ISS_CMPL_tot[2].count = 14;
  stat->ISS_CMPL_num[2].count = 2;
  const std::string out = printed([&] { stats::print_issue_latencies(*stat, 2); });
  EXPECT_EQ(out, golden("issue_latencies_two_threads.golden"));
}

// Each line reads its own reasons (distinct "all" and "1st" counts); with the
// load outcomes all 0 the load-path probabilities are not-a-number. Without
// explain_stats no glossary, but the empty lines stay.
TEST_F(RejectReport, LoadStoreRejectsWithoutOutcomes) {
  for (int i = 0; i < 70; ++i) {
    stat->rej_a[i].count = 1000 + i;
    stat->rej[i].count = 2000 + i;
  }
  const std::string out = printed([&] { stats::print_load_store_rejects(*stat, false); });
  EXPECT_EQ(out, golden("load_store_rejects_no_dc.golden"));
}

// Every first-time load hits the L1: p is 1 and its poisson value infinite.
// With explain_stats both glossaries print, in their places.
TEST_F(RejectReport, AllFirstLoadsHitAndGlossaries) {
  stat->DC[0][0].count = 10;
  stat->LHS[18].count = 4;
  stat->LHS[19].count = 12;
  const std::string out = printed([&] { stats::print_load_store_rejects(*stat, true); });
  expect_in_order(out, {" load_collide_with_all                                    0     \n\n"
                        "\nWhere: LOAD/STORE REJECTS - counts all the possible ways in which loads and stores can be "
                        "rejected from the LSU pipeline\n",
                        "  *** THE FOLLOWING REJECTS ARE LSU REJECTS AND HAVE A 7 CYCLE REJECT PENALTY (FROM REJECT "
                        "ISSUE TO NEXT POSSIBLE ISSUE) ***\n",
                        "load_collide_with_L1_write", "\n prob(1st_load_hits_DL1)       = 1.000000 poisson = inf\n",
                        " prob(..avg_cy_LHR_wait_valid) = 0.250000 avg._cy = 3.000000\n",
                        "\n\nWhere:  prob(1st_load_hits_DL1)       = probability that a load that has never been "
                        "rejected will hit in L1\n",
                        "        prob(load_miss_not_cg_rjted)  = Unused\n\n"});
  EXPECT_EQ(occurrences(out, "Where:"), 2);
  EXPECT_TRUE(out.ends_with("= Unused\n\n"));
}

// Column 0 is neither printed nor summed; a row of zeros prints its name only.
// The count tables hold the printed cells (column 0 too) and row totals
// afterwards, whatever they held before.
TEST_F(RejectReport, StateTransitionsAndTheirCountTables) {
  p.hide_stats = kernel::kFirstAccessCode;
  MarkovTable& table = markov_table();
  for (auto& row : table.load_counts)
    for (std::int32_t& cell : row) cell = -3;
  for (auto& row : table.store_counts)
    for (std::int32_t& cell : row) cell = -3;
  stat->LOAD_STATE[0][0].count = 50;
  stat->LOAD_STATE[1][2].count = 1;
  stat->LOAD_STATE[1][3].count = 3;
  stat->LOAD_STATE[17][14].count = 7;
  stat->LOAD_STATE[17][0].count = 9;
  stat->LOAD_STATE[5][1].count = kLow32Zero + 1;
  stat->LOAD_STATE[18][1].count = 99;  // rows past 17 are not printed
  stat->STORE_STATE[0][1].count = 2;
  stat->STORE_STATE[0][3].count = 2;
  stat->STORE_STATE[2][0].count = 5;
  for (int i = 0; i < 40; ++i) stat->L1_5D[i].count = 100 + i;
  for (int i = 0; i < 20; ++i) stat->L1_5I[i].count = 200 + i;
  for (int i = 0; i < 20; ++i) stat->VALUE_PRE[i].count = 300 + i;
  EXPECT_EQ(section(stats::print_header_markov, 1), golden("markov_section.golden"));
  EXPECT_EQ(table.load_counts[0][0], 50);
  EXPECT_EQ(table.load_counts[0][15], 0);
  EXPECT_EQ(table.load_counts[1][3], 3);
  EXPECT_EQ(table.load_counts[1][15], 4);
  EXPECT_EQ(table.load_counts[17][0], 9);
  EXPECT_EQ(table.load_counts[17][15], 7);
  EXPECT_EQ(table.load_counts[4][7], 0);
  EXPECT_EQ(table.store_counts[0][4], 4);
  EXPECT_EQ(table.store_counts[2][0], 5);
  EXPECT_EQ(table.store_counts[2][4], 0);
}

// Without an access code the section prints nothing and leaves the tables.
TEST_F(RejectReport, StateTransitionsNeedTheAccessCode) {
  p.hide_stats = 0;
  markov_table().load_counts[1][2] = 6;
  stat->LOAD_STATE[1][2].count = 1;
  EXPECT_EQ(section(stats::print_header_markov, 1), "");
  EXPECT_EQ(markov_table().load_counts[1][2], 6);
}

}  // namespace
