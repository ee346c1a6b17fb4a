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
  const char* stop;  // the line naming the first unbuilt step of the address path
};

class OneStoreRun : public testing::TestWithParam<OneStore> {};

TEST_P(OneStoreRun, StopsOnTheStoresAddressPath) {
  const fixture::ModelDirectory dir;
  const fixture::ModelRun r =
      fixture::run_model(fixture::program("corvane.scroll.java"),
                         {{fixture::testdata(std::string("model/") + GetParam().trace + ".zt")}, "model1.parms", {"1", "test"}},
                         dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr(std::string(GetParam().stop) + "\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("fx_unit::upper_store_inst")));
}

// The plain store's address iop meets dispatch's store-hit-load check first;
// the update form's goes through the store address pipe up to translation.
INSTANTIATE_TEST_SUITE_P(
    Traces, OneStoreRun,
    testing::Values(OneStore{"one_stw", "ERROR: model method fx_unit::check_shl_hit_inst is not built yet"},
                    OneStore{"one_stwu", "ERROR: model method L1Dcache::store_data_to_L1_new_inst is not built yet"}),
    [](const testing::TestParamInfo<OneStore>& info) { return std::string(info.param.trace); });

}  // namespace
