// The drain after a short multi-thread run: the run driver fills no fetch
// group once the run has ended, so a thread's fetch holds after its first
// unfilled group and decode leaves that group alone. In a run this short the
// eight-thread rings hold fetch groups that were never filled; decoding one
// made operations without an instruction that broke their dispatch group's
// bookkeeping and stopped the finished run with status 1.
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
  const char* limit;  // all threads' completed instructions
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " limit " << c.limit; }

class ShortRunDrain : public testing::TestWithParam<Case> {};

TEST_P(ShortRunDrain, EndsWithTheReportAndStatusZero) {
  const Case& c = GetParam();
  const char* const mix[] = {"sort-search.zt", "strings.zt", "matrix-fp.zt", "lz.zt", "interp.zt"};
  std::vector<std::string> traces;
  for (int t = 0; t < c.threads; ++t) traces.push_back(fixture::program_trace(mix[t % 5]));
  const fixture::ModelRun r = fixture::run_model(
      fixture::program(c.program), {traces, "model" + std::to_string(c.threads) + ".parms", {c.limit, "test"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr(std::string(" trace ended on max inst ") + c.limit + " at time "));
  EXPECT_THAT(r.err, Not(HasSubstr("couldnt find grup")));
  EXPECT_THAT(r.err, Not(HasSubstr("lies outside its table")));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ShortRunDrain,
    testing::Values(Case{"corvane.smt8", 8, "337"}, Case{"corvane.smt8", 8, "748"}, Case{"corvane.smt8", 8, "1001"},
                    Case{"corvane.scroll.java.smt8", 8, "1001"}, Case{"corvane.smt8", 8, "20000"},
                    Case{"corvane.smt4", 4, "1001"}, Case{"corvane.scroll.java", 1, "1001"}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = info.param.program;
      for (char& ch : name)
        if (ch == '.') ch = '_';
      return name + "_" + info.param.limit;
    });

}  // namespace
