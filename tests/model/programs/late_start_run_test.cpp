// A late start (model_start_time) against the same run from cycle 0, on one,
// two and four threads. The start is one whose cycle phase the model's
// periodic decisions see as cycle 0's (the instruction-touch window turns
// every 1024 cycles), or one that meets none of them, so both runs make the
// same decisions; the figures that measure from a start then agree: the
// dispatch-to-dispatch table, whose sources no op wrote count from the
// model's start, and the L2 touches' send gaps, whose first counts from it.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

struct Case {
  const char* name;
  const char* program;
  const char* parms;
  std::vector<const char*> traces;  // in the build's testdata/programs
  int start;
  bool touches;  // the run sends L2 touches
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The text from the first line holding `first` to the end of the first line
// after it holding `last`; "" without them.
std::string block(const std::string& report, const std::string& first, const std::string& last) {
  const std::size_t from = report.find(first);
  if (from == std::string::npos) return "";
  const std::size_t to = report.find(last, from);
  if (to == std::string::npos) return "";
  return report.substr(from, report.find('\n', to) - from);
}

std::string final_report(const Case& c, int start) {
  const fixture::ModelDirectory dir;
  std::string lines = programs::detailed_report_lines();
  if (start != 0)
    lines += "begin_type Ifetch_unit ifetch_unit\n  set_num model_start_time " + std::to_string(start) + "\nend_type\n";
  fixture::write_parms_with(dir, "run.parms", lines, c.parms);
  std::vector<std::string> traces;
  for (const char* t : c.traces) traces.push_back(fixture::program_trace(t));
  const fixture::ModelRun r = fixture::run_model(fixture::program(c.program), {traces, "run.parms", {"20000", "test"}}, dir);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  return programs::last_report(r.out);
}

class LateStart : public testing::TestWithParam<Case> {};

TEST_P(LateStart, FiguresMeasuredFromTheStartAreThoseOfTheRunFromCycleZero) {
  const Case& c = GetParam();
  const std::string from_zero = final_report(c, 0);
  const std::string late = final_report(c, c.start);
  ASSERT_FALSE(from_zero.empty());
  ASSERT_FALSE(late.empty());
  const programs::Header h0 = programs::header_of(from_zero), h1 = programs::header_of(late);
  ASSERT_EQ(h0.cycles, h1.cycles) << "the late run's decisions differ";
  ASSERT_EQ(h0.instructions, h1.instructions);

  const std::string dispatch0 = block(from_zero, "DISPATCH to DISAPTCH of sources not ready", " dsp_dsp avg. all:");
  ASSERT_NE(dispatch0.find(" 100+"), std::string::npos);
  EXPECT_EQ(block(late, "DISPATCH to DISAPTCH of sources not ready", " dsp_dsp avg. all:"), dispatch0);

  const std::string gaps0 = block(from_zero, "L2_touch_total_send_gap_time", "L2_touch_average_send_period");
  ASSERT_FALSE(gaps0.empty());
  EXPECT_EQ(fixture::report_figure(gaps0, "L2_touch_total_sends").value_or(0) > 0, c.touches);
  EXPECT_EQ(block(late, "L2_touch_total_send_gap_time", "L2_touch_average_send_period"), gaps0);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LateStart,
    testing::Values(Case{"one_ideal", "corvane.scroll.java", "model1.ideal.parms", {"sort-search.zt"}, 1000, false},
                    Case{"one_finite", "corvane.scroll.java", "model1.parms", {"strings.zt"}, 128000, true},
                    Case{"two_finite", "corvane.smt", "model2.parms", {"sort-search.zt", "strings.zt"}, 128000, true},
                    Case{"four_finite",
                         "corvane.smt4",
                         "model4.parms",
                         {"sort-search.zt", "strings.zt", "sort-search-10k.zt", "matrix-fp.zt"},
                         128000,
                         true}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
