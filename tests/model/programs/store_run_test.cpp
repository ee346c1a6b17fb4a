// The one-thread program on the one-store traces of testdata/model: a store
// arrives as its address iop, then its data iop (and, for the update form, the
// base update), and runs through the store pipe to its completion.
#include <gtest/gtest.h>

#include <string>

#include "tests/fixture/model_run.hpp"

namespace {

struct OneStore {
  const char* trace;
  const char* operations;  // internal operations of the store
};

class OneStoreRun : public testing::TestWithParam<OneStore> {};

TEST_P(OneStoreRun, RunsToItsEnd) {
  const fixture::ModelDirectory dir;
  const fixture::ModelRun r =
      fixture::run_model(fixture::program("corvane.scroll.java"),
                         {{fixture::testdata(std::string("model/") + GetParam().trace + ".zt")}, "model1.ideal.parms", {"1", "test"}},
                         dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(std::string(" trace 0 lpar 0 completed arch 1 int ") + GetParam().operations + " "),
            std::string::npos)
      << r.out;
}

INSTANTIATE_TEST_SUITE_P(Traces, OneStoreRun, testing::Values(OneStore{"one_stw", "2"}, OneStore{"one_stwu", "3"}),
                         [](const testing::TestParamInfo<OneStore>& info) { return std::string(info.param.trace); });

}  // namespace
