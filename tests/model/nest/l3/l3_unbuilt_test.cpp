// The L3 on the shipped nest with no stand-ins: the agents of the set-up run
// idle, and the first step into a method that is not built yet stops the run
// with its name.
#include <cstdint>

#include "tests/model/nest/l3/l3_fixture.hpp"

namespace nest_test {
namespace {

class L3Unbuilt : public L3Test {
 protected:
  void start_l3_agents(std::int64_t cycle) {
    start_at(cycle, m::manage_L3_dir_gpsctrlx, [](model::gpsctrlx& d) { d.slice_ctrl = 0; });
    start_at(cycle, m::manage_L3_dir_gpsctrlx, [](model::gpsctrlx& d) { d.slice_ctrl = 1; });
    banks = start_at(cycle, m::manage_L3_banks_gpsctrlx, [](model::gpsctrlx& d) { d.slice_ctrl = 0; });
  }
  model::gpsctrlx* banks = nullptr;
};

TEST_F(L3Unbuilt, TheIdleAgentsRunWithoutStopAndTheBankAgentAlternatesItsFirstSliceOnEvenCycles) {
  start_l3_agents(3);
  reach(5);
  EXPECT_EQ(banks->slice_ctrl, 1);  // its first step, at 4
  reach(6);
  EXPECT_EQ(banks->slice_ctrl, 1);
  reach(7);
  EXPECT_EQ(banks->slice_ctrl, 0);
  reach(2003);
  EXPECT_EQ(banks->slice_ctrl, 0);
  for (int n = 0; n < 2; ++n)
    for (const model::Xtime_tag& used : slice(n).dir_used) EXPECT_EQ(used.xtime, 0);
}

TEST_F(L3Unbuilt, TheFirstStepIntoAnUnbuiltMethodStopsTheRunWithItsName) {
  start_l3_agents(3);
  reach(10);
  append(slice(0).castout_B3, slice(0).castout_B3_num, 9, 0x1000, 1);
  EXPECT_EXIT(reach(12), testing::ExitedWithCode(1), "model method gps::send_castout_to_mem_gpsctrlx is not built yet");
  slice(0).castout_B3_num = 0;
  append(slice(1).read_B3, slice(1).read_B3_num, 6, 0x1000, 2);
  EXPECT_EXIT(reach(12), testing::ExitedWithCode(1), "model method gps::send_beats_to_L2_gpsctrlx is not built yet");
  slice(1).read_B3_num = 0;
  read(0, 6, 0x1000, 3);
  machine(0, 3, 6, 0);
  EXPECT_EXIT(reach(12), testing::ExitedWithCode(1),
              "model method gps::seltra_L3_miss_ack_to_L1_5_send_gpsctrlx is not built yet");
}

}  // namespace
}  // namespace nest_test
