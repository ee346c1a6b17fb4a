// The summary report on hand-filled statistics objects: every line of it
// with one and with two threads, counters past 32 bits, zero denominators and
// the source tables divided by the sectors of an instruction-cache line.
#include <gtest/gtest.h>

#include "stats/report_sections.hpp"
#include "stats_fixture.hpp"
#include "text_checks.hpp"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

class Summary : public StatsTest {
 protected:
  std::string summary(int traces, double cycles) {
    p.number_of_traces = traces;
    stats::Report r;
    r.cycles = cycles;
    r.traces = traces;
    CaptureStdout();
    stats::print_sections(stats::ReportPart::summary, r);
    return GetCapturedStdout();
  }
};

// One thread, no banner: the all-threads lines read slot 1. Shown among the
// lines: a counter of 2^32 + 7 printing 7, kinds without branches, a stream
// with occupancy but no sends and one with sends but no occupancy, and the
// source rows with 3 sectors a line (5 and 4 sectors give 1 + 1 lines).
TEST_F(Summary, OneThread) {
  model::stat_& s = *stat;
  s.BHT[0][3][1][3].count = 30;
  s.BHT[0][3][1][1].count = 10;
  s.BHT[0][3][0][3].count = 45;
  s.BHT[0][3][0][0].count = 5;
  s.BHT[1][3][1][3].count = 30;
  s.BHT[1][3][1][1].count = 10;
  s.BHT[1][3][0][3].count = 45;
  s.BHT[1][3][0][0].count = 5;
  s.CNT_CACHE[1].count = 8;
  s.CNT_CACHE[3].count = 4;
  s.CNT_CACHE[5].count = 3;
  s.CNT_CACHE2[0].count = 1;
  s.CNT_CACHE2[1].count = 2;
  s.CNT_CACHE2[2].count = 3;
  s.CNT_CACHE2[3].count = 4;
  s.CNT_CACHE2[8].count = 9;
  s.CNT_CACHE2[18].count = 5;
  s.IC_TRANS[0][0][0].count = 0x100000007ll;
  s.IC_TRANS[0][0][1].count = 3;
  s.IC_TRANS[1][0][0].count = 100;
  s.IC_TRANS[1][1][0].count = 100;
  s.IC_TRANS[1][0][1].count = 50;
  s.IC_TRANS_GPS[0][0][5].count = 6;
  s.IC_PROB[0][0][0].count = 10;
  s.IC_PROB[0][0][1].count = 9;
  s.IC_PROB[1][1][0].count = 10;
  s.IC_PROB[1][1][1].count = 1;
  s.IC[0][0][5].count = 3;
  s.IC[0][0][6].count = 1;
  s.total_if_miss_w_time[9].count = 100;
  s.total_if_miss[9].count = 8;
  s.IC_GPS[0][0][0][5].count = 5;
  s.IC_GPS[0][0][1][5].count = 4;
  s.ICpre_GPS[0][0][0][7].count = 6;
  s.DC_TRANS[0][0][0].count = 90;
  s.DC_TRANS[0][0][2].count = 10;
  s.DC_TRANS[0][0][9].count = 1;
  s.DC_TRANS[0][0][10].count = 1;
  s.DC_TRANS_GPS[0][0][1].count = 3;
  s.DC_TRANS_GPS[0][3][1].count = 4;
  s.FDCP[2].count = 5;
  s.PRQ_SEND_HISTO_T[2].tstamp = 30;
  s.PRQ_SEND_HISTO_C[2].count = 4;
  s.PRQ_SEND_HISTO_D[2].count = 10;
  s.FDCP[3].count = 1;
  s.PRQ_SEND_HISTO_D[3].count = 2;
  s.PRQ_SEND_HISTO_C[5].count = 9;
  s.FDCP[24].count = 2;
  s.FDCP[25].count = 3;
  s.FDCP[66].count = 100;
  s.FDCP[67].count = 7;
  s.DC[0][0].count = 80;
  s.DC[0][1].count = 10;
  s.DC[0][3].count = 6;
  s.DC[0][4].count = 4;
  s.LHS[19].count = 30;
  s.LHS[18].count = 4;
  s.DC_GPS[0][2][7].count = 11;
  s.RUVAN_GPS_REJ[0][36].count = 1;
  s.RUVAN_GPS_REJ[1][36].count = 2;
  s.RUVAN_GPS_REJ[1][6].count = 3;
  s.RUVAN_GPS_REJ[0][6].count = 4;
  s.ISSUE[3][0].count = 500;
  s.ISSUE_SUB[3][0][1].count = 200;
  s.FINISH[4][7].count = 250;
  s.COMPLETE[0][1].count = 1000;
  s.COMPLETE[1][0].count = 10;
  s.EMQ[2].count = 100;
  s.IF_CLB[0][0][4].count = 10;
  s.IF_CLB[0][0][0].count = 30;
  s.CMPL[0][10].count = 50;
  s.CMPL[0][20].count = 50;
  s.AOPS[3].count = 1000;
  s.BRQ[1][5].count = 10;
  s.UNIQ[1][2].count = 500;
  s.GPR[0][10].count = 100;
  s.FPR[0][1].count = 999;
  s.XER[1].count = 999;
  s.FPSCR[2].count = 500;
  s.WG_FLUSHES = 12;
  p.zor_confidential = 0;
  p.L1I_sectors_per_line = 3;
  EXPECT_EQ(summary(1, 1000), golden("summary_one_thread.golden"));
}

// Two threads: each per-thread block prints thread 0, thread 1 and the
// combined pass over slot 2; the queue lines have one line per thread.
TEST_F(Summary, TwoThreads) {
  model::stat_& s = *stat;
  s.BHT[1][2][1][3].count = 1;
  s.BHT[2][2][1][3].count = 2;
  s.BHT[2][2][1][0].count = 2;
  s.BHT[2][3][1][3].count = 4;
  s.IC_TRANS[1][0][0].count = 5;
  s.IC_TRANS[2][0][0].count = 9;
  s.IC_TRANS[2][1][0].count = 1;
  s.IC_TRANS_GPS[2][0][7].count = 3;
  s.IC_GPS[1][0][0][1].count = 8;
  s.DC_TRANS[1][3][0].count = 1;
  s.DC_TRANS[1][3][2].count = 3;
  s.DC_TRANS_GPS[2][3][4].count = 5;
  s.DC_GPS[1][1][5].count = 6;
  s.IF_CLB[1][0][2].count = 4;
  s.CMPL[1][3].count = 7;
  s.LRQ[0][4].count = 2;
  s.SRQ[1][1].count = 1;
  s.BRQ[2][7].count = 3;
  s.UNIQ[2][4].count = 250;
  EXPECT_EQ(summary(2, 500), golden("summary_two_threads.golden"));
}

// The combined pass divides its own slot's sector counts, not the threads'
// lines: with 8 sectors a line and 4-sector fills, threads of 28 and 28 + 4
// sectors print 3 lines each while all threads, 56 + 4, print 7.
TEST_F(Summary, CombinedSourceRowTruncatesItsOwnCounts) {
  model::stat_& s = *stat;
  s.IC_GPS[0][0][0][7].count = 28;
  s.IC_GPS[1][0][0][7].count = 28;
  s.IC_GPS[1][0][1][7].count = 4;
  s.IC_GPS[2][0][0][7].count = 56;
  s.IC_GPS[2][0][1][7].count = 4;
  p.L1I_sectors_per_line = 8;
  const std::string text = summary(2, 500);
  const std::string three = "Memory                             3    \n";
  expect_in_order(text, {"i-fetch data was sourced for thread 0\n", three,
                         "i-fetch data was sourced for thread 1\n", three,
                         "i-fetch data was sourced for all threads\n", "Memory                             7    \n"});
}

}  // namespace
