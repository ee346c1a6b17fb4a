// The one-thread program's final report with an access code: the power
// statistics follow the PMU statistics, with the fetch and completion counts
// of the run, print the load-store, unit pipeline, register port and nest
// units in the frame's order with the counts of the pipes and the nest, and
// the soft error rate table ends it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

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

// The soft error rate table of the final report of a run of the integer and
// branch mix with an access code, with the driver's arguments.
std::string ser_table(const std::vector<std::string>& driver) {
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "power.parms",
                            "begin_type Core core\n  set_num hide_stats " + std::to_string(kernel::kFirstAccessCode) +
                                "\nend_type\nbegin_type Stat stat\n  set_num full_stats 0\nend_type\n");
  const fixture::ModelRun r = fixture::run_model(fixture::program("corvane.scroll.java"),
                                                 {{fixture::testdata("model/int_branch.zt")}, "power.parms", driver}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::size_t ser = r.out.rfind("header_ser\n");
  EXPECT_NE(ser, std::string::npos) << r.out;
  return ser == std::string::npos ? "" : r.out.substr(ser);
}

// After a warm-up the table counts the slot-cycles since the statistics
// reset, as the report's cycles: the measured tenth of the run fills each
// structure at most wholly and less than the whole run does.
TEST(PowerRun, AfterAWarmUpTheSoftErrorRatesCountFromTheReset) {
  const std::string whole = ser_table({"4999", "test"});
  const std::string measured = ser_table({"500", "test", "1000000", "4499"});
  for (const char* structure : {"IBuffer", "Decode", "Dispatch", "Issue Queue", "Finish", "Complete", "GCT"}) {
    SCOPED_TRACE(structure);
    const SerRow all = ser_row(whole, structure), part = ser_row(measured, structure);
    EXPECT_GT(part.slots, 0);
    EXPECT_LT(part.slots, all.slots);
    EXPECT_GT(part.util, 0);
    EXPECT_LE(part.util, 1.0);
  }
}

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

TEST(PowerRun, TheFourUnitsFollowTheIssueUnitInFrameOrder) {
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
// through the stages of their pipes, the load-store pipes' and the load
// pipes' of the one-thread core (its shipped file names the generation whose
// layout it has).
TEST(PowerRun, LoadsAndStoresOfARealTraceCountInTheirPipes) {
  const std::string power = power_block(fixture::program_trace("sort-search-10k.zt"),
                                        "begin_type L1DCache L1Dcache\n  set_num inf_DL1 1\nend_type\n");
  expect_counted(power, {"LSU.DCHit.0", "LSU.0.Ld_or_Str_Iss", "LSU.1.LdIssT0", "LSU.1.StIssT0",
                         "LSU.0.Load_L1_Hit_Stg1", "LSU.1.Load_L1_Hit_Stg5", "LSU.0.Store_Stg1", "LSU.1.Store_Stg4",
                         "LU.0.LdIssT0", "LU.1.Load_L1_Hit_Stg5", "LU.DCHit.1", "LSU.LS0Complt"});
}

// With finite caches: L2 directory and array accesses and dispatches.
TEST(PowerRun, AFiniteCacheRunCountsInTheNest) {
  const std::string power = power_block(fixture::program_trace("sort-search-10k.zt"),
                                        "begin_type L1DCache L1Dcache\n  set_num inf_DL1 0\nend_type\n");
  expect_counted(power, {"L2.DIR_READ", "L2.LRU_READ", "L2.DATA_8WAY_READ", "L2.DATA_WRITE", "L2.STR_HIT"});
}

}  // namespace
