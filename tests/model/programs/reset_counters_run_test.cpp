// The counters of the detailed report count from a warm-up reset: after it a
// counter holds the count of the whole run, less what the report written at
// the reset printed. A run with the warm-up and one without it to the same
// end run the same cycles, so the two reports and the reset's give the
// window's counts: cycle counts of the flush and issue windows, decode slots
// from 6 on, the branches completed, the prefetch ramps, the L1.5's blocked
// maintenance operations, the fetch flush gaps, the L3's idle cycles, the
// cycles charged to each thread and the all-threads decode states.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

struct ResetRun {
  const char* name;
  const char* program;
  const char* parms;
  std::vector<const char*> traces;  // in the build's testdata/programs
  int limit;
  int warm_up;
};

void PrintTo(const ResetRun& run, std::ostream* os) { *os << run.name; }

// Report lines whose first number after the label is a count.
const char* const kCounts[] = {
    "| ISU.flush_valid ",
    "| ISU.flush_valid_10cyc_or ",
    "| ISU.CRQ.issue_v_3cyc ",
    "| IFU.DECODE_16 ",
    "| IFU.DECODE.STALL_46 ",
    "| IFU.T0_BCLR_TAKEN_COMP ",
    "| IFU.T0_BCCTR_TAKEN_COMP ",
    "| LSU.L3PrefRq_L2miss ",
    "IFI:  19 ",
    "Number of streams allocated with the ramp setting:",
    " loc   1 who ",
    " prob(BHT) tr ",
    "(IDN:",
};

using Figures = std::vector<std::pair<std::string, double>>;

void add_numbers(Figures& figures, const std::string& name, const std::vector<double>& numbers) {
  for (std::size_t k = 0; k < numbers.size(); ++k) figures.emplace_back(name + " " + std::to_string(k), numbers[k]);
}

// The counts of one report, by name.
Figures figures_of(const std::string& report) {
  Figures figures;
  for (const char* label : kCounts) {
    const std::optional<double> value = fixture::report_figure(report, label);
    if (value) figures.emplace_back(label, *value);
  }
  // The L3's first row: cycles with no read, castout, command ... in use.
  add_numbers(figures, "L3 idle", fixture::report_row(report, "Gps_histograms_per_L3_o/e", "               "));
  add_numbers(figures, "balance flush gaps 490..499",
              fixture::report_row(report, "Balance Flush Cycles", "    49"));
  if (const std::optional<std::string> purr = fixture::find_line(report, "PURR50   trace 0")) {
    static const std::regex thread(R"(trace 0 +(\d+))");
    std::vector<double> cycles;
    for (std::sregex_iterator m(purr->begin(), purr->end(), thread), end; m != end; ++m)
      cycles.push_back(std::stod((*m)[1]));
    add_numbers(figures, "PURR50", cycles);
  }
  const std::size_t all = report.find("DECODE STATE: Cumlative");
  if (all != std::string::npos)
    for (const char* state : {"fmt_grp        (CG:", "smt_swap_thread(CG:"})
      if (const std::optional<double> v = fixture::report_figure(report.substr(all), state))
        figures.emplace_back(std::string("all threads ") + state, *v);
  return figures;
}

std::optional<double> figure(const Figures& figures, const std::string& name) {
  for (const auto& [n, v] : figures)
    if (n == name) return v;
  return std::nullopt;
}

class ResetCounters : public testing::TestWithParam<ResetRun> {};

TEST_P(ResetCounters, CountTheWindowSinceTheReset) {
  const ResetRun& run = GetParam();
  const fixture::ModelDirectory dir;
  // The report written at the reset in full, with the PMU and power statistics.
  const std::string lines = programs::detailed_report_lines() +
                            "begin_type Stat stat\n  set_num full_stats 1\n  set_num print_pmu_stats 1\n"
                            "  set_num print_power_stats 1\nend_type\n";
  fixture::write_parms_with(dir, "reset.parms", lines, run.parms);
  std::vector<std::string> traces;
  for (const char* t : run.traces) traces.push_back(fixture::program_trace(t));
  const fixture::ModelRun warmed = fixture::run_model(
      fixture::program(run.program),
      {traces, "reset.parms", {std::to_string(run.limit), "test", "1000000", std::to_string(run.warm_up)}}, dir);
  const fixture::ModelRun whole = fixture::run_model(
      fixture::program(run.program), {traces, "reset.parms", {std::to_string(run.limit + run.warm_up), "test", "1000000"}},
      dir);
  ASSERT_EQ(warmed.status, 0) << warmed.err;
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::size_t reset = warmed.out.find("ZERO STATS at ");
  ASSERT_NE(reset, std::string::npos);
  const std::string at_reset = programs::last_report(warmed.out.substr(0, reset));
  const std::string after = programs::last_report(warmed.out);
  const std::string to_end = programs::last_report(whole.out);
  // The two runs end in the same cycle.
  ASSERT_EQ(programs::header_of(at_reset).cycles + programs::header_of(after).cycles,
            programs::header_of(to_end).cycles);

  const Figures before = figures_of(at_reset), since = figures_of(after), total = figures_of(to_end);
  int counted_before = 0;
  for (const auto& [name, value] : total) {
    const std::optional<double> b = figure(before, name), s = figure(since, name);
    ASSERT_TRUE(b && s) << name;
    EXPECT_EQ(*s, value - *b) << name;
    if (*b > 0) ++counted_before;
  }
  // The warm-up counts in most of them, so that a kept count would show.
  EXPECT_GE(counted_before, 6);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ResetCounters,
    testing::Values(
        ResetRun{"one", "corvane.scroll.java", "model1.parms", {"sort-search.zt"}, 10000, 30000},
        ResetRun{"one_ideal", "corvane.scroll.java", "model1.ideal.parms", {"sort-search.zt"}, 10000, 30000},
        ResetRun{"two_ideal", "corvane.smt", "model2.ideal.parms", {"sort-search.zt", "strings.zt"}, 20000, 40000},
        ResetRun{"four",
            "corvane.smt4",
            "model4.parms",
            {"sort-search.zt", "matrix-fp.zt", "lz.zt", "interp.zt"},
            20000,
            40000},
        ResetRun{"eight_ideal",
            "corvane.smt8",
            "model8.ideal.parms",
            {"sort-search.zt", "strings.zt", "matrix-fp.zt", "lz.zt", "interp.zt", "sort-search.zt", "strings.zt",
             "lz.zt"},
            20000,
            40000}),
    [](const testing::TestParamInfo<ResetRun>& info) { return std::string(info.param.name); });

}  // namespace
