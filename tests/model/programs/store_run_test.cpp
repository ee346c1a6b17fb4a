// The one-thread program on the one-store traces of testdata/model: a store
// arrives as its address iop first, so the run stops at the first unbuilt
// method of the store's address path (the dispatch checks of the address iop
// come before the store address pipe); its data iop never reaches the store
// data pipe before it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

struct OneStore {
  const char* trace;
  const char* first_unbuilt;  // the first method of the address path that is not built
};

class OneStoreRun : public testing::TestWithParam<OneStore> {};

TEST_P(OneStoreRun, StopsOnTheStoresAddressPath) {
  const fixture::ModelDirectory dir;
  const fixture::ModelRun r =
      fixture::run_model(fixture::program("corvane.scroll.java"),
                         {{fixture::testdata(std::string("model/") + GetParam().trace + ".zt")}, "model1.parms", {"1", "test"}},
                         dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr(std::string("ERROR: model method ") + GetParam().first_unbuilt + " is not built yet\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("fx_unit::upper_store_inst")));
}

// The plain store's address iop meets dispatch's store-hit-load check first,
// the update form's address iop the store pipe's stage.
INSTANTIATE_TEST_SUITE_P(Traces, OneStoreRun,
                         testing::Values(OneStore{"one_stw", "fx_unit::check_shl_hit_inst"},
                                         OneStore{"one_stwu", "fx_unit::lsu_stagen_inst"}),
                         [](const testing::TestParamInfo<OneStore>& info) { return std::string(info.param.trace); });

}  // namespace
