// The end of a multi-thread run at the end of its first trace: thread 0 runs
// a 10,000-instruction cut beside longer traces. Above the cut's end the run
// ends once thread 0 has completed the cut's last instruction, its report
// counts every instruction of the cut, and the end line names the trace;
// below it (9,000 over all threads) the run ends on the all-threads limit.
// With one trace on every thread several threads end within a cycle: the end
// line names the one whose end the report was written at, which had completed
// its trace by then, and not the lowest-numbered thread done by the end test
// of the cycle after.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

struct Case {
  const char* program;
  int threads;
  const char* limit;
  bool by_trace;  // the cut ends before the limit
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " limit " << c.limit; }

class FirstTraceEnd : public testing::TestWithParam<Case> {};

TEST_P(FirstTraceEnd, EndsWhenItsThreadHasCompletedTheTraceOrAtTheLimit) {
  const Case& c = GetParam();
  std::vector<std::string> traces(c.threads, fixture::program_trace("strings.zt"));
  traces[0] = fixture::program_trace("sort-search-10k.zt");
  const fixture::ModelRun r = fixture::run_model(
      fixture::program(c.program), {traces, "model" + std::to_string(c.threads) + ".ideal.parms", {c.limit, "test"}});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto first = fixture::report_figure(r.out, " trace 0 lpar 0 completed arch");
  ASSERT_TRUE(first.has_value()) << r.out;
  if (c.by_trace) {
    EXPECT_EQ(*first, 10000);
    EXPECT_THAT(r.out, HasSubstr(" trace ended on trace 0 ending, last arch inst 10000 completed, all threads "));
    EXPECT_THAT(r.out, Not(HasSubstr(" trace ended on max inst ")));
  } else {
    EXPECT_LT(*first, 10000);
    EXPECT_THAT(r.out, HasSubstr(std::string(" trace ended on max inst ") + c.limit + " at time "));
  }
  fixture::expect_threads_complete(r.out, c.threads, 1);
}

INSTANTIATE_TEST_SUITE_P(Programs, FirstTraceEnd,
                         testing::Values(Case{"corvane.smt", 2, "9000000", true}, Case{"corvane.smt", 2, "9000", false},
                                         Case{"corvane.smt4", 4, "9000000", true},
                                         Case{"corvane.smt4", 4, "9000", false},
                                         Case{"corvane.smt8", 8, "9000000", true},
                                         Case{"corvane.smt8", 8, "9000", false}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return "threads_" + std::to_string(info.param.threads) +
                                  (info.param.by_trace ? "_trace_end" : "_limit");
                         });

struct SameTrace {
  const char* program;
  int threads;
  const char* parms;
  const char* trace;  // a listing's trace of testdata/model
};

void PrintTo(const SameTrace& c, std::ostream* os) { *os << c.program << " " << c.parms << " " << c.trace; }

class SameTraceEnd : public testing::TestWithParam<SameTrace> {};

TEST_P(SameTraceEnd, NamesAThreadTheReportShowsDone) {
  const SameTrace& c = GetParam();
  const fixture::ModelRun r = fixture::run_listing_on_every_thread(c.program, c.threads, c.parms, c.trace);
  ASSERT_EQ(r.status, 0) << r.err;
  std::smatch end;
  const std::regex end_line(" trace ended on trace (\\d+) ending, last arch inst (\\d+) completed");
  ASSERT_TRUE(std::regex_search(r.out, end, end_line)) << r.out;
  const auto done = fixture::report_figure(r.out, " trace " + end.str(1) + " lpar 0 completed arch");
  ASSERT_TRUE(done.has_value()) << r.out;
  EXPECT_EQ(*done, std::stod(end.str(2))) << "thread " << end.str(1);
}

INSTANTIATE_TEST_SUITE_P(Programs, SameTraceEnd,
                         testing::Values(SameTrace{"corvane.smt", 2, "model2.parms", "independent_adds"},
                                         SameTrace{"corvane.smt", 2, "model2.parms", "memory_stride"},
                                         SameTrace{"corvane.smt", 2, "model2.parms", "dependent_adds"},
                                         SameTrace{"corvane.smt4", 4, "model4.parms", "cnt_calls"},
                                         SameTrace{"corvane.smt8", 8, "model8.parms", "lkct_writers"},
                                         SameTrace{"corvane.smt8", 8, "model8.ideal.parms", "dependent_adds"}),
                         [](const testing::TestParamInfo<SameTrace>& info) {
                           return std::string(info.param.trace) + "_" + std::to_string(info.param.threads) +
                                  (std::string(info.param.parms).find("ideal") != std::string::npos ? "_ideal" : "");
                         });

}  // namespace
