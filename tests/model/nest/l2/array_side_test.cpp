// A load hit started by the array scheduling with the methods behind the
// arrays built: its beats on bus 1, the line it takes from the L2 directory,
// the L1.5 machine's line state and its machine's release (queued as a
// directory write, or, with four threads, eight cycles later). The hash is a
// plain index here.
#include <cstdint>

#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

constexpr bool kFour = CORVANE_THREADS == 4;
constexpr std::int64_t kId = 900;
constexpr std::int64_t kAddr = 0x3040;  // class 0x60, bank 0, critical sector 2
constexpr int kMachine = 4;

const bool replaced = stand_in_for<m::hash_L2_cg_gpsctrlx>();

class ArraySide : public NestTest {};

TEST_F(ArraySide, ALoadHitReturnsItsLineOverBus1AndReleasesItsMachine) {
  stand_in(m::hash_L2_cg_gpsctrlx).effect = [this](model::gpsctrlx&) { g->a_cg = (g->lo_a >> 7) & 0x1fff; };
  g->L2_refresh_t = 1000000;
  for (auto& bank : g->L2_cac_bank) bank.refresh = 0;
  g->L2_cache_flow_read_t = g->L2_cache_flow_write_t = -100;
  model::Request_tag& head = g->L2_cac_queue[3].request[0];
  g->L2_cac_queue[3].request_num = 1;
  head.cmd = 6;
  head.request_id = kId;
  head.addr = kAddr;
  head.cac_bank = 0;
  head.ready_time = 200;
  model::Request_tag& machine = g->L2_slice[0].rc[kMachine];
  machine.cmd = 6;
  machine.request_id = kId;
  machine.addr = kAddr;
  machine.replace = 1;
  machine.ciu_queue = 9;
  g->rc_L1_5[2].request_id = kId;
  model::L2_dir_tag& line = g->L2_dir[0x60][1];
  line.valid = 1;
  line.line_state = 3;

  call_at(200, m::dispatch_L2_cac_gpsctrlx);
  const model::Reload_bus_tag& bus = g->reload_bus[1];
  const std::int64_t beats = kFour ? 4 : 2, gap = kFour ? 2 : 4;
  for (std::int64_t beat = 0; beat < beats; ++beat) {
    SCOPED_TRACE(beat);
    const std::int64_t b = 202 + gap * beat;  // the pattern's first beat is entry 1
    EXPECT_EQ(bus.coming[b % 50].xtime, b);
    EXPECT_EQ(bus.valid[(b + 4) % 50].xtime, b + 4);
    EXPECT_EQ(bus.valid[(b + 4) % 50].request_id, kId);
  }
  EXPECT_EQ(bus.valid[206 % 50].demand, kFour ? 0 : 1);  // with four threads sector 2 is the third beat
  EXPECT_EQ(line.valid, 0);
  EXPECT_EQ(line.line_state, 10);
  EXPECT_EQ(g->rc_L1_5[2].line_state, 3);
  if (kFour) {
    EXPECT_EQ(g->L2_dir_queue[8].request_num, 0);
    reach(208);
    EXPECT_EQ(machine.cmd, 6);
    run_cycles(1);
    EXPECT_EQ(machine.cmd, 0);
  } else {
    ASSERT_EQ(g->L2_dir_queue[8].request_num, 1);
    EXPECT_EQ(g->L2_dir_queue[8].request[0].request_id, kId);
    EXPECT_EQ(g->L2_dir_queue[8].request[0].ready_time, 204);
    EXPECT_EQ(machine.state, 5);
    EXPECT_EQ(machine.cmd, 6);  // until its directory write has passed
  }
}

}  // namespace
}  // namespace nest_test
