// The branch part of the detailed report on hand-filled statistics objects:
// the completed-branch tables and the predictor structures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/parms/access_codes.hpp"
#include "stats/branch_report.hpp"
#include "stats_fixture.hpp"
#include "text_checks.hpp"

namespace {

using testing::HasSubstr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

class BranchReport : public StatsTest {
 protected:
  std::string completed(int traces) {
    CaptureStdout();
    stats::print_completed_branches(report_of(traces));
    return GetCapturedStdout();
  }
  std::string structures(int traces) {
    CaptureStdout();
    stats::print_branch_structures(report_of(traces));
    return GetCapturedStdout();
  }
  static stats::Report report_of(int traces) { return {.cycles = 100, .instructions = 2000, .traces = traces}; }

  static void fill(model::Count_tag (&row)[4], std::vector<int> counts) {
    for (int k = 0; k < 4; ++k) row[k].count = counts[k];
  }
};

// One trace: one pass over slot 0 and the TAGE line from slot 0, while the
// summary and the dispatch-to-finish table read the all-threads slot 1. A kind
// that never completed prints not-a-number, a probability of 1 an infinite
// poisson value.
TEST_F(BranchReport, CompletedBranchesOfOneTrace) {
  fill(stat->BHT[0][3][0], {1, 2, 3, 4});
  fill(stat->BHT[0][3][1], {0, 0, 0, 5});
  stat->BRTIME[0][1][0][3].count = 6;
  fill(stat->BRTIME[0][1][1], {1, 1, 1, 2});
  fill(stat->BHT[1][3][1], {1, 2, 0, 7});
  fill(stat->BHT[1][7][0], {0, 3, 0, 1});
  for (int i : {0, 1}) stat->PROB[i].count = 3 - 2 * i;
  fill(stat->BHT[1][4][1], {1, 0, 0, 3});
  fill(stat->BRTIME[1][2][1], {0, 0, 0, 50});
  fill(stat->BHT[1][2][1], {0, 0, 0, 4});
  fill(stat->BHTconf[2][0][6][0], {0, 0, 1, 1});
  EXPECT_EQ(completed(1), golden("completed_branches_one_thread.golden"));
}

// Two traces: Trace 0, Trace 1 and the combined pass over slot 2, which the
// TAGE line reads; every confidence prints its three headings.
TEST_F(BranchReport, CompletedBranchesOfTwoTracesEndWithTheCombinedPass) {
  fill(stat->BHT[2][0][1], {7, 0, 0, 1});
  stat->BRTIME[2][1][1][3].count = 4;
  stat->BRTIME[1][1][1][3].count = 1000;  // a thread slot: not the TAGE line's
  const std::string out = completed(2);
  expect_in_order(out, {"header_branch\n", " Br prediction for completed branches, Trace 0 \n",
                        " Br prediction for completed branches, Trace 1 \n",
                        " Br prediction for completed branches, Combined \npriori   NT:",
                        "\n          T:(WTWD:       7) (WTCD:       0) (CTWD:       0) (CTCD:       1)  prob. "
                        "correct = 0.125000\n",
                        " TAGE:           7              4             4     100.00         2.00            3.50   \n",
                        " BHT ---- accuracy completed branches summary: Combined Traces ---- \n"});
  std::vector<std::string> headings;
  for (int c = 0; c < 4; ++c)
    for (const char* format : {" Br prediction for completed branches confidence %d, Trace 0 \n",
                               " Br prediction for completed branches confidence %d, Trace 1 \n",
                               " Br prediction for completed branches confidence %d , Combined \n"}) {
      char heading[96];
      std::snprintf(heading, sizeof heading, format, c);
      headings.push_back(heading);
    }
  headings.push_back(" dispatch to finish times: completed branches Combined Traces ---- \n");
  expect_in_order(out, headings);
}

// The glossaries print only with explain_stats above 0; the markers always.
TEST_F(BranchReport, GlossariesFollowExplainStats) {
  for (int explain : {0, 1}) {
    p.explain_stats = explain;
    const std::string out = completed(1) + structures(1);
    EXPECT_EQ(occurrences(out, "Where:"), explain ? 8 : 0) << explain;
    EXPECT_THAT(out, HasSubstr("header_branch\n"));
  }
}

// Tracked branches to count: an entry with address 0 is skipped, later ones
// still print.
TEST_F(BranchReport, TrackedBranchesWithoutAnAddressAreSkipped) {
  stat->bcctr[0].count = 5;
  stat->bcctr[3] = {.iaddrr = 0x1abc, .count = 2, .in_pat = 1, .pat_cg = 3, .pat_wg = 4, .cc_cg = 5, .cc_wg = 6,
                    .trr = 1};
  stat->bcctr[100].iaddrr = 0x20;
  const std::string out = structures(1);
  expect_in_order(out, {" PAT num     3 tr   1 iaddr     1abc cnt        2 in_pat        1  pat_cg        3  pat_wg   "
                        "     4  cc_cg        5  cc_wg        6 \n",
                        " PAT num   100 tr   0 iaddr       20 cnt        0 in_pat        0  pat_cg        0  pat_wg   "
                        "     0  cc_cg        0  cc_wg        0 \n\n\n"});
  EXPECT_EQ(occurrences(out, " PAT num"), 2);
}

// The completion pattern line runs on into the mispredictions of the
// unconditional branches to count, summed over the threads.
TEST_F(BranchReport, PatternLineContinuesWithTheMispredictions) {
  for (int i = 0; i < 5; ++i) stat->PAT_CACHE[i].count = std::vector<int>{1, 2, 5, 3, 11}[i];
  fill(stat->BHT[0][6][1], {1, 1, 0, 2});
  fill(stat->BHT[1][6][1], {0, 0, 1, 0});
  fill(stat->BHT[2][6][1], {9, 9, 9, 9});  // the combined slot is not added
  EXPECT_THAT(structures(2), HasSubstr(" PATTERN r/r        1  w/r        2  r/w        5  w/w         3  tot     "
                                       "   11  del        3 delPKI  1.50000  M        3 MPKI   1.5000 PC  60.0000 \n"));
}

// BIQ rows for occupancies with a total or a TAGE count only; the averages
// count every occupancy over the cycles.
TEST_F(BranchReport, BiqRowsAndAverages) {
  stat->BIQ[4][0][2].count = 10;
  stat->BIQ[3][0][5].count = 4;
  stat->BIQ[0][0][7].count = 8;  // con0 alone: no row, but in the average
  stat->BIQ[4][0][199].count = 1;
  EXPECT_THAT(structures(1), HasSubstr("\n BIQ USAGE, Trace 0 \n BIQs           tot      con0      con1      con2      "
                                       "tage \n"
                                       " BIQs   2        10         0         0         0         0 \n"
                                       " BIQs   5         0         0         0         0         4 \n"
                                       " BIQs 199         1         0         0         0         0 \n"
                                       " AVERAGE       2.19      0.56      0.00      0.00      0.20 \n\n"));
}

// Two traces: three BIQ and selection passes, two inserted-branch lines.
TEST_F(BranchReport, PassesOfTwoTraces) {
  p.hide_stats = kernel::kFirstAccessCode;  // as in every detailed report
  stat->inserted_branches[1].count = 6;
  fill(stat->GL_LC[2][0][1], {0, 1, 2, 3});
  fill(stat->GL_LC[2][1][1], {1, 0, 0, 0});
  const std::string out = structures(2);
  expect_in_order(out, {"\n BIQ USAGE, Trace 0 \n", "\n BIQ USAGE, Trace 1 \n", "\n BIQ USAGE, Combined Traces \n",
                        "\n  Total inserted unconditional branches Trace 0  (handles trace discontinuities) = 0 \n\n",
                        "\n  Total inserted unconditional branches Trace 1  (handles trace discontinuities) = 6 \n\n",
                        " Br prediction for all branches, Trace 0 \n", " Br prediction for all branches, Trace 1 \n",
                        " Br prediction for all branches, Combined \n",
                        " 0    1        3        2        1        0 \n",
                        " 1    1        0        0        0        1 \n\n",
                        // taken: combined 3 + 2 right of 7, local 3 + 2, global 3 + 1
                        "total_pred._tak_branches = 0.714286 \n", "local_pred._tak_branches = 0.714286 \n",
                        "globl_pred._tak_branches = 0.571429 \n", " IC_2nd_pass hit wg           0 \n"});
  EXPECT_EQ(occurrences(out, "Total inserted"), 2);
}

}  // namespace
