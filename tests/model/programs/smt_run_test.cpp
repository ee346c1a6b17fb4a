// The multi-thread programs with the scroll prints on the integer-and-branch
// mix of testdata/model, one copy per thread, with the shipped parameter
// files: the master fetch agent shares the fetch port among the threads,
// every thread completes instructions, the first trace to reach its end sets
// the end point, and two runs are byte for byte the same. A parameter file
// that starts fewer threads than the program runs is refused.
#include <gtest/gtest.h>

#include <fstream>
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

fixture::ModelRun run(const Program& p) {
  const std::string limit = std::to_string(4999 * p.threads);  // the trace's instructions, once per thread
  return fixture::run_model(fixture::program(p.name),
                            {std::vector<std::string>(p.threads, fixture::testdata("model/int_branch.zt")),
                             "model" + std::to_string(p.threads) + ".ideal.parms", {limit, "test"}});
}

class IntegerMix : public testing::TestWithParam<Program> {};

TEST_P(IntegerMix, EveryThreadCompletesAndTheFirstTraceEndSetsTheEnd) {
  const Program& p = GetParam();
  const fixture::ModelRun r = run(p);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fixture::count_of(r.err, " here i am the master ifetcher t "), 1) << r.err;
  // The first thread to complete its trace's 4,999 instructions ends the run,
  // unless the threads reach the all-threads limit in the same cycle.
  const std::string limit = std::to_string(4999 * p.threads);
  EXPECT_TRUE(r.out.find(" last arch inst 4999 completed, all threads ") != std::string::npos ||
              r.out.find(" trace ended on max inst " + limit + " at time ") != std::string::npos)
      << r.out;
  for (int t = 0; t < p.threads; ++t) {
    const auto count = fixture::report_figure(r.out, " trace " + std::to_string(t) + " lpar 0 completed arch");
    ASSERT_TRUE(count.has_value()) << "thread " << t;
    EXPECT_GT(*count, 0) << "thread " << t;
    EXPECT_LE(*count, 4999) << "thread " << t;
  }
  const fixture::ModelRun again = run(p);
  EXPECT_EQ(again.status, 0);
  EXPECT_TRUE(again.out == r.out) << "standard output differs between two runs";
  EXPECT_TRUE(again.err == r.err) << "standard error differs between two runs";
}

INSTANTIATE_TEST_SUITE_P(Programs, IntegerMix,
                         testing::Values(Program{"corvane.scroll.java.smt", 2}, Program{"corvane.scroll.java.smt4", 4},
                                         Program{"corvane.scroll.java.smt8", 8}),
                         [](const testing::TestParamInfo<Program>& info) {
                           return "threads_" + std::to_string(info.param.threads);
                         });

TEST(FewerThreads, AParameterFileStartingFewerThreadsThanTheProgramRunsIsRefused) {
  const fixture::ModelDirectory dir;
  std::string parms = fixture::slurp(dir.path("model2.ideal.parms"));
  const std::string line = "set_num number_of_traces 2";
  ASSERT_NE(parms.find(line), std::string::npos);
  parms.replace(parms.find(line), line.size(), "set_num number_of_traces 1");
  std::ofstream(dir.path("one.parms")) << parms;
  const fixture::ModelRun r = fixture::run_model(
      fixture::program("corvane.smt"), {{fixture::testdata("run/loop.zt")}, "one.parms", {"1000", "test"}}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ERROR: number_of_traces 1 starts fewer threads than the 2 whose fetch the master fetch agent "
                       "runs\n"),
            std::string::npos)
      << r.err;
}

// A shipped file of another thread count is refused at the start, before the
// run, naming what in the file does not fit the program's build.
struct OtherBuild {
  const char* program;
  int threads;  // of the file, one trace each
  const char* message;
};

void PrintTo(const OtherBuild& o, std::ostream* os) { *os << o.program << " with model" << o.threads << ".parms"; }

class OtherBuildsFile : public testing::TestWithParam<OtherBuild> {};

TEST_P(OtherBuildsFile, IsRefusedAtTheStart) {
  const OtherBuild& o = GetParam();
  const fixture::ModelRun r = fixture::run_model(
      fixture::program(o.program), {std::vector<std::string>(o.threads, fixture::testdata("run/loop.zt")),
                                    "model" + std::to_string(o.threads) + ".parms", {"1000", "test"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(o.message), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find(" arch inst "), std::string::npos) << "no report";
}

INSTANTIATE_TEST_SUITE_P(
    Programs, OtherBuildsFile,
    testing::Values(OtherBuild{"corvane.scroll.java", 2,
                               ": assign_num trace_if 1 is outside its range 0 to 0. Exiting.\n"},
                    OtherBuild{"corvane.smt", 1,
                               "Parm file model1.parms: MAP.traces[1].ifu is not set (an Ifetch_unit instance is "
                               "needed). Exiting.\n"}),
    [](const testing::TestParamInfo<OtherBuild>& info) { return "threads_" + std::to_string(info.param.threads); });

}  // namespace
