// Link- and count-register writers close together in dispatch groups: a
// second writer of a group that takes an LK/CT rail an earlier writer of the
// group took (a move then a call in the four-thread build, or a decrementing
// call that writes both registers in every multi-thread build) takes a free
// entry of the pool instead of stopping the run. The hand-made stream on every
// thread of each program and the interpreter's cut on four threads run to the
// end of their first trace, whose thread completes every instruction.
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
  const char* parms;
  std::string trace;
  long long last;  // the trace's last architected instruction
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " " << c.parms << " " << c.trace; }

class LkctWriters : public testing::TestWithParam<Case> {};

TEST_P(LkctWriters, RunToTheFirstTraceEndWithoutAnEmptyRailStop) {
  const Case& c = GetParam();
  const fixture::ModelRun r =
      fixture::run_model(fixture::program(c.program),
                         {std::vector<std::string>(c.threads, c.trace), c.parms, {"9000000", "test"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, Not(HasSubstr("s_index not available")));
  const std::string end = c.threads == 1 ? " trace ended on max inst " + std::to_string(c.last) + " at time "
                                         : " last arch inst " + std::to_string(c.last) + " completed";
  EXPECT_THAT(r.out, HasSubstr(end));
  fixture::expect_threads_complete(r.out, c.threads);
}

const std::string kWriters = fixture::testdata("model/lkct_writers.zt");
const std::string kInterp = fixture::program_trace("interp-10k.zt");

INSTANTIATE_TEST_SUITE_P(Programs, LkctWriters,
                         testing::Values(Case{"corvane.scroll.java", 1, "model1.parms", kWriters, 4005},
                                         Case{"corvane.smt", 2, "model2.parms", kWriters, 4005},
                                         Case{"corvane.smt4", 4, "model4.parms", kWriters, 4005},
                                         Case{"corvane.smt8", 8, "model8.parms", kWriters, 4005},
                                         Case{"corvane.smt4", 4, "model4.parms", kInterp, 10000},
                                         Case{"corvane.smt4", 4, "model4.ideal.parms", kInterp, 10000}),
                         [](const testing::TestParamInfo<Case>& info) {
                           const std::string trace = info.param.trace == kInterp ? "interp" : "writers";
                           return "threads_" + std::to_string(info.param.threads) + "_" + trace +
                                  (std::string(info.param.parms).find("ideal") != std::string::npos ? "_ideal" : "");
                         });

}  // namespace
