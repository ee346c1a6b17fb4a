// The multi-thread programs on their shipped parameter files and a shipped
// trace run up to the first model method that is not built and stop there,
// naming it. (The one-thread program runs to its end: integer_run_test.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

struct Program {
  const char* name;
  int threads;
};

class ShippedRun : public testing::TestWithParam<Program> {};

TEST_P(ShippedRun, StopsAtTheFirstUnbuiltMethodWithStatusOne) {
  const Program& p = GetParam();
  const fixture::ModelRun r = fixture::run_model(
      fixture::program(p.name),
      {std::vector<std::string>(p.threads, fixture::testdata("run/loop.zt")),
       "model" + std::to_string(p.threads) + ".parms", {"1000", "test"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ERROR: model method "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" is not built yet\n"), std::string::npos) << r.err;
  // The stage agents started and the first fetch agent printed the banner.
  EXPECT_NE(r.out.find("+----- Cache Configs -----\n"), std::string::npos) << r.out;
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
