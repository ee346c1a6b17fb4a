// The data-side part of the detailed report on hand-filled statistics objects:
// data translation and the EMQ, the prefetcher, the L1 data cache and the
// per-thread nest requests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "stats/data_side_report.hpp"
#include "stats_fixture.hpp"
#include "support/pages/pages.hpp"
#include "text_checks.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

class DataSideReport : public StatsTest {
 protected:
  void SetUp() override {
    StatsTest::SetUp();
    page_size_tables() = PageSizeTables{};
  }
  void TearDown() override {
    page_size_tables() = PageSizeTables{};
    StatsTest::TearDown();
  }
  template <void (*Print)(stats::Report&)>
  static std::string section(int traces) {
    CaptureStdout();
    stats::Report report{.cycles = 100, .instructions = 2000, .traces = traces};
    Print(report);
    return GetCapturedStdout();
  }
};

// Columns loads, stores, L1 touches, L3 touches; the L3 touches' table walks
// under the L2 headings; slot 1 and events past 29 unread with one thread.
TEST_F(DataSideReport, TranslationOfOneThread) {
  auto& trans = stat->DC_TRANS;
  trans[0][0][0].count = 7;
  trans[0][3][0].count = 3;
  trans[0][1][22].count = 5;
  trans[0][5][14].count = 9;
  trans[0][0][2].count = 1;
  trans[0][3][1].count = 2;
  trans[0][0][30].count = 99;
  trans[1][0][0].count = 77;
  stat->DC_TRANS_TLB[0][5][kMediumPage][3].count = 4;
  stat->DC_TRANS_TLB[0][3][kLargePage][0].count = 6;
  stat->DC_TRANS_GPS[0][5][4].count = 11;
  stat->DC_TRANS_GPS[0][3][7].count = 12;
  stat->DC_TRANS_GPS_TLB[0][5][kSmallPage][4].count = 13;
  stat->DC_TRANS_GPS_TLB[0][0][kLargePage][5].count = 14;
  stat->DC_TRANS_GPS[0][6][14].count = 15;
  stat->DC_TRANS_GPS[0][6][9].count = 16;
  page_size_tables().d_page_size_trace[0][kMediumPage] = 17;
  page_size_tables().d_page_size_all[0][kPageUnknown] = 18;
  stat->EMQ[0].count = 50;
  stat->EMQ[3].count = 10;
  EXPECT_EQ(section<stats::print_header_translation>(1), golden("data_translation_one_thread.golden"));
}

// Two threads: three passes, the last over the combined slot; with no EMQ in
// use the block is its name, an empty line and the average of 0 over E.
TEST_F(DataSideReport, TranslationPassesAndAnIdleEmq) {
  stat->DC_TRANS[2][3][0].count = 4;
  const std::string out = section<stats::print_header_translation>(2);
  expect_in_order(out, {" translation statistics, Trace 0 \n", " translation statistics, Trace 1 \n",
                        " translation statistics, Combined Traces \nLOAD/STORE_trans: loads      stores    L1_touches  "
                        "L3_touches\nerat_hit_1               0          4           0           0  \n",
                        "\n\nEMQS_USED\n\nEMQ AVERAGE    0.00\n\n"});
  EXPECT_EQ(occurrences(out, "Probability a store will hit in the erat on its first try:       -nan\n"), 2);
}

// The glossaries print only with explain_stats above 0.
TEST_F(DataSideReport, GlossariesFollowExplainStats) {
  for (int explain : {0, 1}) {
    p.explain_stats = explain;
    EXPECT_EQ(occurrences(section<stats::print_header_translation>(1), "Where:"), explain ? 4 : 0) << explain;
    EXPECT_EQ(occurrences(section<stats::print_header_prefetch>(1), "Where:"), explain ? 4 : 0) << explain;
    EXPECT_EQ(occurrences(section<stats::print_header_nest>(1), "Where:"), explain) << explain;
  }
  // The touch queue's glossary ends with two empty lines before the fixed ramp.
  EXPECT_THAT(section<stats::print_header_prefetch>(1),
              HasSubstr("(per cycle usage histogram)\n\n\nL2P: cycle   0"));
}

// PRQ rows from slot 1 with one thread; the stream events with a null label
// and a send period of 0.0 for no sends; a zero L1-touch count under a
// nonzero distance divides to inf; touch-queue rows 0 to 8 while the average
// takes 9 in; a variable ramp of one cycle and ramp 9 printed twice; the
// fixed ramp up to the ten cycles its table holds.
TEST_F(DataSideReport, PrefetchOfOneThread) {
  stat->PRQ[0][2].count = 4;
  stat->PRQ[1][2].count = 4;
  stat->PRQ[1][5].count = 6;
  stat->PREF_MACH[0][1].count = 3;
  stat->PREF_MACH[1][2].count = 2;
  stat->PREF_MACH[2][1].count = 3;
  stat->PREF_MACH[2][2].count = 2;
  stat->FDCP[5].count = 42;
  stat->FDCP[66].count = 10;
  stat->FDCP[68].count = 77;
  stat->FDCP[159].count = 8;
  stat->FDCP[28].count = 4;
  stat->FDCP_concurrent[1].count = 2;
  stat->FDCP_concurrent[3].count = 2;
  stat->FDCP_length[5].length = 9;
  stat->FDCP_count[5].count = 3;
  stat->FDCP_length[0].length = 5;
  stat->AVG_STRIDE[1].count = 600;
  stat->AVG_STRIDE[0].count = 2;
  stat->PRQ_STRIDE[11].count = 1;
  stat->PRQ_SEND_HISTO_C[2].count = 2;
  stat->PRQ_SEND_HISTO_T[2].tstamp = 10;
  stat->PRQ_SEND_HISTO_S[2].tstamp = 58;
  stat->PRQ_SEND_HISTO_TOT = 116;
  stat->PRQ_SEND_HISTO_D[2].count = 7;
  stat->PRQ_SEND_HISTO_D[5].count = 4;
  stat->PREFETCH_GPS_CLQ[8].count = 1;
  stat->PREFETCH_GPS_CLQ[9].count = 2;
  stat->tessel_count_which_ramp[0].count = 3;
  stat->tessel_ramps[0][0][0].count = 1;
  stat->tessel_ramps[1][0][0].count = 5;
  stat->tessel_count_which_ramp[9].count = 2;
  stat->tessel_ramp_cycles[9].count = 1;
  stat->tessel_ramps[0][9][1].count = 2;
  stat->PRQ_HISTO_RAMP_NUM[0][3].count = 2;
  stat->PRQ_HISTO_RAMP_NUM[1][3].count = 2;
  stat->PRQ_HISTO_RAMP_NUM[1][4].count = 5;
  stat->PRQ_HISTO_RAMP_TOT[0].count = 8;
  stat->PRQ_HISTO_RAMP_TOT[1].count = 8;
  p.prefetch_ramp_cycles = 12;
  stat->prefetch_ramp[0][9].count = 3;
  stat->prefetch_ramp[1][9].count = 4;
  EXPECT_EQ(section<stats::print_header_prefetch>(1), golden("data_prefetch_one_thread.golden"));
}

// Two threads: a thread field each and the all-threads slot 2; the ramp-type
// head names both threads. A negative fixed ramp prints no ramp line.
TEST_F(DataSideReport, PrefetchOfTwoThreads) {
  stat->PRQ[1][3].count = 2;
  stat->PRQ[2][3].count = 2;
  stat->PRQ_HISTO_RAMP_NUM[1][0].count = 1;
  stat->PRQ_HISTO_RAMP_NUM[2][0].count = 1;
  stat->PRQ_HISTO_RAMP_TOT[2].count = 4;
  p.prefetch_ramp_cycles = -1;
  const std::string out = section<stats::print_header_prefetch>(2);
  expect_in_order(out,
                  {"PRQ03 (ALL:       2) (T0:       0) (T1:       2) \n\n",
                   " avg. thread 0 : -nan\n avg. thread 1 : 3.000000\n avg. all      : 3.000000\n\nheader_prefetch\n",
                   "Trace:       0        1       ALL      AVG \n-----       ---      ---      ---      ---\n\n",
                   "RMP00:        0        1        1      25.00\n\nEPOCHS:       0        0        4 \n\n",
                   "Avg L2 touches in clq:      0.00\n\n\n"});
  EXPECT_THAT(out, Not(HasSubstr("L2P:")));
}

// Use counts 21 to 24 printed but not averaged (21 enters as the uses of the
// lines used 20 times or more); eight thread blocks with one thread; the
// Store Invalidates requests from slot 0.
TEST_F(DataSideReport, DataCacheAndNestOfOneThread) {
  stat->erat_guess[20].count = 3;
  stat->erat_guess[4].count = 99;
  stat->lineCross[2][1].count = 2;
  stat->lineCross[1][3].count = 5;
  auto& dc = stat->DC;
  dc[0][13].count = 4;
  dc[0][7].count = 2;
  dc[0][16].count = 1;
  dc[3][5].count = 3;
  dc[3][6].count = 1;
  dc[3][7].count = 2;
  dc[3][9].count = 5;
  dc[3][10].count = 7;
  dc[2][4].count = 6;
  stat->DC_GPS[0][0][5].count = 3;
  stat->DC_GPS[0][1][7].count = 1;
  stat->DC_GPS[1][0][1].count = 100;
  stat->line64[1][1][2].count = 9;
  stat->DcacheHit[1].count = 2;
  stat->DcacheHit[2].count = 1;
  stat->DcacheHit[20].count = 1;
  stat->DcacheHit[21].count = 40;
  stat->DcacheHit[22].count = 5;
  stat->felru[0].count = 3;
  stat->MISC[47].count = 2;
  stat->OC_to_nest[7][3][4].count = 6;
  stat->OC_to_nest[8][0][0].count = 99;
  EXPECT_EQ(section<stats::print_header_nest>(1), golden("data_cache_nest_one_thread.golden"));
}

// With two threads the Store Invalidates requests come from the combined slot.
TEST_F(DataSideReport, StoreInvalidatesOfTwoThreadsCountTheCombinedSlot) {
  stat->DC[3][7].count = 3;
  stat->DC_GPS[0][0][5].count = 50;
  stat->DC_GPS[2][0][1].count = 4;
  stat->DC_GPS[2][1][4].count = 2;
  stat->DC_GPS[2][1][10].count = 70;
  EXPECT_THAT(section<stats::print_header_nest>(2),
              HasSubstr(" Store Invalidates        3 requests        6 fraction    0.500 avg srqs    0.000 avg dt    "
                        "0.000 \n\n"));
}

// The store hit rate divides by the hits and misses summed as counters, then
// converted: converted one by one first, these two print 0.917800.
TEST_F(DataSideReport, TheStoreHitRateConvertsTheSumOfItsCounters) {
  stat->DC[3][5].count = 13518667264;
  stat->DC[3][6].count = 1210750721;
  EXPECT_THAT(section<stats::print_header_nest>(1), HasSubstr("(L1rate  0.917801)\n"));
}

}  // namespace
