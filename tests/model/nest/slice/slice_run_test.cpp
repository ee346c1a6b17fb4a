// A run with a warm-up count reaches the slice model's statistics reset,
// the one method of the slice model that a run starts, and goes on to its
// normal end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

TEST(SliceRun, TheWarmUpResetReachesTheSliceModelAndTheRunEnds) {
  const fixture::ModelRun r = fixture::run_model(
      fixture::program("corvane.scroll.java"),
      {{fixture::testdata("model/int_branch.zt")}, "model1.ideal.parms", {"3000", "test", "1000000", "1000"}});
  EXPECT_THAT(r.out, HasSubstr("ZERO STATS at "));
  EXPECT_THAT(r.err, Not(HasSubstr("is not built yet")));
  EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
}

}  // namespace
