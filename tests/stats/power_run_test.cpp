// The one-thread program's final report with an access code: the power
// statistics follow the PMU statistics, with the fetch and completion counts
// of the run, and the soft error rate table ends it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "kernel/parms/access_codes.hpp"
#include "tests/fixture/model_run.hpp"

namespace {

struct SerRow {
  long long slots = -1;
  double util = -1;
};

// A row of the soft error rate table by its name.
SerRow ser_row(const std::string& table, const std::string& name) {
  SerRow row;
  const auto line = fixture::find_line(table, "\n" + name + std::string(13 - name.size(), ' ') + "|");
  if (line) std::sscanf(line->c_str(), "%*[^|]| %lld | %lf |", &row.slots, &row.util);
  return row;
}

TEST(PowerRun, TheFinalReportEndsWithThePowerStatisticsOfTheRun) {
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "power.parms",
                            "begin_type Core core\n  set_num hide_stats " + std::to_string(kernel::kFirstAccessCode) +
                                "\nend_type\nbegin_type Stat stat\n  set_num full_stats 0\nend_type\n");
  const fixture::ModelRun r = fixture::run_model(
      fixture::program("corvane.scroll.java"),
      {{fixture::testdata("model/int_branch.zt")}, "power.parms", {"4999", "test"}}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::size_t pmu = r.out.rfind("header_pmu\n");
  const std::size_t block = r.out.rfind("header_power\n");
  ASSERT_NE(pmu, std::string::npos) << r.out;
  ASSERT_NE(block, std::string::npos) << r.out;
  EXPECT_LT(pmu, block);
  const std::size_t ser = r.out.rfind("header_ser\n");
  ASSERT_NE(ser, std::string::npos) << r.out.substr(block);
  const std::string power = r.out.substr(block, ser - block);
  EXPECT_TRUE(power.ends_with("\n\n\n\n+++ END GENERAL POWER STATS +++\n\n")) << power.substr(power.size() - 200);
  EXPECT_NE(power.find("| --------- STATS not in list and left in order format ------|\n\n"
                       "LMQ Usage Histogram (cycles X many entries are occupied)\n"),
            std::string::npos);
  EXPECT_NE(power.find("\nVMX subUNIT stats\n"), std::string::npos);

  const std::string header = r.out.substr(r.out.rfind(" arch inst ", block));
  const auto thread = fixture::find_line(header, " trace 0 lpar ");
  ASSERT_TRUE(thread);
  long long completed = -1;
  ASSERT_EQ(std::sscanf(thread->c_str(), " trace 0 lpar %*d completed arch %*d int %lld", &completed), 1) << *thread;
  EXPECT_EQ(completed, 4999);
  EXPECT_EQ(fixture::report_figure(power, "| ISU.T0_TOT_IOP_COMP "), completed);
  EXPECT_GT(fixture::report_figure(power, "| IFU.FETCH_START_T0 "), 0);
  EXPECT_GT(fixture::report_figure(power, "| ISU.T0_COMP "), 0);

  const std::string table = r.out.substr(ser);
  EXPECT_TRUE(table.ends_with("\n\n+++ END SOFT ERROR RATE STATS +++\n\n"));
  for (const char* unit : {"fx0", "br0"}) EXPECT_GT(ser_row(table, unit).slots, 0) << unit;
  for (const char* structure : {"IBuffer", "Decode", "Dispatch", "Complete"}) {
    const SerRow row = ser_row(table, structure);
    EXPECT_GT(row.slots, 0) << structure;
    EXPECT_TRUE(std::isfinite(row.util) && row.util > 0) << structure << " " << row.util;
  }
}

}  // namespace
