// The performance-monitor counter block and its reset, the PMU CPI stack and
// the PMU statistics on hand-filled statistics objects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bitset>
#include <cstdio>
#include <string>

#include "kernel/parms/access_codes.hpp"
#include "stats/pmu_events.hpp"
#include "stats/pmu_statistics.hpp"
#include "stats/report.hpp"
#include "stats_fixture.hpp"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

class Pmu : public StatsTest {
 protected:
  void fill_pmu_rows() {
    for (int j = 0; j < 20; ++j) {
      stat->PMU[0][j].count = 100 + j;
      stat->PMU[1][j].count = 200 + j;
      stat->PMU[2][j].count = 300 + j;
    }
    stat->PMU[1][2].count = 0x1'0000'00ca;  // prints its low 32 bits
  }

  std::string counters(double time) {
    CaptureStdout();
    print_pmu_counters(time);
    return GetCapturedStdout();
  }

  std::string stack(int thread) {
    CaptureStdout();
    print_pmu_cmpl_stack(thread);
    return GetCapturedStdout();
  }

  // Every counter the statistics read, each with a value of its own; the
  // slots of threads 2 and 3 are filled too.
  void fill_events() {
    model::stat_& s = *stat;
    stats::report_state().reports_since_reset = 2;
    for (int z = 0; z < 8; ++z) {
      s.print_trace[z].number = 100 + z;
      stats::report_state().reset_thread_base[z] = z;
      s.PMU_CMPL_ANY[z].count = 200 + z;
      s.PMU_ARCH_DSP[z].count = 300 + z;
      s.PMU_ARCH_DSP_CYC[z].count = 400 + z;
      s.POWER_IERAT_UPDATE[z].count = 500 + z;
      s.POWER_DERAT_UPDATE[z].count = 600 + z;
      s.PMU_DERAT_PENDING[z].count = 700 + z;
      s.PMU_DCACHE_MISS[z].count = 800 + z;
      s.PMU_DCACHE_MISS_REQ[z].count = 900 + z;
      s.any_flush_tr[z].count = 5000 + z;
      s.PMU_PIPELINE_EMPTY[z].count = 8000 + z;
      s.PMU_GCT_EMPTY[z].count = 8100 + z;
      for (int j : {1, 4, 5, 7}) s.DC_GPS[z][0][j].count = 1000 + 10 * j + z;
      for (int j = 0; j < 2; ++j) s.PMU_STORE_SEND[z][j].count = 3000 + 100 * j + z;
      for (int j = 5; j <= 8; ++j) s.POWER_FLUSH[z][j].count = 4000 + 10 * j + z;
      for (int j = 0; j < 6; ++j) {
        s.PMU_ITLB_UPDATE[z][j].count = 6000 + 10 * j + z;
        s.PMU_DTLB_UPDATE[z][j].count = 7000 + 10 * j + z;
      }
      for (int j : {2, 15, 16, 17, 18}) s.POWER_ICACHE_STATS[z][j].count = 9000 + 10 * j + z;
    }
    s.print_trace[1].number = 0x1'0000'0065;
    const int load_wait[] = {100, 200, 300, 400}, loads[] = {8, 0, 3, 7};  // L3: what 200 / 0 gives
    const int fetch_wait[] = {50, 60, 70, 80}, fetches[] = {5, 6, 7, 16};
    for (int i = 0; i < 4; ++i) {
      s.total_load_miss_wait_time[12 + i].count = load_wait[i];
      s.total_load_miss[12 + i].count = loads[i];
      s.total_if_miss_w_time[12 + i].count = fetch_wait[i];
      s.total_if_miss[12 + i].count = fetches[i];
      s.FINISH_SUB[2][i][1].count = 11000 + i;
    }
    for (int i = 0; i < 8; ++i) s.ALL_PMU[i].count = 2000 + i;
    s.PMU_LRQ_tot = 90;
    s.PMU_LRQ_num = 4;
    s.PMU_SRQ_tot = 33;
    s.PMU_SRQ_num = 2;
    s.PMU_LOAD_ST_FOR = 77;
    s.POWER_EMPATCH_FIN = 111;
    s.POWER_EMPATCH_BUSY = 222;
    for (int r = 0; r < 3; ++r)
      for (int j = 0; j < 4; ++j) s.L1_5_PMU[0][r][j].count = 10000 + 10 * r + j;
    // Line sources: named codes with and without an average, a named code
    // with no lines, and codes without a name with and without lines.
    const struct {
      int kind, code;
      std::int64_t lines, latency;
    } sources[] = {{0, 1, 4, 10}, {1, 5, 12, 30}, {1, 47, 3, 0}, {3, 46, 6, 20}, {2, 8, 0, 9}, {0, 2, 0x1'0000'0000, 5},
                   {2, 3, 0, 7}};
    for (const auto& k : sources) {
      s.gps_source[k.kind][k.code].count = k.lines;
      s.gps_source_t[k.kind][k.code].xt = k.latency;
    }
  }

  std::string statistics(double cycles) {
    stats::Report r;
    r.cycles = cycles;
    r.traces = p.number_of_traces;
    CaptureStdout();
    stats::print_pmu_statistics(r);
    return GetCapturedStdout();
  }
};

// With one thread the block is still headed "common to both threads"; the
// rows of inactive threads are not printed.
TEST_F(Pmu, CountersOfOneAndTwoThreads) {
  fill_pmu_rows();
  EXPECT_EQ(counters(12345.6), golden("pmu_counters_one_thread.golden"));
  p.number_of_traces = 2;
  EXPECT_EQ(counters(12345.4), golden("pmu_counters_two_threads.golden"));
}

TEST_F(Pmu, ResetClearsOnlyTheActiveThreadsRows) {
  p.number_of_traces = 2;
  for (auto& row : stat->PMU)
    for (model::Count_tag& k : row) k.count = 5;
  stat->PMU_CPI[0][0].count = 5;
  reset_pmu_counters();
  for (int t = 0; t < 8; ++t)
    for (int j = 0; j < 20; ++j) EXPECT_EQ(stat->PMU[t][j].count, t < 2 ? 0 : 5) << t << " " << j;
  EXPECT_EQ(stat->PMU_CPI[0][0].count, 5);
}

// Buckets 81 and above are left out of the cycles, the unprinted ones below
// count; INST counts from the last reset, and 0 gives what the division gives.
TEST_F(Pmu, CpiStackBeforeAndAfterAReset) {
  for (int j = 0; j < 90; ++j) stat->PMU_CPI[1][j].count = j + 1;
  stat->print_trace[1].number = 1000;
  std::string out = stack(1);
  stats::report_state().reports_since_reset = 2;
  stats::report_state().reset_thread_base[1] = 400;
  out += stack(1);
  stat->print_trace[1].number = 400;
  out += stack(1);
  EXPECT_EQ(out, golden("pmu_cpi_stack.golden"));
}

TEST_F(Pmu, StatisticsOfTwoThreads) {
  p.number_of_traces = 2;
  fill_events();
  EXPECT_EQ(statistics(1234.9), golden("pmu_statistics_two_threads.golden"));
}

// The threads' stacks stand between the model-mode line and the SMT lines.
TEST_F(Pmu, StatisticsWithThePmuCpiStacks) {
  p.number_of_traces = 2;
  fill_events();
  std::snprintf(p.model_mode, sizeof p.model_mode, "COSK");
  stat->PMU_CPI[1][40].count = 7;
  std::string expected = statistics(1234.9);
  const std::string stacks = stack(0) + stack(1) + " PMU CPI STACK END \n";
  p.cosk_pmu_cpi_stack = 1;
  expected.insert(expected.find("| SMT2_MODE"), stacks);
  const std::string out = statistics(1234.9);
  EXPECT_EQ(out, expected);
  EXPECT_THAT(out, testing::HasSubstr("| MODEL_MODE                                             COSK  # processor"));
}

// PMU.cycles truncates toward zero; the SMT lines follow the thread count.
TEST_F(Pmu, CyclesAndSmtModeLines) {
  for (int traces : {1, 4, 8}) {
    p.number_of_traces = traces;
    const std::string out = statistics(99.99);
    EXPECT_THAT(out, testing::HasSubstr("| PMU.cycles                                               99  #"));
    for (int smt : {2, 4, 8}) {
      char line[96];
      std::snprintf(line, sizeof line, "| SMT%d_MODE%*d  # 0 = off, 1 = on\n", smt, 50, smt == traces);
      EXPECT_THAT(out, testing::HasSubstr(line)) << traces;
    }
    // Eight threads print eight per-thread lines, fewer print four.
    EXPECT_EQ(out.find("PMU.PPC_COMPLETE_T7") != std::string::npos, traces == 8);
    EXPECT_NE(out.find("PMU.PPC_COMPLETE_T3"), std::string::npos);
  }
}

// Codes 8 and above are named by their six binary digits.
TEST_F(Pmu, NamesOfTheLineSourceCodes) {
  for (const stats::LineSource& s : stats::line_sources)
    if (s.code >= 8) EXPECT_EQ(s.name, std::bitset<6>(static_cast<unsigned>(s.code)).to_string()) << s.code;
}

// Mode 0 prints the block behind the header when asked and given an access
// code; without the code it never prints.
TEST_F(Pmu, BlockFollowsTheHeaderOnlyWithAnAccessCode) {
  p.print_pmu_stats = 1;
  stat->print_count = stat->print_trace[0].number = 10;
  for (int code : {kernel::kFirstAccessCode, 0}) {
    p.hide_stats = code;
    stats::report_state() = stats::ReportState{};
    CaptureStdout();
    write_stats(0, 0, 20);
    const std::string out = GetCapturedStdout();
    if (code == 0) {
      EXPECT_EQ(out.find("header_pmu"), std::string::npos);
      continue;
    }
    EXPECT_THAT(out, testing::StartsWith(" arch inst 10  time 20.000000 \n"));
    EXPECT_THAT(out, testing::HasSubstr(" CMPL: CPI---------------------------------------          2.00000 \nheader_pmu\n"));
    EXPECT_THAT(out, testing::EndsWith("END PMU STATS -------------------------------------|\n\n"));
  }
}

}  // namespace
