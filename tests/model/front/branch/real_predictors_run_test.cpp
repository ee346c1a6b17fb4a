// The one-thread program on the main integer-and-branch mix with real branch
// prediction (testdata/model/real_predictors.parms over the shipped file): it
// runs to the trace's end through its mispredictions, each flushed once, more
// slowly than with the trace's outcomes, and two runs are the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

using fixture::slurp;

fixture::ModelRun run_real_predictors(const fixture::ModelDirectory& dir) {
  const std::string debug = "begin_type Mapper mapper\n  set_num flush_debug 2\nend_type\n";
  fixture::write_parms_with(dir, "real1.parms", slurp(fixture::testdata("model/real_predictors.parms")) + debug);
  return fixture::run_model(fixture::program("corvane.scroll.java"),
                            {{fixture::testdata("model/int_branch.zt")}, "real1.parms", {"4999", "test"}}, dir);
}

// The cycles of the report's header (" arch inst N time E ..."), or -1.
double cycles_of(const std::string& out) {
  double cycles = -1;
  if (const auto arch = fixture::find_line(out, "\n arch inst "))
    std::sscanf(arch->c_str(), " arch inst %*d time %lf", &cycles);
  return cycles;
}

// The ids of the branch flush lines, in order.
std::vector<long long> flushed_ids(const std::string& err) {
  std::vector<long long> ids;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    long long id = 0;
    if (std::sscanf(line.c_str(), "FLUSH -- BRANCH flush - id %lld trace 0 at", &id) == 1) ids.push_back(id);
  }
  return ids;
}

TEST(RealPredictorsRun, TheMainMixRunsToItsEndFlushingEachMispredictionOnce) {
  const fixture::ModelDirectory dir;
  const fixture::ModelRun r = run_real_predictors(dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto trace = fixture::find_line(r.out, " trace 0 lpar ");
  ASSERT_TRUE(trace) << r.out;
  long long completed = 0;
  std::sscanf(trace->c_str(), " trace 0 lpar %*d completed arch %lld", &completed);
  EXPECT_EQ(completed, 4999);
  const std::vector<long long> ids = flushed_ids(r.err);
  ASSERT_FALSE(ids.empty()) << "the loop exits mispredict";
  EXPECT_EQ(std::set<long long>(ids.begin(), ids.end()).size(), ids.size()) << "one flush per mispredicted branch";
  // Each misprediction costs cycles over the run with the trace's outcomes.
  const fixture::ModelDirectory perfect_dir;
  const fixture::ModelRun perfect = fixture::run_model(
      fixture::program("corvane.scroll.java"),
      {{fixture::testdata("model/int_branch.zt")}, "model1.ideal.parms", {"4999", "test"}}, perfect_dir);
  ASSERT_GT(cycles_of(perfect.out), 0) << perfect.out;
  EXPECT_GT(cycles_of(r.out), cycles_of(perfect.out));
}

TEST(RealPredictorsRun, TwoRunsAreByteForByteTheSame) {
  const fixture::ModelDirectory first_dir, second_dir;
  const fixture::ModelRun first = run_real_predictors(first_dir);
  const fixture::ModelRun second = run_real_predictors(second_dir);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(second.status, first.status);
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(second.err, first.err);
}

}  // namespace
