// The one-thread program on the integer-and-branch trace with a finite L1I:
// its misses get past the coverage check and the requests to the nest (demand
// and prefetch), so a stop on a method not built yet names none of the
// instruction-miss side's requests and checks.
#include <gtest/gtest.h>

#include "tests/fixture/model_run.hpp"

namespace {

constexpr const char* kRequestSide[] = {
    "mapper::check_ifu_cg_hold_ref", "ifetch_unit::check_ifu_cg_ref", "ifetch_unit::make_gps_request_ref ",
    "ifetch_unit::L1I_prefetch_ruvan_ref", "ifetch_unit::make_gps_request_prefetch_ref",
};

TEST(FiniteRun, TheMissesOfAFiniteL1iGetPastTheirRequests) {
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "finite.parms", "begin_type Ifetch_unit ifetch_unit\n  set_num inf_IL1 0\nend_type\n");
  const fixture::ModelRun r = fixture::run_model(
      fixture::program("corvane.scroll.java"),
      {{fixture::testdata("model/int_branch.zt")}, "finite.parms", {"4999", "test"}}, dir);
  for (const char* method : kRequestSide) EXPECT_EQ(r.err.find(method), std::string::npos) << r.err;
  if (r.status != 0) EXPECT_NE(r.err.find("ERROR: model method "), std::string::npos) << r.err;
}

}  // namespace
