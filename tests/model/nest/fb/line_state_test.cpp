// The hand-over of a line's state from the serving L2 machine to the L1.5
// machine of its request two cycles after the start, and its twin that hands
// over only a signal time; both stop the run when the machine is gone.
#include <cstdint>
#include <iterator>

#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

class LineState : public NestTest {
 protected:
  model::Request_tag& machine(int x, std::int64_t id) {
    model::Request_tag& rc = g->rc_L1_5[x];
    rc.request_id = id;
    rc.l_flags = 1;
    rc.re_use = 1;
    rc.line_state = 4;
    rc.signal_t = 77;
    return rc;
  }
  void pass(model::MethodId id, std::int64_t t, std::int64_t o, std::int64_t r, std::int64_t s) {
    start_at(t, id, [=](model::gpsctrlx& d) {
      d.o = o;
      d.j = 6;
      d.k = 3;
      d.r = r;
      d.s = s;
    });
  }
};

TEST_F(LineState, TheMachineOfTheRequestTakesTheFlagsReUseAndTheNonZeroStateAndTime) {
  struct Case {
    std::int64_t r, s, line_state, signal_t;
  } cases[] = {{0, 0, 4, 77}, {2, 0, 2, 77}, {0, 500, 4, 500}};
  std::int64_t t = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    machine(2, 40);  // a machine of the same id further on stays as it was
    model::Request_tag& other = machine(static_cast<int>(std::size(g->rc_L1_5)) - 1, 40);
    model::Request_tag& rc = machine(1, 40);
    pass(m::L2_pass_line_state_to_L1_5_gpsctrlx, t, 40, c.r, c.s);
    reach(t + 2);
    EXPECT_EQ(rc.l_flags, 1);
    reach(t + 3);
    EXPECT_EQ(rc.l_flags, 6);
    EXPECT_EQ(rc.re_use, 3);
    EXPECT_EQ(rc.line_state, c.line_state);
    EXPECT_EQ(rc.signal_t, c.signal_t);
    EXPECT_EQ(other.l_flags, 1);
    t += 10;
  }
}

TEST_F(LineState, TheSyncTwinHandsOverOnlyTheSignalTime) {
  model::Request_tag& rc = machine(3, 41);
  pass(m::L2_pass_sync_state_to_L1_5_gpsctrlx, 100, 41, 2, 0);
  reach(110);
  EXPECT_EQ(rc.signal_t, 77);
  EXPECT_EQ(rc.l_flags, 1);
  EXPECT_EQ(rc.line_state, 4);
  pass(m::L2_pass_sync_state_to_L1_5_gpsctrlx, 110, 41, 2, 600);
  reach(120);
  EXPECT_EQ(rc.signal_t, 600);
  EXPECT_EQ(rc.re_use, 1);
}

TEST_F(LineState, AMissingMachineStopsTheRunWithTheListOfMachines) {
  machine(3, 41);
  EXPECT_EXIT((pass(m::L2_pass_line_state_to_L1_5_gpsctrlx, 100, 42, 0, 0), reach(110)), testing::ExitedWithCode(1),
              "1zz pass couldnt find rc id 42 t 102");
  EXPECT_EXIT((pass(m::L2_pass_sync_state_to_L1_5_gpsctrlx, 100, 42, 0, 0), reach(110)), testing::ExitedWithCode(1),
              "1z pass couldnt find rc id 42 t 102");
}

}  // namespace
}  // namespace nest_test
