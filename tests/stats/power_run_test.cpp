// The one-thread program's final reports with an access code: the power
// statistics print the load-store, unit pipeline, register port and nest
// units in the frame's order, with the counts of the pipes and the nest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/parms/access_codes.hpp"
#include "tests/fixture/model_run.hpp"

namespace {

// The power statistics of a one-thread run of these traces with the Stat
// block's full_stats 0 and the given lines added to the parameters.
std::string power_block(const std::string& trace, const std::string& lines) {
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "power.parms",
                            "begin_type Core core\n  set_num hide_stats " + std::to_string(kernel::kFirstAccessCode) +
                                "\nend_type\nbegin_type Stat stat\n  set_num full_stats 0\nend_type\n" + lines);
  const fixture::ModelRun r =
      fixture::run_model(fixture::program("corvane.scroll.java"), {{trace}, "power.parms", {"5000", "test"}}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::size_t block = r.out.rfind("header_power\n");
  EXPECT_NE(block, std::string::npos) << r.out;
  return block == std::string::npos ? "" : r.out.substr(block);
}

// Every label names a line with a value above 0.
void expect_counted(const std::string& power, const std::vector<std::string>& labels) {
  for (const std::string& label : labels) {
    const auto figure = fixture::report_figure(power, "| " + label + " ");
    ASSERT_TRUE(figure) << label;
    EXPECT_GT(*figure, 0) << label;
  }
}

// The tests below run once the power statistics' frame calls the four units'
// printers.

TEST(PowerRun, DISABLED_TheFourUnitsFollowTheIssueUnitInFrameOrder) {
  const std::string power = power_block(fixture::testdata("model/int_branch.zt"), "");
  fixture::expect_in_order(
      power, {"|-------------------------------- ISU STATS -------------------------------------|",
              "|-------------------------------- LSU STATS -------------------------------------|",
              "------------------------------ DATA CACHE ------", "------------------------------ ISSUE STATS ----",
              "------------------------------ TRANSLATION STATS ---", "------------------------------ LSU STRUCTURES",
              "------------------------------ LSU UNIT PIPELINE STATS ---",
              "|-------------------------------- UNIT Pipeline Valid STATS  --------------------|",
              "------------------------------ FXU UNIT PIPELINE STATS (RF to XMIT) ---",
              "------------------------------ FPU UNIT PIPELINE STATS (RF to XMIT) ---",
              "------------------------------ VMX UNIT PIPELINE STATS (RF to XMIT) ---",
              "|-------------------------------- Register Port STATS -------------------------------------|",
              "|-------------------------------- Nest STATS ----------------------------------------------|",
              "|-------------------------------- END -----------------------------------------------------|"});
  EXPECT_EQ(fixture::count_of(power, "|-------------------------------- Nest STATS ---"), 1);
  expect_counted(power, {"FXU.SIDE0.PIPE.STAGE_1"});
}

// With an infinite L1 data cache: loads and stores issued to both sides and
// through the stages of their pipes.
TEST(PowerRun, DISABLED_LoadsAndStoresOfARealTraceCountInTheirPipes) {
  const std::string power = power_block(fixture::shared_trace("sort-search-10k.zt"),
                                        "begin_type L1DCache L1Dcache\n  set_num inf_DL1 1\nend_type\n");
  expect_counted(power, {"LSU.DCHit.0", "LSU.0.Ld_or_Str_Iss", "LSU.1.LdIssT0", "LSU.1.StIssT0",
                         "LSU.0.Load_L1_Hit_RF", "LSU.1.Load_L1_Hit_FIN", "LSU.0.Store_RF", "LSU.1.Store_DVAL",
                         "LSU.LS0Complt"});
}

// With finite caches: L2 directory and array accesses and dispatches.
TEST(PowerRun, DISABLED_AFiniteCacheRunCountsInTheNest) {
  const std::string power = power_block(fixture::shared_trace("sort-search-10k.zt"),
                                        "begin_type L1DCache L1Dcache\n  set_num inf_DL1 0\nend_type\n");
  expect_counted(power, {"L2.DIR_READ", "L2.LRU_READ", "L2.DATA_8WAY_READ", "L2.DATA_WRITE", "L2.STR_HIT"});
}

}  // namespace
