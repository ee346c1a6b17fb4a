// The instruction-fetch part of the detailed report on hand-filled statistics
// objects: instruction translation, the instruction cache, its prefetches and
// the hit probabilities.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "stats/icache_report.hpp"
#include "stats_fixture.hpp"
#include "support/pages/pages.hpp"
#include "text_checks.hpp"

namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

class IcacheReport : public StatsTest {
 protected:
  void SetUp() override {
    StatsTest::SetUp();
    page_size_tables() = PageSizeTables{};
    p.L1I_sectors_per_line = 1;
  }
  void TearDown() override {
    page_size_tables() = PageSizeTables{};
    StatsTest::TearDown();
  }
  static std::string section(int traces) {
    CaptureStdout();
    stats::Report report{.cycles = 100, .instructions = 2000, .traces = traces};
    stats::print_header_icache(report);
    return GetCapturedStdout();
  }
};

// Events 13 to 16 never print; the guarded HITI1r, MISI1r and HITI2r rows come
// from events 17 to 19. One trace reads slot 0, the two probabilities slot 1.
TEST_F(IcacheReport, TranslationRowsOfOneTrace) {
  for (int k = 13; k <= 16; ++k) stat->IC_TRANS[0][0][k].count = 99;
  stat->IC_TRANS[0][0][10].count = 31;
  stat->IC_TRANS[0][0][17].count = 21;
  stat->IC_TRANS_TLB[0][0][kMediumPage][17].count = 5;
  stat->IC_TRANS[0][0][19].count = 23;
  stat->IC_TRANS[1][0][0].count = 3;  // the all-threads slot
  stat->IC_TRANS[1][1][0].count = 1;
  stat->IC_TRANS[1][0][1].count = 4;
  page_size_tables().i_page_size_all[0][kLargePage] = 6;
  stat->IC_TRANS_GPS[0][2][14].count = 8;
  const std::string out = section(1);
  expect_in_order(out, {"header_icache\n              Ifetch Translation Statistics \n",
                        " Ifetch translation , Trace 0\nID_TRANS_CG: \n(HITI1:   ALL",
                        "(HITI1r:  ALL       31  SMALL        0  MEDIUM        0  LARGE        0) \n",
                        "(L3:      ALL        0  SMALL        0  MEDIUM        0  LARGE        0) \n\n"
                        "ID_TRANS_CG:(guarded) \n",
                        "(HITI1r:  ALL       21  SMALL        0  MEDIUM        5  LARGE        0) \n",
                        "(HITI2r:  ALL       23  SMALL        0  MEDIUM        0  LARGE        0) \n"
                        "(HITT:    ALL        0  SMALL        0  MEDIUM        0  LARGE        0) \n\n"
                        "ID_TRANS_WG: \n",
                        " real addresses i page size all  :  small          0 medium          0 large          6 "
                        "unknown          0 \n",
                        " sent        8  copt        0",
                        " prob(ifetch_hits_i_erat)               = 0.500000 poisson = 1.000000\n"});
  EXPECT_THAT(out, Not(HasSubstr("99")));
  EXPECT_THAT(out, Not(HasSubstr("Combined")));
  EXPECT_EQ(occurrences(out, "(HITI1r:"), 4);
  EXPECT_THAT(out,
              ContainsRegex("\nTLB_prime: \\(entries:        0\\) \\(avg_ins: -?nan\\)  \\(std_ins: -?nan\\)  \n\n\n"));
}

// L2 and L3 counts of the fetch tables are in lines; the HIT_L2/MISS_L1
// probability counts sectors. The prefetch-buffer share of the misses counts
// the buffer's hits, not the hits on another thread's line (SHR, L1 hits).
// The last pair of the fetch table ends with two newlines; an occupancy with
// no request prints no line.
TEST_F(IcacheReport, FetchTablesInLinesAndProbabilitiesInSectors) {
  p.L1I_sectors_per_line = 2;
  stat->IC[0][0][0].count = 10;
  stat->IC[0][0][1].count = 4;
  stat->IC[0][0][2].count = 3;
  stat->IC_PROB[0][0][3].count = 1;
  stat->IC[0][0][5].count = 7;
  stat->IC_GPS_REQ[0][3].count = 12;
  stat->IC_GPS[0][0][1][1].count = 9;
  stat->ICpre[0][1][8].count = 5;
  stat->ICpre[2][1][8].count = 2;
  stat->ICpre_GPS[0][1][1][7].count = 3;
  const std::string out = section(1);
  expect_in_order(
      out,
      {" Icache statistics \n _________________ \n\n"
       "ID_CG_BNT: (TOT:      10) (L1V:       4) (SHR:       3) (KIL:       0) (GPS:       0) (L2:        3) (L3:  "
       "      0) \n",
       "ID_WG_BT:  (IDN:       0) (IPN:       0) (IDS:       0) (IPS:       0) \n\n Icache miss statistics, Trace 0 \n"
       " Active requests \n num  3         12 \n\n GPS_sources_ifetch_demand:\n",
       "1  L2                                 0             4             0             0       \n",
       "IP_CG_BT:  (TOT:       0) (SAT:     0) (Lix:     0) (L1x:     0) (Bfx:     0) (Dux:     0) (Odx:     0) (L2x:  "
       "   0) (L2:      2) (L3:      0) \n",
       "IP_tchLx:  (tr0:     0) (tr1:     0) (tr2:     0) (tr3:     0) (tr4:     0) (tr5:     0) (tr6:     0) (tr7:  "
       "   0) (tr8      2) (TOT        0) \n\n",
       " GPS_sources_ifetch_prefetch:\n",
       "7  memory                             0             0             0             1       \n\n\n",
       " HIT_L1 (B):         0.4000   -nan 0.4000   -nan   -nan   -nan 0.4000   -nan 0.4000 \n",
       " HIT_BUF/MIS_L1 (B): 0.1667   -nan 0.1667   -nan   -nan   -nan 0.1667   -nan 0.1667 \n",
       " HIT_L2/MISS_L1 (B): 1.0000   -nan 1.0000   -nan   -nan   -nan 1.0000   -nan 1.0000 \n"
       " HIT_L2/MISS_L1 (P):    inf   -nan    inf   -nan   -nan   -nan    inf   -nan    inf \n\n\n"});
  EXPECT_EQ(occurrences(out, " num "), 1);
}

// Two traces: three passes in each loop, the last over the combined slot; the
// prefetch-source glossary is printed in every pass.
TEST_F(IcacheReport, PassesOfTwoTraces) {
  p.explain_stats = 1;
  const std::string out = section(2);
  expect_in_order(out, {" Ifetch translation , Trace 0\n", " Ifetch translation , Trace 1\n",
                        " Ifetch translation , Combined Traces \n", " Icache miss statistics, Trace 0 \n",
                        " Icache miss statistics, Trace 1 \n Active requests \n\n",
                        " Icache miss statistics, Combined Traces \n", " Icache Prefetch source statistics, Trace 0 \n",
                        " Icache Prefetch source statistics, Trace 1 \n",
                        " Icache Prefetch source statistics, Combined Traces \n"});
  EXPECT_EQ(occurrences(out, "I-prefetch satisfied while on the right path"), 3);
}

// The glossaries print only with explain_stats above 0.
TEST_F(IcacheReport, GlossariesFollowExplainStats) {
  for (int explain : {0, 1}) {
    p.explain_stats = explain;
    EXPECT_EQ(occurrences(section(1), "Where:"), explain ? 8 : 0) << explain;
  }
}

}  // namespace
