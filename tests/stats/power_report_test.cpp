// The power statistics' frame and its fetch and issue unit lines on
// hand-filled statistics objects, and the gate that prints them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <type_traits>

#include "kernel/parms/access_codes.hpp"
#include "stats/power_report.hpp"
#include "stats/power_units.hpp"
#include "stats/report.hpp"
#include "section_output.hpp"
#include "stats_fixture.hpp"
#include "text_checks.hpp"

namespace {

// Every element of a counter array, in its flattened order, holds base + its
// index; a scalar holds base.
template <typename Counters>
void fill(Counters& counters, std::int64_t base) {
  if constexpr (std::is_same_v<Counters, std::int64_t>) {
    counters = base;
  } else {
    auto* first = reinterpret_cast<std::int64_t*>(&counters);
    for (std::size_t k = 0; k < sizeof counters / sizeof(std::int64_t); ++k)
      first[k] = base + static_cast<std::int64_t>(k);
  }
}

// The n-th array (from 1) starts at 10000 n.
template <typename... Counters>
void fill_in_order(Counters&... counters) {
  std::int64_t base = 0;
  (fill(counters, base += 10000), ...);
}

class Power : public StatsTest {
 protected:
  // Each counter that the fetch and issue unit lines read holds a value of
  // its own, the slots of inactive threads included.
  void fill_counters() {
    model::stat_& s = *stat;
    fill_in_order(
        s.POWER_EAD, s.POWER_BR_ISSUE, s.POWER_VS_WR_CR, s.POWER_FX_WR_CR, s.POWER_IFU, s.POWER_SHL_TABLE,
        s.SHL_TABLE, s.POWER_FETCH, s.POWER_ICACHE_STATS, s.POWER_ICACHE_FAST_PATH, s.POWER_IERAT_UPDATE,
        s.POWER_ICACHE_WRITE, s.POWER_L15_IFU_STATS, s.POWER_ICACHE_SHARE, s.POWER_ICREAD_BRU3, s.POWER_ICREAD_ISUF,
        s.POWER_CNT_CAH_READ, s.POWER_CNT_CAH_WRITE, s.POWER_UCODE, s.POWER_UCODE_STALL, s.POWER_UCODE_START,
        s.RUVAN_GPS_REJ, s.IFU_HOLD, s.BHT_ACC, s.POWER_BRS_PER_FETCH, s.POWER_BR_COMPL, s.POWER_CLB_ALLOC,
        s.POWER_CLB_FREE, s.POWER_CLB_TRICKLE, s.POWER_CLB_CLEAR, s.DS_CLB, s.POWER_DECODE_STAGE2,
        s.POWER_DECODE_STALL2, s.POWER_DECODE_FLUSH2, s.POWER_DECODE_STAGE, s.POWER_DECODE_STALL, s.POWER_BRU,
        s.POWER_CRU, s.POWER_REG_READ, s.POWER_REG_WRITE, s.POWER_ISSUE_OPS, s.POWER_DSP_WRITE, s.POWER_DSP_READ,
        s.POWER_GPR_DCF, s.POWER_FPR_DCF, s.POWER_ALL_RENAME_DCF, s.POWER_VRF_SAR_CASTOUT, s.POWER_VRF_SAR_SWAP,
        s.POWER_VRF_SAR_BYPASS, s.POWER_GPR_SAR_CASTOUT, s.POWER_GPR_SAR_SWAP, s.POWER_GPR_SAR_BYPASS,
        s.POWER_DSP_TOT, s.POWER_DSP_FXQ, s.POWER_DSP_LSQ, s.POWER_DSP_FPQ, s.POWER_DSP_BRQ, s.POWER_DSP_CRQ,
        s.POWER_DSP_UNIQ, s.POWER_DSP, s.POWER_DSP_THREAD, s.POWER_DSP_HOLD, s.POWER_DSP_SLOT, s.POWER_DSP_SLOT_UNIQ,
        s.POWER_DSP_STP_ANY_UNIQ, s.POWER_FINISH, s.POWER_EXE_RF_UNIT, s.POWER_LSU_FIN, s.POWER_FXU_FIN,
        s.POWER_VMX_RF_EXE, s.POWER_ANY_FIN, s.CMPL_WAIT, s.POWER_CMPL, s.CMPL, s.POWER_FLUSH_TOT, s.POWER_FLUSH,
        s.any_flush_tr, s.POWER_FLUSH_TIME, s.POWER_DEBUG_ACTIVE, s.POWER_FX_RDY, s.POWER_LS_RDY, s.POWER_VS_RDY,
        s.POWER_2FX_NOLS_RDY, s.POWER_2FX_NOLS_RDY_OR_1FX, s.POWER_2FX_NOLS_RDY_OR_2FX, s.POWER_FX_OR_LS_RDY,
        s.POWER_FX_OR_DSP_RDY, s.POWER_LS_OR_DSP_RDY, s.POWER_FX_OR_LS_OR_DSP_RDY, s.POWER_FX_DSP_RDY_1SRC,
        s.POWER_FX_DSP_RDY_2SRC, s.POWER_LS_DSP_RDY_1SRC, s.POWER_LS_DSP_RDY_2SRC, s.POWER_FX_LS_DSP_RDY_1SRC,
        s.POWER_FX_LS_DSP_RDY_2SRC, s.UNIQ, s.POWER_FXU_ISS, s.POWER_FXU0_ISS, s.POWER_FXU1_ISS, s.POWER_BRU_ISS,
        s.POWER_FPU0_ISS, s.POWER_FPU1_ISS, s.POWER_CRU_ISS, s.POWER_BRQ_HISTO, s.POWER_CRQ_HISTO,
        s.POWER_BRQ_ENTRY_HISTO, s.POWER_CRQ_ENTRY_HISTO, s.POWER_BRQ_TRICKLE, s.POWER_CRQ_TRICKLE,
        s.POWER_BRQ_READY, s.POWER_CRQ_READY, s.fxu_b2b, s.POWER_REG_BYPASS, s.POWER_REG_BYPASS2, s.POWER_VSX_BYPASS);
  }

  std::string block(double cycles) {
    stats::Report r;
    r.cycles = cycles;
    r.traces = p.number_of_traces;
    return section_text(stats::print_header_power, r);
  }

  // The lines between the cycles line and the load-store unit's heading.
  static std::string unit_lines(const std::string& text) {
    const std::size_t from = text.find('\n', text.find("POWER statistics cycles : ")) + 1;
    return text.substr(from, text.find("|-------------------------------- LSU STATS") - from);
  }
};

// Banners, headings and line feeds: everything but the named lines up to
// the load-store unit; the unit sub-sections in their places, and the tables
// not in list between the frame's closing lines.
TEST_F(Power, FramePrintsEveryHeadingOnceInOrder) {
  const std::string text = block(1234.9);
  const std::string lsu = "|-------------------------------- LSU STATS -------------------------------------|\n";
  ASSERT_EQ(occurrences(text, lsu), 1);
  std::istringstream lines(text.substr(0, text.find(lsu)));
  std::string frame;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("| ", 0) != 0 || line.size() < 3 || line[2] == ' ' || line[2] == '-') frame += line + "\n";
  EXPECT_EQ(frame, golden("power_frame_headings.golden"));
  EXPECT_EQ(occurrences(text, "# Total operands bypassed from load quadword -> cons.XFER\n" + lsu), 1);

  const stats::Report report;
  const stats::PowerFrame power{report, 1234, 1};
  const std::string tables = printed([&] {
    stats::print_power_usage_histograms(power);
    stats::print_power_vmx_subunits(power);
  });
  EXPECT_TRUE(text.ends_with(
      "|-------------------------------- END -----------------------------------------------------|\n\n\n"
      "| --------- STATS not in list and left in order format ------|\n\n" +
      tables + "\n\n\n\n+++ END GENERAL POWER STATS +++\n\n"));
}

// One thread: the per-thread lines still run over slots 0 to 7, the SMT
// lines print 0, slots 1 to 7 of the GCT-empty lines print the power cycles;
// four decode stages and the back-to-back matrix.
TEST_F(Power, UnitLinesOfOneThread) {
  fill_counters();
  EXPECT_EQ(unit_lines(block(1234.9)), golden("power_units_one_thread.golden"));
}

// Two threads of the Cosk generation: the second side at index 2, the load
// unit and per-side vector lines; no decode stages, no back-to-back matrix.
TEST_F(Power, UnitLinesOfTwoThreadsOfTheCoskGeneration) {
  fill_counters();
  p.number_of_traces = 2;
  p.cosk_mode = 1;
  std::snprintf(p.model_mode, sizeof p.model_mode, "COSK");
  p.number_of_decode_stages = 0;
  p.track_fxu_b2b = 0;
  EXPECT_EQ(unit_lines(block(99.5)), golden("power_units_two_threads_cosk.golden"));
}

// Each thread count sets its own SMT line and moves the combined GCT-empty
// slot to CMPL[number_of_traces]; only one thread prints the power cycles on
// the lines of slots 1 to 7, more threads print each slot's counter but the
// combined one's: its thread line (T2 of two threads, T4 of four) prints 0.
TEST_F(Power, SmtLinesAndGctEmptySlotsByThreadCount) {
  for (int t = 0; t <= 8; ++t) stat->CMPL[t][0].count = 100 + t;
  struct Case {
    int traces;
    const char* smt;
    const char* smt4;
    const char* smt8;
    int gct_empty;  // the combined slot's count
    int t1_empty;   // the slot-1 line
  };
  constexpr Case kCases[] = {{1, "0", "0", "0", 101, 1234},
                             {2, "1", "0", "0", 102, 101},
                             {4, "0", "1", "0", 104, 101},
                             {8, "0", "0", "1", 108, 101}};
  const auto line = [](const std::string& label, const std::string& value, const std::string& explanation) {
    return "| " + label + std::string(45 - label.size(), ' ') + "  " + std::string(12 - value.size(), ' ') + value +
           "  " + explanation + "\n";
  };
  for (const Case& c : kCases) {
    p.number_of_traces = c.traces;
    const std::string text = block(1234.9);
    for (const std::string& expected : {
             line("SMT_MODE", c.smt, "# 0 = off, 1 = on"),
             line("SMT4_MODE", c.smt4, "# 0 = off, 1 = on"),
             line("SMT8_MODE", c.smt8, "# 0 = off, 1 = on"),
             line("ISU.GCT_EMPTY", std::to_string(c.gct_empty), "# GCT empty"),
             line("ISU.T0_GCT_EMPTY", "100", "# T0 has no valid groups in GCT"),
             line("ISU.T1_GCT_EMPTY", std::to_string(c.t1_empty), "# T1 has no valid groups in GCT"),
             line("ISU.T7_GCT_EMPTY", c.traces == 1 ? "1234" : "107", "# T7 has no valid groups in GCT"),
         })
      EXPECT_EQ(occurrences(text, expected), 1) << c.traces << " threads: " << expected;
    if (c.traces == 1 || c.traces == 8) continue;
    const std::string slot = std::to_string(c.traces);
    const std::string combined = line("ISU.T" + slot + "_GCT_EMPTY", "0", "# T" + slot + " has no valid groups in GCT");
    EXPECT_EQ(occurrences(text, combined), 1) << c.traces << " threads: " << combined;
  }
}

// Values print as their low 32 bits read as signed, sums included.
TEST_F(Power, CountersPrintTheirLow32Bits) {
  stat->POWER_UCODE = kLow32Zero;
  stat->POWER_UCODE_START = std::int64_t{1} << 31;
  stat->POWER_FETCH[0][0].count = kLow32Zero + 5;
  stat->POWER_FETCH[7][0].count = 7;
  stat->POWER_FINISH[0][11].count = kLow32Zero - 1;
  stat->POWER_FINISH[1][11].count = 3;
  const std::string text = block(kLow32Zero + 10.0);
  for (const char* line : {
           "POWER statistics cycles : 10 \n",
           "| IFU.UCODE.ACTIVE                                          0  # Microcode is active\n",
           "| IFU.UCODE.START                                 -2147483648  # Microcode starts on an instruction\n",
           "| IFU.FETCH_START                                          12  # number of cycles a ifetch was started\n",
           "| ISU.CRU_FINISH                                            2  # CRU unit finish valid\n",
       })
    EXPECT_EQ(occurrences(text, line), 1) << line;
}

// An interval report prints the block after the PMU statistics when an
// access code is given and print_power_stats is set; without the code it
// prints neither.
TEST_F(Power, IntervalReportsPrintTheBlockBehindTheGate) {
  p.print_pmu_stats = 1;
  p.print_power_stats = 1;
  const auto report = [] { return printed([] { write_stats(0, 0, 500); }); };
  EXPECT_EQ(report().find("header_power"), std::string::npos);
  p.hide_stats = kernel::kFirstAccessCode;
  const std::string text = report();
  expect_in_order(text, {"header_pmu\n", "END PMU STATS", "header_power\n", "POWER statistics cycles : 500 \n",
                         "+++ END GENERAL POWER STATS +++\n"});
}

}  // namespace
