// Until the nest's request cancellation is built, an instruction request
// stops the run at its squash, the intake's first step.
#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

class FetchIntake : public NestTest {};

TEST_F(FetchIntake, StopsAtTheSquashOfTheSameFetch) {
  EXPECT_EXIT(call_at(5, m::copy_clear_core_io_gpsctrlx, [&](model::gpsctrlx&) { k->ifu_req.cmd = 1; }),
              ::testing::ExitedWithCode(1), "ERROR: model method gps::squash_gps_req_cosk_gpsctrlx is not built yet");
}

}  // namespace
}  // namespace nest_test
