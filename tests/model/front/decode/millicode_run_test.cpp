// The one-thread program on the hand-made trace of multi-field mtcrf behind
// an irregular branch (testdata/model/mispredicted_mtcrf): with the trace's
// outcomes it runs to its end with one operation per condition-register
// field of each mtcrf.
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

fixture::ModelRun run(const std::string& parms, const fixture::ModelDirectory& dir) {
  return fixture::run_model(
      fixture::program("corvane.scroll.java"),
      {{fixture::testdata("model/mispredicted_mtcrf.zt")}, parms, {std::to_string(kInstructions), "test"}}, dir);
}

TEST(MillicodeRun, MultiFieldMtcrfRunsToTheEndWithAnOperationPerField) {
  const fixture::ModelDirectory dir;
  const fixture::ModelRun r = run("model1.parms", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const Completed c = completed_of(r.out);
  EXPECT_EQ(c.instructions, kInstructions);
  EXPECT_EQ(c.operations, kOperations);
}

}  // namespace
