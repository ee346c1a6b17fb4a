// The queue part of the detailed report on hand-filled statistics objects:
// the issue queues, completion and queue usage, and the wait times.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "section_output.hpp"
#include "stats/queue_report.hpp"
#include "stats_fixture.hpp"
#include "text_checks.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

class QueueReport : public StatsTest {
 protected:
  static std::string section(stats::SectionPrinter print, int traces) {
    return section_text(print, {.cycles = 100.7, .instructions = 50, .traces = traces});
  }

  // One thread: side and quad rows, a row whose low 32 bits add up to 0, a
  // quad row gated in 64 bits, usage rows with one thread column, throttle
  // windows below and over 600, blocks from 63 down, branch issue counts.
  void fill_issue_queues() {
    stat->UNIQ[0][3].count = 2;
    stat->UNIQ[1][3].count = 1;
    stat->UNIQ[2][3].count = 3;
    stat->UNIQ[0][5].count = 0xFFFFFFFF;
    stat->UNIQ[2][5].count = 1;
    stat->UNIQ[2][150].count = 4;
    stat->UNIQ[1][150].count = 4;
    for (int j = 0; j < 4; ++j) stat->UNIT_DSP_SIDE[0][j][0].count = 10 + j;
    for (int j = 0; j < 8; ++j) stat->UNIT_DSP_SIDE[0][j][1].count = 20 + j;
    stat->UNIQ_QUAD[0][1].count = 5;
    stat->UNIQ_QUAD[7][1].count = 3;
    stat->UNIQ_QUADfxls[2][4].count = 1;
    stat->UNIQ_QUADld[5][9].count = kLow32Zero;
    stat->UNIQ_BAL[0].count = 6;
    stat->UNIQ_BAL[2].count = 2;
    stat->UNIQ_BAL[7].count = 0x80000000;
    stat->FXQ[0][2].count = stat->FXQ[1][2].count = 3;
    stat->FXQ[0][4].count = stat->FXQ[1][4].count = 1;
    stat->FXQ[0][6].count = -1;
    stat->FXQ[1][6].count = 1;
    stat->fx_ready[0][1][1].count = stat->fx_ready[1][1][1].count = 2;
    stat->fx_no_unit[0].number = 5;
    stat->fx_no_unit[1].number = 7;
    for (int i = 0; i < 20; ++i) stat->rq[i].count = 10 * (i + 1);
    stat->CUM_ISSUE[0].count = 50;
    stat->CUM_ISSUE[1].count = 30;
    stat->CUM_ISSUE[3].count = 20;
    for (int g : {0, 2}) {
      stat->VSX_OP[g][0].count = 8;
      stat->VSX_OP[g][1].count = 2;
      stat->VSX_OP[g][2].count = 6;
      stat->VSX_OP[g][3].count = 3;
    }
    stat->uTHROTTLE[0].count = 3;
    stat->uTHROTTLE[5].count = 1;
    stat->uTHROTTLE[600].count = 2;
    stat->uTHROTTLE2[0].count = 1;
    stat->uTHROTTLE2[5].count = 1;
    stat->uTHROTTLE3[0].count = 2;
    stat->uTHROTTLE3[600].count = 2;
    stat->uTHROTTLE_block[1][0][0].count = 4;
    stat->uTHROTTLE_block[0][3][0].count = 2;
    stat->uTHROTTLE_block[1][2][63].count = 1;
    stat->uTHROTTLE_block[0][1][17].count = 9;
    stat->load_cam_LRQ[0].count = 6;
    stat->load_cam_LRQ[2].count = 4;
    stat->load_cam_SRQ[1].count = 10;
    stat->store_cam_LRQ[3].count = 5;
    stat->load_cam_issues = 10;
    stat->store_cam_issues = 5;
    stat->BR_ISSUE_HISTO[1][0].count = stat->BR_ISSUE_HISTO[0][0].count = 40;
    stat->BR_ISSUE_HISTO[1][1].count = stat->BR_ISSUE_HISTO[0][1].count = 9;
    stat->BR_ISSUE_HISTO[0][2].count = 3;
  }
};

// The CAM block prints only with track_real_lsrq_array; the branch issue
// histogram then follows the block table directly. The eight RQ thread lines
// print with one thread.
TEST_F(QueueReport, IssueQueuesOfOneThread) {
  fill_issue_queues();
  const std::string out = section(stats::print_header_queue, 1);
  EXPECT_EQ(out, golden("issue_queues_one_thread.golden"));
  stat->track_real_lsrq_array = 1;
  EXPECT_EQ(section(stats::print_header_queue, 1), golden("issue_queues_cam_one_thread.golden"));
}

// Two threads: a completion row with only the physical count, labels of
// three and four digits, the shared table's four means, queue markers, and
// the LMQ allocation sums kept in the combined slot (the same in a second
// report).
TEST_F(QueueReport, CompletionAndQueuesOfTwoThreads) {
  constexpr int kAll = 2;
  stat->CMPL_RATE[0][1].count = 6;
  stat->CMPL_RATE[1][1].count = 2;
  stat->CMPL_RATE[kAll][1].count = 8;
  stat->CMPL_RATE[0][2].count = stat->CMPL_RATE[kAll][2].count = 1;
  stat->CMPL_RATE[1][3].count = 0xFFFFFFFF;
  stat->CMPL_RATE[kAll][3].count = 1;
  stat->CMPL[0][5].count = stat->CMPL[kAll][5].count = 2;
  stat->CMPL[1][99].count = stat->CMPL[kAll][99].count = 1;
  stat->CMPL[0][100].count = stat->CMPL[kAll][100].count = 3;
  stat->CMPL[1][1000].count = stat->CMPL[kAll][1000].count = 1;
  stat->CMPL_PHY[0][5].count = 2;
  stat->CMPL_PHY[0][7].count = stat->CMPL_PHY[1][7].count = 4;
  stat->CMPL_PHY[0][99].count = stat->CMPL_PHY[2][99].count = 1;
  stat->CMPL_PHY[0][100].count = stat->CMPL_PHY[3][100].count = 3;
  stat->CMPL_PHY[0][1000].count = stat->CMPL_PHY[1][1000].count = 1;
  for (int i = 0; i < 20; ++i) stat->GCT_MERGE[i].count = 30 + i;
  stat->UMAP[3].count = 5;
  stat->UMAP[1023].count = 1;
  stat->BRQ[0][1].count = 4;
  stat->BRQ[1][1].count = 2;
  stat->BRQ[kAll][1].count = 6;
  stat->LRQ[1][150].count = stat->LRQ[kAll][150].count = 2;
  stat->SRQR[0][7].count = 1;
  stat->LMQ[kAll][49].count = 3;
  stat->LMQ_STATS[0][0].count = 2;
  stat->LMQ_STATS[1][0].count = 3;
  stat->LMQ_STATS[0][2].count = 7;
  stat->LMQ_STATS[1][1].count = 1;
  stat->LMQ_STATS[kAll][0].count = 1000;  // replaced by the threads' sum
  stat->DEP_LOAD[0].count = 11;
  stat->DEP_LOAD[1].count = 12;
  const std::string first = section(stats::print_header_cmpl, 2);
  EXPECT_EQ(first, golden("completion_queues_two_threads.golden"));
  EXPECT_EQ(stat->LMQ_STATS[kAll][0].count, 5);
  EXPECT_EQ(stat->LMQ_STATS[kAll][1].count, 1);
  EXPECT_EQ(stat->LMQ_STATS[kAll][2].count, 7);
  EXPECT_EQ(section(stats::print_header_cmpl, 2), first);
}

class WaitTimes : public QueueReport {
 protected:
  // The fixed-point waits of thread 0 (and the combined slot), translation
  // waits with over-250 entries, fetch translation buckets 245 to 248 (never
  // printed), miss waits and averages by source, plots and miss histograms.
  void fill(int traces) {
    const int all = traces;
    stat->FX_EXE_WCA[0][0].count = stat->FX_EXE_WCA[all][0].count = 10;
    stat->FX_EXE_WCA[0][1].count = 4;
    stat->FX_EXE_WCA[0][2].count = 8;
    stat->FX_EXE_WC[0][0].count = stat->FX_EXE_WC[all][0].count = 5;
    stat->FX_EXE_WC[0][2].count = 4;
    stat->FX_EXE_WT[0][0].count = stat->FX_EXE_WT[all][0].count = 15;
    stat->FX_EXE_WT[0][2].count = 2;
    for (auto [i, n] : {std::pair{0, 100}, {1, 10}, {49, 2}, {50, 3}, {249, 1}, {250, 99}, {251, 4}, {252, 1200}})
      stat->LOAD_TRAN_WAIT[i].count = n;
    for (auto [i, n] : {std::pair{0, 7}, {30, 2}, {251, 1}, {252, 300}}) stat->LOAD_TLB_WAIT[i].count = n;
    for (auto [i, n] : {std::pair{0, 1}, {48, 2}, {49, 3}, {244, 4}, {249, 5}, {250, 60}})
      stat->IFETCH_TRAN_WAIT[i].count = n;
    for (int i = 245; i <= 248; ++i) stat->IFETCH_TRAN_WAIT[i].count = 777;
    for (int i = 0; i < 20; ++i) stat->IFETCH_FLUSH[i].count = 2 * i;
    for (auto [i, n] : {std::pair{0, 1}, {399, 2}, {400, 3}, {123, 4}}) stat->LOAD_MISS_WAIT[i].count = n;
    for (int j = 0; j < 20; ++j) {
      stat->total_load_miss[j].count = j + 1;
      stat->total_load_miss_wait_time[j].count = 10 * j;
    }
    stat->total_membus_miss = 4;
    stat->total_membus_wait_time = 10;
    stat->total_membus_q = 8;
    stat->total_membus_q_len = 12;
    stat->total_membus_qs = stat->total_membus_qs_len = 3;
    stat->IFETCH_MISS_WAIT[7].count = 70;
    stat->total_if_miss[9].count = 3;
    stat->total_if_miss_w_time[9].count = 30;
    stat->total_if_miss[2].count = 1;
    stat->total_if_miss_w_time[2].count = 10;
    stat->total_if_miss[19].count = 2;
    stat->total_if_miss_w_time[19].count = 9;
    for (int c = 0; c < 10; ++c) stat->PREVALID[c].count = 5 + c;
    for (int t = 0; t < 8; ++t) {
      stat->PURR50[t].count = 100 + t;
      stat->PURRlast[t].count = 200 + t;
    }
    stat->LMQ_LMQ[0][0].count = 10;
    stat->LMQ_LMQ[1][2].count = 40;
    stat->LMQ_LMQ[2][1].count = 0xFFFFFFFF;
    stat->LMQ_LMQ[2][2].count = 7;
    stat->LMQ_LMQ[3][3].count = 1000;  // outside the plotted entries
    stat->LMQ_L2_miss[0][3].count = stat->LMQ_L2_miss[all][3].count = 4;
    for (int i = 0; i < 5; ++i) stat->STALL3[i].count = i + 1;
    p.L2_miss_histogram = 1;
    p.load_miss_q_max = 3;
  }
};

// Two threads: three passes of the unit waits, the PURR lines and the level
// plots (one largest cell; all cells 0 print 9).
TEST_F(WaitTimes, TwoThreads) {
  fill(2);
  EXPECT_EQ(section(stats::print_header_wait, 2), golden("wait_times_two_threads.golden"));
}

// One thread: one pass headed "Trace 0", no PURR lines or plots, the miss
// histograms with one thread column and two means.
TEST_F(WaitTimes, OneThread) {
  fill(1);
  const std::string out = section(stats::print_header_wait, 1);
  EXPECT_EQ(out, golden("wait_times_one_thread.golden"));
  EXPECT_THAT(out, Not(HasSubstr("777")));
}

// The over-250 lines print their count and time whole: a time at 2^31 and
// above prints as it is, one below it as its low 32 bits did.
TEST_F(WaitTimes, TheLongTranslationWaitsPrintWhole) {
  fill(1);
  struct Case {
    std::int64_t count, time;
    const char* printed;  // the count and the time as the lines print them
  };
  const Case cases[] = {
      {4, 2147483647, "4  time 2147483647 \n"},
      {5, 2147483648, "5  time 2147483648 \n"},
      {3370, 5000000000, "3370  time 5000000000 \n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.printed);
    stat->LOAD_TRAN_WAIT[251].count = stat->LOAD_TLB_WAIT[251].count = k.count;
    stat->LOAD_TRAN_WAIT[252].count = stat->LOAD_TLB_WAIT[252].count = k.time;
    const std::string out = section(stats::print_header_wait, 1);
    EXPECT_THAT(out, HasSubstr(std::string("\nLTW: over_250_cycles: ") + k.printed));
    EXPECT_THAT(out, HasSubstr(std::string("\nTLB miss: over_250_cycles: ") + k.printed));
  }
}

// Without the miss histograms neither plots nor histograms print; the PURR
// lines come last before the stall counts.
TEST_F(WaitTimes, WithoutMissHistograms) {
  fill(2);
  p.L2_miss_histogram = 0;
  const std::string out = section(stats::print_header_wait, 2);
  EXPECT_THAT(out,
              HasSubstr("PURRlast trace 0      200 PURRlast trace 0      201 \n\n\n Probabilistic_stall3_stats\n"));
  EXPECT_THAT(out, Not(HasSubstr("concurrency")));
  EXPECT_THAT(out, Not(HasSubstr("L2_miss_stats")));
}

// With no load-miss-queue entries each plot prints its titles only.
TEST_F(WaitTimes, PlotsWithoutEntries) {
  fill(2);
  p.load_miss_q_max = 0;
  const std::string out = section(stats::print_header_wait, 2);
  EXPECT_THAT(out, HasSubstr("\n            LMQ [thread0][thread1] concurrency plot \n     \n\n\n"
                             "            LMQ [thread0][thread1] concurrency level plot\n     \n\n\n\n"
                             "            L2_miss [thread0][thread1] concurrency plot \n     \n\n\n"
                             "            L2_miss [thread0][thread1] concurrency level plot\n     \n\n\n"
                             " L2_miss_stats\n"));
}

// With explain_stats the unit-wait glossary stands in every pass and each
// usage block gives its two lines.
TEST_F(WaitTimes, GlossariesInEveryPass) {
  fill(2);
  p.explain_stats = 1;
  const std::string out = section(stats::print_header_wait, 2);
  EXPECT_EQ(occurrences(out, "\nWhere: Waiting for fx exe stats = "), 3);
  expect_in_order(out,
                  {"\nWhere: L2missxx  = Number of L2 misses (xx) in use each cycle (per cycle usage histogram)\n"
                   "and:           TX = Trace X\n\n\n",
                   " L1.5_miss_stats\n",
                   "\nWhere: L1.5missxx  = Number of L2 misses (xx) in use each cycle (per cycle usage histogram)\n"
                   "and:           TX  = Trace X\n\n\n",
                   "\nFor the Register Rename stats that follow."});
}

}  // namespace
