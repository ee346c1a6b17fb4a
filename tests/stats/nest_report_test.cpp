// Where the data of the core's requests came from, and the L1.5 and L2 detail
// of bren_nest, on hand-filled statistics objects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "stats/nest_report.hpp"
#include "stats_fixture.hpp"
#include "text_checks.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

class NestReport : public StatsTest {
 protected:
  struct Printed {
    std::string out, err;
  };
  static Printed section(int traces) {
    CaptureStdout();
    CaptureStderr();
    stats::Report report{.cycles = 100, .instructions = 2000, .traces = traces};
    stats::print_nest_sources(report);
    Printed printed;
    printed.err = GetCapturedStderr();
    printed.out = GetCapturedStdout();
    return printed;
  }

  // One thread's data sources: slot 1 unread, cancel reasons 25 and the
  // total at 0 not printed, the "high cost" average over 4 - 4 reloads.
  void fill_sources() {
    stat->DC_GPS[0][0][5].count = 3;
    stat->DC_GPS[0][5][7].count = 4;
    stat->DC_GPS[0][3][10].count = 5;
    stat->DC_GPS[0][2][19].count = 6;
    stat->DC_GPS[1][0][1].count = 99;
    stat->stwcx_pass[0][9].count = 2;
    stat->stwcx_pass[0][6].count = 1;
    stat->RUVAN_GPS_MISC[22].count = 7;
    stat->RUVAN_GPS_MISC[19].count = 8;
    auto& work = stat->miss_work;
    work[0].count = 10;
    work[1].count = 4;
    work[2].count = 4;
    work[3].count = 6;
    work[6].count = 3;
    stat->cancel_load_reason[4].count = 2;
    stat->cancel_load_reason[25].count = 9;
    stat->conc_ld_requests[14].count = 1;
    stat->conc_ld_requests[30].count = 2;
  }

  // The L1.5 detail: one thread's two " Total " passes; kind 8 of the
  // read-claim machines outside the row test; grants of 50 cycles or more
  // only in the totals and means.
  void fill_l15() {
    auto& queues = stat->CLQ_RUVAN;
    queues[0][7][1].count = 2;
    queues[0][14][3].count = 2;
    queues[1][15][2].count = 4;
    stat->L15_RC[8][5].count = 3;
    stat->L15_RC[0][2].count = 1;
    stat->L1_5_dir_acc[0][8].count = 2;
    stat->L1_5_dir_acc[1][3].count = 1;
    stat->L1_5_read[0][0].count = 6;
    stat->L1_5_read[0][1].count = 2;
    stat->L1_5_read[1][0].count = 3;
    stat->L1_5_read[1][1].count = 1;
    stat->L1_5_read_by_st[1][1].count = 1;
    stat->L1_5_bus[1][0].count = 1;
    stat->L1_5_bus[1][1].count = 1;
    stat->L2_dir_acc[0][2].count = 5;
    stat->RUVAN_GPS_MISC[1].count = 2;
    stat->L1_5_store_sectors[2].count = 2;
    stat->L1_5_store_sectors[4].count = 2;
    stat->L1_5_store_sectors[6].count = 1;
    stat->L1_5_maintenance[2].count_ready = 3;
    stat->L1_5_interrupt[7].count = 1;
    stat->block_op_loc[1][4].count = 2;
    stat->block_op[2][3][7].count = 5;
    stat->L2_sector_cnt[9].count = 1;
    stat->L1_5_DISP_REJ[0][9][7].count = 4;
    stat->L1_5_DISP_REJ[1][0][1].count = 99;
    stat->POWER_GPS[21].count = 6;
    stat->L1_5_grant[0][2].count = 2;
    stat->L1_5_grant[0][50].count = 1;
    stat->L1_5_grant[0][51].count = 60;
    stat->L1_5_grant[12][49].count = 1;
    stat->RUVAN_GPS_MISC[27].count = 3;
    stat->line_reused[1][59].count = 1;
  }

  // The L2 detail with two slices (and the cumulative slice 2); occupancy 30
  // of the L1.5-to-L2 queues past the table; the fast-path total wrapping in
  // 32 bits; window time 104 past the gathering table.
  void fill_l2() {
    p.slices_per_L2 = 2;
    p.L2_warm_intv = 100;
    stat->CLQ_RUVAN[2][19][29].count = 1;
    stat->CLQ_RUVAN[0][0][30].count = 5;
    auto& rcs = stat->RUVAN_GPS;
    rcs[0][4][49].count = 1;
    rcs[2][0][1].count = 2;
    rcs[3][0][0].count = 7;
    rcs[4][8][10].count = 3;
    auto& busy = stat->L2_cac_busy;
    busy[0][1].count = 1;
    busy[0][0].count = 3;
    busy[1][0].count = 4;
    busy[1][17].count = 2;
    busy[1][12].count = 4;
    stat->L2_PRE_MACH[3].count = 1;
    stat->store_write_t[50].count = 2;
    stat->store_write_t[51].count = 2;
    stat->store_write_t[52].count = 5;
    stat->gps_store_miss_t[3][1].count = 2;
    stat->gps_store_miss_t[3][0].count = 9;
    stat->L2_warm[199].count = 8;
    auto& rej = stat->RUVAN_GPS_REJ;
    rej[0][9].count = 1;
    rej[1][9].count = 2;
    rej[0][28].count = 4;
    rej[0][35].count = 5;
    rej[1][19].count = 6;
    rej[1][18].count = 7;
    auto& misc = stat->RUVAN_GPS_MISC;
    misc[28].count = 8;
    misc[29].count = 2;
    misc[12].count = 1;
    misc[39].count = 3;
    stat->MEM_BACK[6][8].count = 2;
    stat->RUVAN_GPS_SNOOP[1][5].count = 1;
    stat->RUVAN_GPS_FAST_REJ[19].count = 0x7FFFFFFF;
    stat->RUVAN_GPS_FAST_REJ[20].count = 3;
    stat->gather_num[1][1][49].count = 2;
    stat->gather_win[0][0][103].count = 1;
    stat->gather_win[0][0][104].count = 9;
    stat->RUVAN_GPS_L3[2][6][19].count = 1;
  }
};

// Without bren_nest: the data sources and the two closing newlines only.
TEST_F(NestReport, DataSourcesOfOneThread) {
  fill_sources();
  fill_l15();
  const Printed printed = section(1);
  EXPECT_EQ(printed.out, golden("nest_sources_one_thread.golden"));
  EXPECT_EQ(printed.err, "");
}

TEST_F(NestReport, DetailOfOneThreadWithTwoSlices) {
  p.bren_nest = 1;
  fill_sources();
  fill_l15();
  fill_l2();
  const Printed printed = section(1);
  EXPECT_EQ(printed.out, golden("nest_detail_one_thread.golden"));
  EXPECT_EQ(printed.err, golden("nest_detail_one_thread.stderr.golden"));
}

// Two threads: three data-source and dispatch-fail passes, the last over the
// combined slot; only the third queue pass is headed " Total "; the
// L1.5-to-L2 queues keep their three slots. The cancel total prints when set.
TEST_F(NestReport, PassesOfTwoThreads) {
  p.bren_nest = 1;
  p.explain_stats = 1;
  stat->cancel_load_reason[29].count = 5;
  stat->DC_GPS[2][1][4].count = 8;
  stat->L1_5_DISP_REJ[2][0][2].count = 3;
  const std::string out = section(2).out;
  expect_in_order(out, {" L2/L3 statistics, Trace 0 \n", " L2/L3 statistics, Trace 1 \n",
                        " L2/L3 statistics, Combined Traces \n\n",
                        "4  L3                                 0             8             0",
                        " lsu_cancel Total                               5 \n",
                        "           core to L1.5 grant Queues \n\n thr   cnt    susp",
                        "   1  avg      -nan", "\n Total \n thr   cnt    susp", "   2  avg      -nan",
                        "  maintenance ops L1.5 grant Queues \n\n thr   cnt    casto",
                        " L1.5 Dispatch Fails, Trace 0 \n", " L1.5 Dispatch Fails, Trace 1 \n",
                        " L1.5 Dispatch Fails, Combined Traces \n typ",
                        "   0          0          3          0", " Thread (2 == combined)\n",
                        "   2  avg      -nan"});
  EXPECT_EQ(occurrences(out, " Total \n"), 2);
  EXPECT_EQ(occurrences(out, "\nWhere: LDCG  = load miss"), 3);
}

}  // namespace
