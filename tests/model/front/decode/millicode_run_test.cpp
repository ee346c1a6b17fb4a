// The one-thread program on the hand-made trace of multi-field mtcrf behind
// an irregular branch (testdata/model/mispredicted_mtcrf): with the trace's
// outcomes it runs to its end with one operation per condition-register
// field of each mtcrf, and so it does with real branch prediction and the
// wrong path replayed from the trace (send_wg_inst 2), whose mtcrf the
// wrong-path expander decodes until each mispredicted branch flushes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/fixture/model_run.hpp"

namespace {

constexpr long long kInstructions = 265;
// 20 trips of 6 instructions and 20 of 7, two mtcrf of 8 operations in each.
constexpr long long kOperations = 4 + 20 * (6 + 14) + 20 * (7 + 14) + 1;

struct Completed {
  long long instructions = -1, operations = -1;
};

// The completed instructions and operations of thread 0 in the report.
Completed completed_of(const std::string& out) {
  Completed c;
  if (const auto line = fixture::find_line(out, " trace 0 lpar "))
    std::sscanf(line->c_str(), " trace 0 lpar %*d completed arch %lld int %lld", &c.instructions, &c.operations);
  return c;
}

using fixture::slurp;

fixture::ModelRun run(const std::string& parms, const fixture::ModelDirectory& dir) {
  return fixture::run_model(
      fixture::program("corvane.scroll.java"),
      {{fixture::testdata("model/mispredicted_mtcrf.zt")}, parms, {std::to_string(kInstructions), "test"}}, dir);
}

TEST(MillicodeRun, MultiFieldMtcrfRunsToTheEndWithAnOperationPerField) {
  const fixture::ModelDirectory dir;
  const fixture::ModelRun r = run("model1.ideal.parms", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const Completed c = completed_of(r.out);
  EXPECT_EQ(c.instructions, kInstructions);
  EXPECT_EQ(c.operations, kOperations);
}

TEST(MillicodeRun, WithRealPredictionAndReplayedWrongPathsItRunsToTheEndThroughItsFlushes) {
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "wrong1.parms",
              slurp(fixture::testdata("model/real_predictors.parms")) +
                  "begin_type Stat stat\n  set_num send_wg_inst 2\nend_type\n"
                  "begin_type Mapper mapper\n  set_num flush_debug 2\nend_type\n");
  const fixture::ModelRun r = run("wrong1.parms", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const Completed c = completed_of(r.out);
  EXPECT_EQ(c.instructions, kInstructions);
  EXPECT_EQ(c.operations, kOperations) << "wrong-path operations do not complete";
  EXPECT_NE(r.err.find("FLUSH -- BRANCH flush - id "), std::string::npos) << "the irregular branch mispredicts";
}

}  // namespace
