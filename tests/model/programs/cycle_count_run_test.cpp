// One-thread runs whose limit counts cycles (count_thread 4): a limit before
// the trace's end ends the run at that cycle; one past it ends the run in the
// cycle in which the trace's last instruction completes, with its final
// report counting every instruction of the trace, rather than running on
// into the filler groups past the trace's end. With and without a warm-up,
// which counts cycles as well, on both set-ups, and by traces: the feed
// lowered the cycle limit to the trace's last instruction there, so the run
// ended in the cycle the feed read that end, before the trace had completed.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

constexpr double kPastEnd = 1000000;  // the limit that lies past every trace's end
constexpr const char* kByCycles = "begin_type Stat stat\n  set_num count_thread 4\nend_type\n";
constexpr const char* kByTraces =
    "begin_type Stat stat\n  set_num end_of_trace_option 1\nend_type\n"
    "begin_type Mapper mapper\n  set_num ifetcher_thread_enable 1\nend_type\n";

struct Case {
  const char* name;
  const char* trace;
  const char* base;  // the shipped parameter file
  std::vector<std::string> driver;
  double warm_up;    // cycles
  double end_cycle;  // the cycle limit with the warm-up; 0 where the trace ends first
  bool by_traces = false;
};

// The figure after `label` (or after `after` on the same line) of the last
// report line that holds the label: the final report's.
std::optional<double> final_figure(const std::string& report, const std::string& label,
                                   const std::string& after = "") {
  const std::size_t at = report.rfind(label);
  if (at == std::string::npos) return std::nullopt;
  const std::optional<std::string> line = fixture::find_line(report.substr(at + 1), label.substr(1));
  return fixture::report_figure(*line, after.empty() ? label.substr(1) : after);
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CycleLimit : public testing::TestWithParam<Case> {};

TEST_P(CycleLimit, EndsAtTheLimitOrWhenTheTraceHasCompleted) {
  const Case& c = GetParam();
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "cycles.parms", std::string(kByCycles) + (c.by_traces ? kByTraces : ""), c.base);
  const fixture::ModelRun r = fixture::run_model(fixture::program("corvane.scroll.java"),
                                                 {{fixture::program_trace(c.trace)}, "cycles.parms", c.driver}, dir);
  fixture::expect_clean_end(r, {"wg complete", "FATAL INTERNAL ERROR", "ERROR: at the end of the run"},
                            " trace 0 lpar 0 completed arch");
  const std::optional<double> completed = final_figure(r.out, " trace 0 lpar 0 completed arch");
  const std::optional<double> report_time = final_figure(r.out, "\n arch inst ", "  time ");
  const std::optional<double> end = fixture::report_figure(r.err, "Java Scrolling - scroll off time ");
  ASSERT_TRUE(completed && report_time && end) << r.out << r.err;
  // The final report is the end cycle's; its time counts from the warm-up's reset.
  EXPECT_EQ(*report_time + c.warm_up, *end);
  if (c.end_cycle > 0) {
    EXPECT_EQ(*end, c.end_cycle);
    return;
  }
  const std::optional<std::string> read_end = fixture::find_line(r.out, " trace 0 ended on read_inst returns false");
  ASSERT_TRUE(read_end.has_value()) << r.out;
  const double last = *fixture::report_figure(*read_end, " last arch inst ");
  // With a warm-up the report counts the instructions after the reset.
  if (c.warm_up == 0) EXPECT_EQ(*completed, last);
  else EXPECT_LT(*completed, last);
  EXPECT_GT(*end, *fixture::report_figure(*read_end, " at time "));
  EXPECT_LT(*end, kPastEnd);
}

INSTANTIATE_TEST_SUITE_P(
    OneThread, CycleLimit,
    testing::Values(Case{"ideal_before_end", "lz-10k.zt", "model1.ideal.parms", {"3000", "test"}, 0, 3000},
                    Case{"ideal_past_end", "lz-10k.zt", "model1.ideal.parms", {"1000000", "test"}, 0, 0},
                    Case{"ideal_warm_up_before_end", "lz-10k.zt", "model1.ideal.parms",
                         {"2000", "test", "1000000", "1000"}, 1000, 3000},
                    Case{"ideal_warm_up_past_end", "lz-10k.zt", "model1.ideal.parms",
                         {"1000000", "test", "1000000", "1000"}, 1000, 0},
                    Case{"finite_before_end", "interp.zt", "model1.parms", {"150000", "test"}, 0, 150000},
                    Case{"finite_past_end", "interp.zt", "model1.parms", {"1000000", "test"}, 0, 0},
                    Case{"finite_warm_up_past_end", "interp.zt", "model1.parms",
                         {"1000000", "test", "1000000", "50000"}, 50000, 0},
                    Case{"ideal_before_end_by_traces", "lz-10k.zt", "model1.ideal.parms", {"3000", "test"}, 0, 3000,
                         true},
                    Case{"ideal_past_end_by_traces", "lz-10k.zt", "model1.ideal.parms", {"1000000", "test"}, 0, 0,
                         true},
                    Case{"finite_past_end_by_traces", "interp.zt", "model1.parms", {"1000000", "test"}, 0, 0, true}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
