// Whole runs of the one-thread program that reach the L2 directory's
// whole-directory methods: the statistics reset of a run with a warm-up count
// clears the L2 prefetch marks, and a flush of the hierarchy invalidates the
// L2 before it moves on to the L1.5.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

fixture::ModelRun run(const fixture::ModelDirectory& dir, const std::string& parms) {
  return fixture::run_model(fixture::program("corvane.scroll.java"),
                            {{fixture::testdata("model/int_branch.zt")}, parms, {"4999", "test", "100000", "1000"}},
                            dir);
}

TEST(L2Run, TheWarmUpResetClearsThePrefetchMarksAndGoesOn) {
  const fixture::ModelDirectory dir;
  const fixture::ModelRun r = run(dir, "model1.parms");
  EXPECT_THAT(r.err, Not(HasSubstr("gps::clear_L2_prefetches_ctrl")));
  EXPECT_THAT(r.err, Not(HasSubstr("is not built yet")));
  EXPECT_EQ(r.status, 0);
}

TEST(L2Run, AFlushOfTheHierarchyInvalidatesTheL2First) {
  const fixture::ModelDirectory dir;
  std::string text = fixture::slurp(dir.path("model1.parms"));
  const std::string never = "assign_num flush_all_t 0";
  const std::size_t at = text.find(never);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, never.size(), "assign_num flush_all_t 100");
  std::ofstream(dir.path("flush.parms"), std::ios::binary) << text;
  const fixture::ModelRun r = run(dir, "flush.parms");
  EXPECT_THAT(r.err, Not(HasSubstr("gps::invalidate_all_L2_gpsctrlx")));
  EXPECT_THAT(r.err, HasSubstr("ERROR: model method gps::transfer_L1_5_to_L2_gpsctrlx is not built yet"));
}

}  // namespace
