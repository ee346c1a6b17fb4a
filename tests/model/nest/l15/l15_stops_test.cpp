// Paths of the L1.5 that reach methods whose units are not built yet stop the
// run naming them (no stand-ins in this program).
#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

class L15Stops : public DriverStepTest {};

TEST_F(L15Stops, TheDirectoryStageOfAFarPrefetchAsksThePrefetchCompare) {
  Request_tag& r = g->car34[0];
  r = request(5, 10, 0x1000);
  r.L3_far = 1;
  r.state = 2;
  EXPECT_EXIT(run_at(10, {m::L1_5_car34_gpsctrlx}), testing::ExitedWithCode(1),
              not_built("gps::prefetch_addr_compare_gpsctrlx"));
}

TEST_F(L15Stops, TheDirectoryStageOfAFetchAsksTheSquashCheck) {
  Request_tag& r = g->car34[0];
  r = request(1, 10, 0x1000);
  r.state = 1;
  EXPECT_EXIT(run_at(10, {m::L1_5_car34_gpsctrlx}), testing::ExitedWithCode(1),
              not_built("gps::check_ifu_squash_gpsctrlx"));
}

}  // namespace
}  // namespace nest_test
