// The end of a multi-thread run at the end of its first trace: thread 0 runs
// a 10,000-instruction cut beside longer traces. Above the cut's end the run
// ends once thread 0 has completed the cut's last instruction, its report
// counts every instruction of the cut, and the end line names the trace;
// below it (9,000 over all threads) the run ends on the all-threads limit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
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

}  // namespace
