// The multi-thread programs on their shipped parameter files and one copy of
// a shipped trace per thread run to the end of the run: thread 0's fetch
// agent becomes the master fetch agent, every thread completes instructions,
// and the run ends on its instruction limit with status 0. (The one-thread
// program: integer_run_test.)
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

struct Program {
  const char* name;
  int threads;
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

class ShippedRun : public testing::TestWithParam<Program> {};

TEST_P(ShippedRun, RunsToItsLimitWithEveryThreadCompleting) {
  const Program& p = GetParam();
  const fixture::ModelRun r = fixture::run_model(
      fixture::program(p.name),
      {std::vector<std::string>(p.threads, fixture::testdata("run/loop.zt")),
       "model" + std::to_string(p.threads) + ".ideal.parms", {"1000", "test"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find(" is not built yet\n"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("+----- Cache Configs -----\n"), std::string::npos) << r.out;
  EXPECT_EQ(fixture::count_of(r.err, " here i am the master ifetcher t "), 1) << r.err;
  EXPECT_NE(r.out.find(" trace ended on max inst 1000 at time "), std::string::npos) << r.out;
  fixture::expect_threads_complete(r.out, p.threads);
  // The parameter file loaded without complaint.
  EXPECT_EQ(r.err.find("Couldn't find"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Couldn't find"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ShippedRun,
    testing::Values(Program{"corvane.scroll.java.smt", 2},
                    Program{"corvane.scroll.java.smt4", 4}, Program{"corvane.scroll.java.smt8", 8},
                    Program{"corvane.smt", 2}, Program{"corvane.smt4", 4}, Program{"corvane.smt8", 8}),
    [](const testing::TestParamInfo<Program>& info) {
      std::string name = info.param.name;
      for (char& c : name)
        if (c == '.') c = '_';
      return name;
    });

}  // namespace
