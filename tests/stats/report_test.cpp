// The report header and driver on hand-filled statistics objects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kernel/parms/access_codes.hpp"
#include "stats/report.hpp"
#include "stats/report_gates.hpp"
#include "stats_fixture.hpp"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

class Report : public StatsTest {
 protected:
  // The output of one report on standard output.
  static std::string report(int mode, int final, double time) {
    CaptureStdout();
    write_stats(mode, final, time);
    return GetCapturedStdout();
  }

  void complete(std::int64_t all, std::int64_t thread0) {
    stat->print_count = all;
    stat->print_trace[0].number = thread0;
  }
};

TEST_F(Report, HeaderOfOneThread) {
  p.model_start_time = 100;
  complete(1234, 1234);
  stat->CMPL_WAIT[0][140].count = 2000;
  stat->RUVAN_GPS_MISC[0].count = 10;
  stat->RUVAN_GPS_MISC[23].count = 7;
  stat->RUVAN_GPS_MISC[2].count = 4;
  stat->RUVAN_GPS_MISC[24].count = 3;
  CaptureStderr();
  EXPECT_EQ(report(0, 0, 2568.5), golden("header_one_thread.golden"));
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_FALSE(driver::final_report_written);
}

// Counters print as their low 32 bits read as signed; a final report of any
// positive kind is marked before it prints.
TEST_F(Report, HeaderOfTwoThreadsOnOneLine) {
  p.number_of_traces = 2;
  complete(0x1'0000'0005, 5);
  stat->print_trace[1].number = 0x8000'0000;
  stat->CMPL_WAIT[1][140].count = 77;
  readers[1].lpar_iid = 3;
  EXPECT_EQ(report(0, 2, 10), golden("header_two_threads.golden"));
  EXPECT_TRUE(driver::final_report_written);
}

// A fatal signal at start-up reports before the objects exist.
TEST_F(Report, NothingToReportBeforeStartUp) {
  driver::trace_readers[0] = nullptr;
  EXPECT_EQ(report(1, 1, 5), "");
  EXPECT_TRUE(driver::final_report_written);
  driver::stat_object = nullptr;
  EXPECT_EQ(report(1, 0, 5), "");
}

// A report before the reset, the first one after it (with its copy on standard
// error, which shows the count since the start of the run) and a plain one.
// The first split CPI after the reset counts from the reset, as the report's
// cycles and instructions do (against the report before it, it was -3).
TEST_F(Report, CountsFromTheLastReset) {
  complete(10, 10);
  CaptureStderr();
  std::string out = report(0, 0, 100);
  CaptureStdout();
  zero_stats(110.25);
  out += GetCapturedStdout();
  complete(40, 40);
  out += report(0, 0, 150.25);
  complete(70, 70);
  out += report(0, 0, 180.25);
  EXPECT_EQ(out, golden("reset_reports.golden"));
  EXPECT_EQ(GetCapturedStderr(),
            "ZERO STATS at 110.250000 new time is 0.0000\n arch inst 40  time 40.000000  reset_stats \n");
}

TEST_F(Report, CountsPastTwoToThe31SinceAReset) {
  complete(3'000'000'000, 3'000'000'000);
  CaptureStderr();
  CaptureStdout();
  zero_stats(0);
  GetCapturedStdout();
  complete(3'001'048'576, 3'001'048'576);
  const std::string out = report(0, 0, 2097152);
  GetCapturedStderr();
  EXPECT_THAT(out, testing::StartsWith(" arch inst 1048576  time 2097152.000000  reset_stats \n"
                                       " trace 0 lpar 0 completed arch 1048576 int 0 \n"));
  EXPECT_THAT(out, testing::EndsWith(" CMPL: CPI---------------------------------------          2.00000 \n"));
}

TEST_F(Report, NoCompletedInstructionPrintsWhatTheDivisionGives) {
  std::string out = report(0, 0, 50);
  EXPECT_THAT(out, testing::HasSubstr("   split CPI ------------------------------------              inf \n"));
  EXPECT_THAT(out, testing::EndsWith(" CMPL: CPI---------------------------------------              inf \n"));
  out = report(0, 0, 50);  // nothing since the previous report either
  EXPECT_THAT(out, testing::ContainsRegex("   split CPI -+ +-?nan \n"));
}

TEST_F(Report, SafePrintLetsOnlyTheFirstLongReportPrintMore) {
  const std::string long_tail = "\nTOTAL FXU b2b (back to back): 0\n\nheader_ops\n";
  for (int safe_print : {0, 1}) {
    stats::report_state() = stats::ReportState{};
    p.safe_print = safe_print;
    EXPECT_THAT(report(1, 0, 10), testing::HasSubstr(long_tail));
    EXPECT_EQ(report(1, 1, 20).find("TOTAL FXU") != std::string::npos, safe_print == 0) << safe_print;
  }
}

TEST_F(Report, DetailedReportOpensWithBannerAndNotes) {
  p.hide_stats = kernel::kSecondAccessCode;
  p.explain_stats = 1;
  complete(8, 8);
  // The sections between the opening and the long report's tail, the
  // completion CPI stacks and the PMU statistics after it have tests of their
  // own.
  const std::string out = report(1, 0, 16), expected = golden("detailed_opening.golden");
  const std::size_t tail = expected.find("\nTOTAL FXU b2b");
  EXPECT_THAT(out, testing::StartsWith(expected.substr(0, tail) + "header_branch\n"));
  EXPECT_THAT(out, testing::HasSubstr(expected.substr(tail)));
}

// Without an access code the PMU and power statistics never print.
TEST_F(Report, GatesOfThePmuAndPowerStatistics) {
  struct Case {
    int mode, hide_stats, print_pmu_stats, print_power_stats;
    bool pmu, power;
  };
  const int first = kernel::kFirstAccessCode, second = kernel::kSecondAccessCode;
  const Case cases[] = {
      {0, 0, 1, 1, false, false},     {1, 0, 1, 1, false, false},     {1, first + 1, 1, 1, false, false},
      {0, first, 0, 0, false, false}, {0, first, 1, 0, true, false},  {0, second, 0, 1, false, true},
      {2, first, 0, 0, true, false},  {2, first, 0, 1, true, true},   {1, second, 0, 0, true, true},
      {3, first, 0, 0, true, true},   {-1, first, 0, 0, true, true},
  };
  for (const Case& c : cases) {
    p.hide_stats = c.hide_stats;
    p.print_pmu_stats = c.print_pmu_stats;
    p.print_power_stats = c.print_power_stats;
    EXPECT_EQ(stats::pmu_statistics_due(c.mode), c.pmu) << c.mode << " " << c.hide_stats;
    EXPECT_EQ(stats::power_statistics_due(c.mode), c.power) << c.mode << " " << c.hide_stats;
  }
}

}  // namespace
