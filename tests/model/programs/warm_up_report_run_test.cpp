// The detailed final report of short runs of the real programs after a
// warm-up reset, by completed instructions (the statistics step's reset) and
// with count_thread 3 (the trace feed's): each thread's PMU CPI stack holds
// no more than the cycles since the reset but the one in progress, the PMU
// cycle count is the report's time (the feed's reset comes before its
// cycle's sample, which it counts), the combined L2/L3 source table and the
// all-threads rows add up from the threads' rows, the dispatch-bypass
// windows' blocked cycles that were ready are a share of the blocked ones,
// and the per-cycle histograms and the instruction cache's read cycles count
// no more than the cycles since the reset.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

struct WarmUpRun {
  const char* name;
  const char* program;
  const char* parms;
  std::vector<const char*> traces;  // in the build's testdata/programs
  const char* limit;
  const char* warm_up;
  bool by_all_threads;  // count_thread 3: the trace feed resets
};

void PrintTo(const WarmUpRun& run, std::ostream* os) { *os << run.name; }

const char* const kSourceRows[] = {"5  L1_5", "1  L2", "4  L3", "7  memory"};

std::vector<double> source_row(const std::string& report, const std::string& table, const char* row) {
  return fixture::report_row(report, " L2/L3 statistics, " + table + " ", row);
}

class WarmUpReport : public testing::TestWithParam<WarmUpRun> {};

TEST_P(WarmUpReport, TheFiguresCountFromTheReset) {
  const WarmUpRun& run = GetParam();
  const fixture::ModelDirectory dir;
  std::string lines = programs::detailed_report_lines();
  if (run.by_all_threads) lines += "begin_type Stat stat\n  set_num count_thread 3\nend_type\n";
  fixture::write_parms_with(dir, "warm_up.parms", lines, run.parms);
  std::vector<std::string> traces;
  for (const char* t : run.traces) traces.push_back(fixture::program_trace(t));
  const fixture::ModelRun r = fixture::run_model(
      fixture::program(run.program), {traces, "warm_up.parms", {run.limit, "test", "1000000", run.warm_up}}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_NE(r.out.find("ZERO STATS at "), std::string::npos);
  const std::string report = programs::last_report(r.out);
  const auto cycles = static_cast<long long>(programs::header_of(report).cycles);
  ASSERT_GT(cycles, 0);
  const std::size_t threads = run.traces.size();

  // A thread's charges may lag behind (a group waits for its next finisher),
  // but none reaches before the reset.
  const std::vector<programs::PmuStack> pmu = programs::pmu_stacks(report);
  ASSERT_EQ(pmu.size(), threads);
  for (std::size_t t = 0; t < threads; ++t) {
    SCOPED_TRACE("PMU stack of thread " + std::to_string(t));
    EXPECT_LE(pmu[t].cycles, cycles - 1);
    EXPECT_EQ(pmu[t].charged, pmu[t].cycles);
    if (threads == 1) EXPECT_EQ(pmu[t].cycles, cycles - 1);
  }
  EXPECT_EQ(fixture::report_figure(report, "cycles counted:"), cycles + (run.by_all_threads ? 1 : 0));

  // Of the dispatch-bypass windows' blocked cycles, those ready are a share.
  static const std::regex blocked(R"(DSP total blocked +(\d+)\nDSP blocked but ready +(\d+)\nDSP percent block\+ready +(\S+))");
  int windows = 0;
  for (std::sregex_iterator m(report.begin(), report.end(), blocked), end; m != end; ++m, ++windows) {
    EXPECT_LE(std::stoll((*m)[2]), std::stoll((*m)[1])) << (*m)[0];
    EXPECT_LE(std::stod((*m)[3]), 100.0) << (*m)[0];
  }
  EXPECT_GT(windows, 0);
  // Per-cycle histograms count the cycles since the reset: thread 0's fetch
  // address table entries in use, the L2 touches in the queue.
  const auto rows_sum = [](const std::string& text, const std::regex& row) {
    double sum = 0;
    for (std::sregex_iterator m(text.begin(), text.end(), row), end; m != end; ++m) sum += std::stod((*m)[1]);
    return sum;
  };
  const std::size_t first_eats = report.find("IFETCH EATS");
  ASSERT_NE(first_eats, std::string::npos);
  const std::string eats = report.substr(first_eats, report.find("AVERAGE", first_eats) - first_eats);
  EXPECT_LE(rows_sum(eats, std::regex(R"(IFETCH EATS +\d+ +(\d+))")), static_cast<double>(cycles + 1));
  EXPECT_LE(rows_sum(report, std::regex(R"(L2 touches in clq: +\d+ (\d+))")), static_cast<double>(cycles + 1));
  // A count of cycles is no more than the run's cycles, however many threads.
  const std::optional<double> icache_read = fixture::report_figure(report, "IFU.ICACHE.RD.4cyc");
  ASSERT_TRUE(icache_read.has_value());
  EXPECT_LE(*icache_read, static_cast<double>(cycles));

  if (threads == 1) return;
  for (const char* row : kSourceRows) {
    const std::vector<double> combined = source_row(report, "Combined Traces", row);
    ASSERT_EQ(combined.size(), 6u) << row;
    std::vector<double> sum(combined.size(), 0.0);
    for (std::size_t t = 0; t < threads; ++t) {
      const std::vector<double> own = source_row(report, "Trace " + std::to_string(t), row);
      ASSERT_EQ(own.size(), sum.size()) << row << " of thread " << t;
      for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += own[k];
    }
    EXPECT_EQ(combined, sum) << row;
  }

  // The all-threads rows counted as events happen start again at the reset:
  // the load-hit-store rejects of all traces are the threads' sum, and the
  // cycles in which some thread's operation found no unit are no more than
  // the threads' cycles together.
  const auto lhs_rejects = [&](const std::string& scope) {
    return fixture::report_row(report, "Store Hit Lod (SHL) Predictor Stats " + scope, "Total LHS Rejects");
  };
  const std::string no_unit = " FXQ op ready but no unit ready";
  double rejects = 0, waits = 0;
  for (std::size_t t = 0; t < threads; ++t) {
    const std::vector<double> own = lhs_rejects("trace " + std::to_string(t));
    const std::vector<double> wait = fixture::report_row(report, no_unit, "T" + std::to_string(t));
    ASSERT_FALSE(own.empty() || wait.empty()) << "thread " << t;
    rejects += own[0];
    waits += wait[0];
  }
  const std::vector<double> all_rejects = lhs_rejects("ALL TRACES");
  const std::vector<double> all_waits = fixture::report_row(report, no_unit, "ALL");
  ASSERT_FALSE(all_rejects.empty() || all_waits.empty());
  EXPECT_EQ(all_rejects[0], rejects);
  EXPECT_LE(all_waits[0], waits);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WarmUpReport,
    testing::Values(
        WarmUpRun{"one", "corvane.scroll.java", "model1.parms", {"strings.zt"}, "20000", "1000", false},
        WarmUpRun{"one_by_all_threads", "corvane.scroll.java", "model1.parms", {"strings.zt"}, "5000", "1000", true},
        WarmUpRun{"two", "corvane.smt", "model2.parms", {"sort-search.zt", "strings.zt"}, "20000", "1000", false},
        WarmUpRun{"four",
            "corvane.smt4",
            "model4.parms",
            {"sort-search.zt", "matrix-fp.zt", "lz.zt", "interp.zt"},
            "10000",
            "5000",
            false},
        WarmUpRun{"eight",
            "corvane.smt8",
            "model8.parms",
            {"sort-search.zt", "strings.zt", "matrix-fp.zt", "lz.zt", "interp.zt", "sort-search.zt", "strings.zt",
             "lz.zt"},
            "10000",
            "5000",
            false}),
    [](const testing::TestParamInfo<WarmUpRun>& info) { return std::string(info.param.name); });

}  // namespace
