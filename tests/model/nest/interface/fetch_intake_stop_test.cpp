// Until the nest's request cancellation is built, an instruction request
// stops the run at its squash, the intake's first step.
#include "tests/model/nest/interface/interface_fixture.hpp"

namespace nest_if_test {
namespace {

const bool replaced = script_the_driver();

class FetchIntake : public NestTest {};

TEST_F(FetchIntake, StopsAtTheSquashOfTheSameFetch) {
  start_driver();
  EXPECT_EXIT(stop_at(5, {m::gps::copy_clear_core_io_gpsctrlx}, [&] { io->ifu_req.cmd = 1; }),
              ::testing::ExitedWithCode(1), not_built("gps::squash_gps_req_cosk_gpsctrlx"));
}

}  // namespace
}  // namespace nest_if_test
