// The one-thread program on a few integer operations and one floating-point
// add: the add passes the FP/VSX wait loop and its issue test and stops at
// the floating-point pipe, the first method of its path that is not built.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

TEST(FpRun, TheFloatingPointAddGetsPastItsWaitLoopToTheFloatingPointPipe) {
  const fixture::ModelDirectory dir;
  const fixture::ModelRun r =
      fixture::run_model(fixture::program("corvane.scroll.java"),
                         {{fixture::testdata("model/int_fadd.zt")}, "model1.parms", {"1", "test"}}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("ERROR: model method fp_unit::upper_inst is not built yet\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("mapper::await_fp_issue_inst")));
}

}  // namespace
