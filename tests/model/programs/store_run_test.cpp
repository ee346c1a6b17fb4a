// The one-thread program on the one-store traces of testdata/model: a store's
// address iop goes to the store address pipe, which is the first unit it
// meets that is not built; its data iop never reaches the store data pipe
// before it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

class OneStoreRun : public testing::TestWithParam<const char*> {};

TEST_P(OneStoreRun, StopsInTheStoreAddressPipe) {
  const fixture::ModelDirectory dir;
  const fixture::ModelRun r =
      fixture::run_model(fixture::program("corvane.scroll.java"),
                         {{fixture::testdata(std::string("model/") + GetParam() + ".zt")}, "model1.parms", {"1", "test"}},
                         dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("ERROR: model method fx_unit::lsu_stagen_inst is not built yet\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("fx_unit::upper_store_inst")));
}

INSTANTIATE_TEST_SUITE_P(Traces, OneStoreRun, testing::Values("one_stw", "one_stwu"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
