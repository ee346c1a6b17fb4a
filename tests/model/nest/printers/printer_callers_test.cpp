// The printers on the paths of their callers, with no stand-ins: the castout
// stage that finds its RC machine busy lists the machines and goes on, and an
// L3 directory that cannot find the L2 machine of a request lists the L2
// machines and then ends the run.
#include <algorithm>
#include <string>

#include "tests/model/nest/driver_steps.hpp"
#include "tests/model/nest/l3/l3_fixture.hpp"

namespace nest_test {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr int kRcMachines = model::l15::kRcMachines;
constexpr int kL2Machines = CORVANE_THREADS == 4 ? 40 : 80;

class BusyMachine : public DriverStepTest {};

TEST_F(BusyMachine, TheCastoutStageListsTheMachinesAndGoesOn) {
  Request_tag& r = g->car56[0];
  r = request(3, 40, 0x1060);
  r.get_rc = 3;
  g->rc_L1_5[3].cmd = 6;
  g->rc_L1_5[3].request_id = 33;
  CaptureStderr();
  run_at(10, {m::L1_5_car56_gpsctrlx});
  const std::string text = GetCapturedStderr();
  EXPECT_EQ(text.rfind(" car56 id 40 cant get rc 3 t 10.000000 \n L1.5 rc used 0 list t 10.000000 \n", 0), 0u) << text;
  EXPECT_NE(text.find("\n num 3 cmd 6 state 0 request_id       33 "), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 1 + kRcMachines + 2) << text;
  CaptureStderr();
  run_at(12, {m::L1_5_car56_gpsctrlx});  // the run goes on, the request still waits for its machine
  EXPECT_EQ(GetCapturedStderr().rfind(" car56 id 40 cant get rc 3 t 12.000000 \n L1.5 rc used 0 list", 0), 0u);
  EXPECT_EQ(g->car56[0].cmd, 3);
  EXPECT_EQ(g->rc_L1_5[3].request_id, 33);
}

class MachineNotFound : public L3Test {};

TEST_F(MachineNotFound, TheL3DirectoryListsTheL2MachinesThenEndsTheRun) {
  constexpr std::int64_t kAddr = 0x4080;
  read(1, 6, kAddr, 21);
  line(kAddr, 5, 1);
  g->L2_slice[0].rc[kL2Machines - 1].request_id = 22;
  EXPECT_EXIT(on_slice(100, m::test_read_from_L3_gpsctrlx, 1), testing::ExitedWithCode(1),
              "^ for modified 1couldnt find rc id 21 t 100.000000 \n rc list t 100.000000 \n rcs \n num 0 cmd 0 .*"
              "\n num " +
                  std::to_string(kL2Machines - 1) +
                  " cmd 0 state 0 loc 0 request_id       22 cast_out 0 addr        0        0 ready 0 count 0 iid 0 \n"
                  "FATAL INTERNAL ERROR: zel based time 100.000000.\n");
}

}  // namespace
}  // namespace nest_test
