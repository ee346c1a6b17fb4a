// The one-thread program's final report with an access code: the PMU
// statistics, with the figures of its header and thread 0's PMU CPI stack.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "kernel/parms/access_codes.hpp"
#include "tests/fixture/model_run.hpp"

namespace {

TEST(PmuRun, TheFinalReportHasThePmuStatisticsOfItsHeader) {
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "pmu.parms",
                            "begin_type Core core\n  set_num hide_stats " + std::to_string(kernel::kFirstAccessCode) +
                                "\nend_type\nbegin_type Stat stat\n  set_num full_stats 0\n"
                                "  set_num cosk_pmu_cpi_stack 1\nend_type\n");
  const fixture::ModelRun r = fixture::run_model(
      fixture::program("corvane.scroll.java"),
      {{fixture::testdata("model/int_branch.zt")}, "pmu.parms", {"4999", "test"}}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::size_t block = r.out.rfind("header_pmu\n");
  ASSERT_NE(block, std::string::npos) << r.out;
  // The power statistics follow the PMU statistics.
  const std::string pmu = r.out.substr(block, r.out.find("header_power\n", block) - block);
  const std::string header = r.out.substr(r.out.rfind(" arch inst ", block));

  long long completed = -1;
  double time = -1;
  ASSERT_EQ(std::sscanf(header.c_str(), " arch inst %*d  time %lf", &time), 1) << header;
  const auto line = fixture::find_line(header, " trace 0 lpar ");
  ASSERT_TRUE(line);
  ASSERT_EQ(std::sscanf(line->c_str(), " trace 0 lpar %*d completed arch %lld", &completed), 1) << *line;
  EXPECT_EQ(completed, 4999);
  EXPECT_EQ(fixture::report_figure(pmu, "| PMU.PPC_COMPLETE_T0 "), completed);
  EXPECT_EQ(fixture::report_figure(pmu, "| PMU.cycles "), std::trunc(time));

  const auto stack = fixture::find_line(pmu, " PMU CPI STACK .. TRACE 0 ");
  ASSERT_TRUE(stack) << pmu;
  int cycles = -1, inst = -1;
  ASSERT_EQ(std::sscanf(stack->c_str(), " PMU CPI STACK .. TRACE 0    CYCLES %d  INST %d", &cycles, &inst), 2);
  EXPECT_GT(cycles, 0);
  EXPECT_EQ(inst, 4999);
  EXPECT_NE(pmu.find(" PMU CPI STACK END \n| SMT2_MODE "), std::string::npos);
  EXPECT_EQ(pmu.find(" PMU CPI STACK .. TRACE 1 "), std::string::npos);
  EXPECT_TRUE(pmu.ends_with("|-------------------------------- END PMU STATS -------------------------------------|\n\n"));
}

}  // namespace
