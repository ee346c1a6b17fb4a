// Paths of the L1.5 that reach methods whose units are not built yet stop the
// run naming them (no stand-ins in this program).
#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

class L15Stops : public DriverStepTest {};

TEST_F(L15Stops, AHeldStageThreeEntryBlocksCoreDispatch) {
  g->stage2_L1_5[0] = request(14, 10, 0x1000);
  g->stage1_L1_5[3] = request(14, 10, 0x1000);
  g->L1_5_cache_t[0][0].ready_time = 20;
  EXPECT_EXIT(run_at(10, {m::L1_5_select_stage3_gpsctrlx}), testing::ExitedWithCode(1),
              not_built("gps::check_block_ciu_gpsctrlx"));
}

TEST_F(L15Stops, ASteppedReloadReleasesAnOperationOfItsMachine) {
  g->L1_5_cache_t[1][1].ready_time = 20;
  g->L1_5_cache_t[1][1].seq3 = request(9, 10, 0x1080);
  g->L1_5_cache_t[1][1].seq3.op_count = 2;
  EXPECT_EXIT(run_at(10, {m::L1_5_sequencer_gpsctrlx}), testing::ExitedWithCode(1),
              not_built("gps::decrement_rc_op_count_gpsctrlx"));
}

}  // namespace
}  // namespace nest_test
