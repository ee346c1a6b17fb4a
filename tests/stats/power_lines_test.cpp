// The power lines of the load-store unit, the unit pipelines, the register
// ports and the nest, on statistics whose every cell holds its own number.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <type_traits>

#include "section_output.hpp"
#include "stats/power_report.hpp"
#include "stats_fixture.hpp"

namespace {

using testing::HasSubstr;

// A named line up to its explanation.
std::string line_start(const char* label, int value) {
  char text[80];
  std::snprintf(text, sizeof text, "| %-45s  %12d  ", label, value);
  return text;
}

// Each cell of a counter array holds seed + its index in the flattened array.
template <typename Array>
void numbered(Array& array, std::int64_t seed) {
  using Cell = std::remove_all_extents_t<Array>;
  const std::span cells(reinterpret_cast<Cell*>(&array), sizeof(Array) / sizeof(Cell));
  std::int64_t n = seed;
  for (Cell& cell : cells) {
    if constexpr (std::is_same_v<Cell, model::Num_tag>)
      cell.num = n++;
    else
      cell.count = n++;
  }
}

class PowerLines : public StatsTest {
 protected:
  void SetUp() override {
    StatsTest::SetUp();
    fill(*stat);
    p.mult_imm_tb = 4;
    p.extra_rfile_cycle_fxu = 1;
    p.mult_wrd_tb = 5;
    p.mult_dbl_tb = 6;
    p.divide_tb = 20;
    p.divide_dtb = 30;
    p.extra_rfile_cycle_fpu = 2;
    p.fdivides_tb = 17;
    p.fdivide_tb = 27;
    p.fsqrts_tb = 19;
    p.fsqrt_tb = 29;
  }

  // Every counter the four printers read. The load-store issues straddle the
  // 32-bit boundaries; every data-cache hit count is above its load count but
  // that of instance 0; the fabric terms are small.
  static void fill(model::stat_& s) {
    numbered(s.POWER_DCACHE, 10000);
    numbered(s.POWER_DCACHE_WRITE, 20000);
    numbered(s.RUVAN_GPS_REJ, 30000);
    numbered(s.POWER_GPS_REQ, 40000);
    numbered(s.POWER_LMQ_ALLOC, 50000);
    numbered(s.POWER_DC_4B_ACCESS, 60000);
    numbered(s.POWER_ST_4B_ACCESS, 70000);
    numbered(s.POWER_STORE_SEND, 80000);
    numbered(s.POWER_STORE_WRITE_SDQ, 90000);
    numbered(s.FDCP, 100000);
    numbered(s.POWER_DPF, 110000);
    numbered(s.POWER_LSU_ISS, 120000);
    numbered(s.POWER_LOAD_ISS, 130000);
    numbered(s.POWER_STORE_ISS, 140000);
    numbered(s.POWER_FX_LSU_ISS, 150000);
    numbered(s.POWER_FPU_ST_ISSUE, 160000);
    numbered(s.POWER_VMX_ST_ISSUE, 170000);
    numbered(s.POWER_FPU_LD_ISSUE, 180000);
    numbered(s.POWER_VMX_LD_ISSUE, 190000);
    numbered(s.POWER_VMX_LD_ISSUE_DW, 200000);
    numbered(s.POWER_VMX_LD_ISSUE_QW, 210000);
    numbered(s.POWER_VMX_ST_ISSUE_DW, 220000);
    numbered(s.POWER_VMX_ST_ISSUE_QW, 230000);
    numbered(s.POWER_LSU_CMPL, 240000);
    numbered(s.POWER_FD_ISS, 250000);
    numbered(s.POWER_VMX_VDOUBLE_ISS, 260000);
    numbered(s.POWER_VMX_VSINGLE_ISS, 270000);
    numbered(s.POWER_VSX_0_INPUT_ISS, 280000);
    numbered(s.POWER_VSX_1_INPUT_ISS, 290000);
    numbered(s.POWER_VSX_2_INPUT_ISS, 300000);
    numbered(s.POWER_VSX_3_INPUT_ISS, 310000);
    numbered(s.POWER_STR, 320000);
    numbered(s.POWER_SIM, 330000);
    numbered(s.POWER_CPX, 340000);
    numbered(s.POWER_PER, 350000);
    numbered(s.POWER_CYP, 360000);
    numbered(s.POWER_FLT, 370000);
    numbered(s.POWER_FXU, 380000);
    numbered(s.POWER_FPU, 390000);
    numbered(s.POWER_FPU_ST, 400000);
    numbered(s.POWER_LSU_LD, 410000);
    numbered(s.POWER_LSU_RCY, 420000);
    numbered(s.POWER_LSU_FX, 430000);
    numbered(s.POWER_LSU_ST, 440000);
    numbered(s.POWER_LSU_REJECT, 450000);
    numbered(s.POWER_GPR_VSX_RENAME_CMPL, 460000);
    numbered(s.LRQR, 470000);
    numbered(s.SRQR, 480000);
    numbered(s.LMQ, 490000);
    numbered(s.POWER_FX_MULTI, 500000);
    numbered(s.POWER_FP_MULTI, 510000);
    numbered(s.POWER_FXU_MULTI_EXIT, 520000);
    numbered(s.POWER_FPU_MULTI_EXIT, 530000);
    numbered(s.POWER_FXU_MULTI, 540000);
    numbered(s.POWER_FPU_MULTI, 550000);
    numbered(s.POWER_REG_READ, 560000);
    numbered(s.POWER_REG_WRITE, 570000);
    numbered(s.L1_5_dir_acc, 580000);
    numbered(s.L2_dir_acc, 590000);
    numbered(s.L2_cac_acc, 600000);
    numbered(s.POWER_GPS, 610000);
    numbered(s.L1_5_read_type, 620000);
    numbered(s.read16, 630000);
    numbered(s.read8, 640000);
    numbered(s.writ16, 650000);
    numbered(s.writ8, 660000);
    numbered(s.L1_5_writ, 670000);
    numbered(s.L1_5_write_type, 680000);
    numbered(s.RUVAN_GPS_MISC, 690000);
    s.POWER_DCACHE_DCRd2 = 50;
    s.POWER_DATA_COMING = 57;
    s.POWER_CWF = 64;
    s.POWER_LD_ST_FOWARD = 71;
    s.POWER_LHS_EA_FULL = 78;
    s.POWER_LHS_EA = 85;
    s.POWER_FPEST_ISSUE = 92;
    s.POWER_VFEST_ISSUE = 99;
    s.POWER_ANY_VMX_ISS = 106;
    s.POWER_VMX_STD_ISS = 113;
    s.POWER_LSU_MTSPR = 120;
    s.POWER_LSU_MFSPR = 127;
    s.POWER_GTAG_FLUSH = 134;
    s.POWER_VSQ_SD_SQ_CONFLICT = 141;
    s.POWER_VSQ_VS_FP_CONFLICT = 148;
    s.POWER_VS_ISS = 155;
    s.POWER_LTAG_REAL = 162;
    s.POWER_STAG_REAL = 169;
    s.POWER_LSU_ISS[2].count = kLow32Zero;
    s.POWER_LSU_ISS[0].count = std::int64_t{1} << 31;
    s.POWER_LSU_ISS[1].count = (std::int64_t{1} << 31) - 1;
    s.POWER_DCACHE[0][0].count = 20000;
    auto& misc = s.RUVAN_GPS_MISC;
    misc[0].count = 1;
    misc[2].count = 2;
    misc[3].count = 2;
    misc[4].count = 3;
  }

  // What a printer writes for a run of this many threads, one- or two-sided.
  std::string section(void (*print)(const stats::PowerFrame&), int traces, bool two_sided) {
    p.cosk_mode = two_sided ? 1 : 0;
    const stats::Report report{.cycles = 1234.9, .instructions = 1000, .traces = traces};
    const stats::PowerFrame frame{report, 1234, two_sided ? 2 : 1};
    return printed([&] { print(frame); });
  }
};

// One thread: every per-thread run over the eight slots, the queue lines
// from the all-threads slot 1, both load-store pipes with named stages.
TEST_F(PowerLines, LoadStoreUnitOfOneThread) {
  EXPECT_EQ(section(stats::print_power_lsu, 1, false), golden("power_lsu.golden"));
}

// Two-sided: side 1 at index 2, the load units at 1 and 3, four pipes with
// numbered stages; two threads read the queues' slot 2.
TEST_F(PowerLines, LoadStoreUnitTwoSided) {
  EXPECT_EQ(section(stats::print_power_lsu, 2, true), golden("power_lsu_two_sided.golden"));
}

TEST_F(PowerLines, UnitPipelines) {
  EXPECT_EQ(section(stats::print_power_unit_pipes, 1, false), golden("power_unit_pipes.golden"));
}

// Side 1 at index 2, and the vector pipes side by side instead of summed.
TEST_F(PowerLines, UnitPipelinesTwoSided) {
  EXPECT_EQ(section(stats::print_power_unit_pipes, 1, true), golden("power_unit_pipes_two_sided.golden"));
}

// Both thread groups whatever the thread count, and whatever the mode.
TEST_F(PowerLines, RegisterPorts) {
  const std::string golden_text = golden("power_register_ports.golden");
  EXPECT_EQ(section(stats::print_power_register_ports, 1, false), golden_text);
  EXPECT_EQ(section(stats::print_power_register_ports, 2, true), golden_text);
}

TEST_F(PowerLines, Nest) {
  const std::string golden_text = golden("power_nest.golden");
  EXPECT_EQ(section(stats::print_power_nest, 1, false), golden_text);
  EXPECT_EQ(section(stats::print_power_nest, 2, true), golden_text);
}

// The fabric lines add 8 and 12 per three write-side requests, the division
// truncating: sums of 2, 3, 5 and 6 give 0, 1, 1 and 2.
TEST_F(PowerLines, FabricLinesDivideWriteSideRequestsByThree) {
  struct Case {
    int writes, write_backs, thirds;
  };
  constexpr Case kCases[] = {{2, 0, 0}, {2, 1, 1}, {2, 3, 1}, {3, 3, 2}};
  for (const Case& c : kCases) {
    auto& misc = stat->RUVAN_GPS_MISC;
    misc[0].count = 0;
    misc[2].count = 0;
    misc[3].count = c.writes;
    misc[4].count = c.write_backs;
    const std::string out = section(stats::print_power_nest, 1, false);
    EXPECT_THAT(out, HasSubstr(line_start("PB.DATA_32B_ONE_ON_CHIP_HOP", 8 * c.thirds)))
        << c.writes << " + " << c.write_backs;
    EXPECT_THAT(out, HasSubstr(line_start("PB.DATA_32B_HOP", 12 * c.thirds))) << c.writes << " + " << c.write_backs;
  }
}

}  // namespace
