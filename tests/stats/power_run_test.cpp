// The one-thread program's final report with an access code: the power
// statistics print the load-store, unit pipeline, register port and nest
// units in the frame's order, with the fixed-point pipes' counts.
#include <gtest/gtest.h>

#include <string>

#include "kernel/parms/access_codes.hpp"
#include "tests/fixture/model_run.hpp"

namespace {

// Printed once the power statistics' frame calls the four units' printers.
TEST(PowerRun, DISABLED_TheFourUnitsFollowTheIssueUnitInFrameOrder) {
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "power.parms",
                            "begin_type Core core\n  set_num hide_stats " + std::to_string(kernel::kFirstAccessCode) +
                                "\nend_type\nbegin_type Stat stat\n  set_num full_stats 0\nend_type\n");
  const fixture::ModelRun r = fixture::run_model(
      fixture::program("corvane.scroll.java"),
      {{fixture::testdata("model/int_branch.zt")}, "power.parms", {"4999", "test"}}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::size_t block = r.out.rfind("header_power\n");
  ASSERT_NE(block, std::string::npos) << r.out;
  const std::string power = r.out.substr(block);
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
  const auto fx_stage = fixture::report_figure(power, "| FXU.SIDE0.PIPE.STAGE_1 ");
  ASSERT_TRUE(fx_stage) << power;
  EXPECT_GT(*fx_stage, 0);
}

}  // namespace
