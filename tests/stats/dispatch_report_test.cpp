// The decode and dispatch part of the detailed report on hand-filled
// statistics objects: decoder states, dispatch, the register cache and the
// unit utilisation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>

#include "section_output.hpp"
#include "stats/dispatch_report.hpp"
#include "stats_fixture.hpp"
#include "text_checks.hpp"

namespace {

using testing::HasSubstr;

class DispatchReport : public StatsTest {
 protected:
  static std::string section(stats::SectionPrinter print, int traces, double cycles) {
    return section_text(print, {.cycles = cycles, .instructions = 10, .traces = traces});
  }

  // One thread: logjam rows gated in 64 bits on either path, a slot-1 pass,
  // stall causes past the table unread, bypass shares over empty stages, an
  // idle thread group and a stale group 2, the swap row of 42 columns, SAR
  // issue shares over issue classes, a completion-only group count unprinted,
  // an empty kind's mean, queue buckets gated on their 32-bit sum.
  void fill_one_thread() {
    auto& ds = stat->DS;
    ds[0][0][0].count = 5;
    ds[0][0][1].count = 40;
    ds[0][1][1].count = 3;
    ds[0][1][528].count = 2;
    ds[0][0][4 + 2].count = 7;
    ds[0][1][4 + 64].count = kLow32Zero;
    ds[1][0][1].count = 40;
    ds[1][1][1].count = 3;
    auto& dispatch = stat->DISPATCH;
    dispatch[0][0].count = 30;
    dispatch[0][2].count = 6;
    dispatch[0][1].count = 2;
    dispatch[0][13].count = 1;
    dispatch[0][23].count = 4;
    dispatch[0][28].count = 99;
    dispatch[1][0].count = 30;
    for (auto [k, v] : {std::pair{20, 3}, {26, 1}, {10, 1}, {0, 2}, {9, 1}, {6, 3}, {7, 1}, {11, 8}, {12, 2}, {13, 2}})
      stat->DSP_BYPASS[0][k].count = v;
    stat->AMC_gpr[0][0][4].count = 8;
    stat->AMC_gpr[0][0][6].count = 2;
    stat->AMC_gpr[0][0][3].count = 10;
    stat->AMC_gpr[0][0][5].count = 1;
    stat->AMC_gpr[1][0][4].count = 2;
    stat->AMC_gpr[1][0][6].count = 2;
    stat->AMC_gpr[2][0][4].count = 1000;
    stat->AMC_all[0][0][3].count = 20;
    auto& s = stat->AMC_stats;
    for (auto [k, v] : {std::pair{10, 5}, {2, 100}, {57, 1}, {58, 2}, {25, 6}, {26, 4}, {27, 4}, {41, 1}})
      s[0][0][k].count = v;
    s[1][0][57].count = 1;
    s[2][0][57].count = 50;
    stat->ISSUE[2][0].count = 10;
    stat->ISSUE[3][0].count = 20;
    stat->ISSUE[4][1].count = 10;
    auto& sent = stat->decode_sent;
    for (auto [a, n, v] : {std::tuple{0, 1, 10}, {1, 1, 10}, {2, 1, 8}, {3, 1, 6}, {5, 1, 5}, {0, 2, 5}, {1, 2, 4},
                           {2, 2, 2}, {3, 2, 2}, {5, 2, 1}, {5, 3, 7}})
      sent[a][n].count = v;
    auto& swap = stat->SAR_SWAP_HISTO;
    swap[0][0].count = 3;
    swap[1][0].count = 1;
    swap[0][2].count = 1;
    swap[0][5].count = 0xFFFFFFFF;
    swap[1][5].count = 1;
    swap[0][7].count = 1;
    swap[1][7].count = 0x7FFFFFFF;
    stat->MULTI_DSP[1][2].count = 4;
    stat->MULTI_DSP2[3][3].count = 2;
    stat->DSP_REORDER[0][1].count = 3;
    stat->POWER_FLUSH_TOT[0].count = 1;
    stat->POWER_FLUSH_TOT[4].count = 2;
    stat->POWER_FLUSH_TOT[6].count = 3;
    stat->POWER_FLUSH_TOT[7].count = 50;
  }
};

TEST_F(DispatchReport, OneThreadPrintsItsPassAndTheCumulativeSlot) {
  fill_one_thread();
  p.zor_confidential = 1;
  EXPECT_EQ(section(stats::print_header_decode_dispatch, 1, 1000.9), golden("decode_dispatch_one_thread.golden"));
}

// Group 2 is formed afresh: a second report prints the same sums.
TEST_F(DispatchReport, SumGroupIsTheSameAtASecondReport) {
  fill_one_thread();
  const std::string first = section(stats::print_header_decode_dispatch, 1, 1000.9);
  EXPECT_EQ(stat->AMC_gpr[2][0][4].count, 10);
  EXPECT_EQ(stat->AMC_stats[2][0][57].count, 2);
  EXPECT_EQ(section(stats::print_header_decode_dispatch, 1, 1000.9), first);
}

// Two threads: three passes and the combined decode state from 32-bit sums of
// the threads' slots (a row whose sum wraps to 0 unprinted), with the
// glossaries; the flush total wraps at 32 bits; no banner.
TEST_F(DispatchReport, TwoThreadsAddTheCombinedDecodeState) {
  auto& ds = stat->DS;
  ds[0][0][1].count = 0xFFFFFFFF;
  ds[1][0][1].count = 2;
  ds[0][1][526].count = 4;
  ds[1][1][526].count = 5;
  ds[1][0][527].count = 9;
  ds[0][0][4 + 100].count = kLow32Zero;
  ds[1][1][4 + 3].count = 6;
  ds[2][0][1].count = 1;
  stat->DISPATCH[2][0].count = 11;
  stat->AMC_all[0][2][2].count = 4;
  stat->AMC_all[0][2][7].count = 1;
  stat->POWER_FLUSH_TOT[1].count = 0xFFFFFFFF;
  stat->POWER_FLUSH_TOT[5].count = 2;
  p.explain_stats = 1;
  p.zor_confidential = 0;
  EXPECT_EQ(section(stats::print_header_decode_dispatch, 2, 50), golden("decode_dispatch_two_threads.golden"));
}

// Every unit of each class, idle ones at 0.000000, the LSAQ column, and the
// glossary with explain_stats.
TEST_F(DispatchReport, UnitUtilisation) {
  auto& side = stat->UNIT_DSP_SIDE;
  side[3][0][3].count = 50;
  side[3][0][2].count = 30;
  side[3][7][1].count = 1;
  side[1][1][1].count = 20;
  side[2][0][0].count = 3;
  stat->ISSUE[3][0].count = 40;
  stat->FINISH[3][0].count = 39;
  stat->COMPLETE[3][0].count = 38;
  stat->ISSUE_SUB[3][0][1].count = 25;
  stat->ISSUE[2][1].count = 16;
  stat->ISSUE[5][1].count = 4;
  stat->ISSUE_SUB[5][1][0].count = 2;
  stat->COMPLETE_SUB[2][1][0].count = 7;
  stat->ISSUE_SUB[4][2][1].count = 5;
  stat->FINISH_SUB[4][2][10].count = 6;
  stat->ISSUE[0][0].count = 10;
  stat->COMPLETE[0][1].count = 12;
  stat->FINISH[1][0].count = 1;
  stat->ISSUE[0][2].count = 77;
  p.explain_stats = 1;
  EXPECT_EQ(section(stats::print_header_unit_util, 1, 200), golden("unit_util.golden"));
}

// No cycles: fractions are what the division gives; no glossary by default.
TEST_F(DispatchReport, UnitUtilisationOverNoCycles) {
  stat->ISSUE[0][0].count = 3;
  const std::string out = section(stats::print_header_unit_util, 1, 0);
  EXPECT_THAT(out, HasSubstr("   br0                               3      inf                       0     -nan"));
  EXPECT_THAT(out, HasSubstr("   fx7                               0     -nan \n"));
  EXPECT_EQ(occurrences(out, "Where:"), 0);
}

}  // namespace
