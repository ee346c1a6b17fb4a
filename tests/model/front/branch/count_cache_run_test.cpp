// The one-thread program with the count cache predicting (perfect_count_cache
// 0) on testdata/model/cnt_calls.zt, calls through the count register to
// alternating targets: the tables are trained as the calls execute, the run
// ends normally, more slowly than with the trace's targets, and two runs are
// the same.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/fixture/model_run.hpp"

namespace {

constexpr const char* kCalls = "404";  // the trace's instructions

fixture::ModelRun run_calls(const fixture::ModelDirectory& dir, bool predicted) {
  const std::string lines = "begin_type Ifetch_unit ifetch_unit\n  set_num perfect_count_cache " +
                            std::string(predicted ? "0" : "1") + "\nend_type\n";
  fixture::write_parms_with(dir, "calls.parms", lines);
  return fixture::run_model(fixture::program("corvane.scroll.java"),
                            {{fixture::testdata("model/cnt_calls.zt")}, "calls.parms", {kCalls, "test"}}, dir);
}

// The cycles of the report's header line " arch inst 404  time E".
std::optional<double> cycles_of(const std::string& out) { return fixture::report_figure(out, " arch inst 404  time"); }

TEST(CountCacheRun, CallsToAlternatingTargetsRunToTheEndThroughTheirMispredictions) {
  const fixture::ModelDirectory dir, perfect_dir;
  const fixture::ModelRun r = run_calls(dir, true);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fixture::report_figure(r.out, " trace 0 lpar 0 completed arch"), 404) << r.out;
  const fixture::ModelRun perfect = run_calls(perfect_dir, false);
  ASSERT_EQ(perfect.status, 0) << perfect.err;
  ASSERT_TRUE(cycles_of(r.out) && cycles_of(perfect.out)) << r.out << perfect.out;
  EXPECT_GT(*cycles_of(r.out), *cycles_of(perfect.out));
}

TEST(CountCacheRun, TwoRunsAreByteForByteTheSame) {
  const fixture::ModelDirectory first_dir, second_dir;
  const fixture::ModelRun first = run_calls(first_dir, true);
  const fixture::ModelRun second = run_calls(second_dir, true);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(second.err, first.err);
}

}  // namespace
