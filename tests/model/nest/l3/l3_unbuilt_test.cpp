// The L3 on the shipped nest with no stand-ins: the agents of the set-up run
// idle, a modified victim's write goes towards memory (through the L4 when
// it is on), a hit's beats go towards the L1.5 and a miss tells it.
#include <cstdint>

#include "model/nest/memory/memory_words.hpp"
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

TEST_F(L3Unbuilt, AModifiedVictimIsWrittenTowardsMemoryAndWithTheL4OnItEntersTheL4First) {
  start_l3_agents(3);
  reach(10);
  append(slice(0).castout_B3, slice(0).castout_B3_num, 9, 0x1000, 1);
  g->use_L4_cache = 1;
  reach(12);
  const model::Request2_tag& write = g->mem_req_write_buf[0].request[0];
  EXPECT_EQ(write.cmd, model::nest::kL3VictimWrite);  // no L2 castout machine to give back, L4 way or not
  EXPECT_EQ(write.addr, 0x1000 | 15);  // the L4's word of the line: every sector valid
  EXPECT_EQ(write.ready_time, 10 + 122);
  const model::L4_dir_tag& way = g->L4_dir[0x1000 >> 7][7];
  EXPECT_EQ(way.addrx, 0x1000 | 15);
  EXPECT_EQ(way.Haddrx, 3);  // the castout entry's high word
  EXPECT_EQ(way.tstamp, 10);
  g->use_L4_cache = 0;  // without the L4 the write takes the line's address
  append(slice(0).castout_B3, slice(0).castout_B3_num, 9, 0x2080, 2);
  reach(40);
  EXPECT_EQ(g->mem_req_write_buf[0].request[1].cmd, model::nest::kL3VictimWrite);
  EXPECT_EQ(g->mem_req_write_buf[0].request[1].addr, 0x2080);
  EXPECT_EQ(g->L4_dir[0x2080 >> 7][7].tstamp, 0);
  EXPECT_EQ(g->mem_req_write_buf[0].total, 2);
}

TEST_F(L3Unbuilt, AnL3HitSendsItsBeatsTowardsTheL1_5AndAnL3MissTellsTheL1_5) {
  start_l3_agents(3);
  reach(10);
  model::Request_tag& hit = machine(1, 2, 6);
  hit.L1_5_rc_id = 4;
  append(slice(1).read_B3, slice(1).read_B3_num, 6, 0x1000, 2);
  g->L3_dir_fetch[klass(0x1000)].bbusy = 1;  // as the directory leaves a hit
  reach(60);
  EXPECT_EQ(k->FB_L1_5_valid, 1);
  EXPECT_EQ(k->FB_L1_5_rc_id, 4);
  EXPECT_EQ(g->one_L3_bus_to_L2, 0);
  EXPECT_EQ(hit.cmd, 0);  // released once every sector went to the L1.5
  read(0, 6, 0x1000, 3);
  machine(0, 3, 6, 0).L1_5_rc_id = 5;
  reach(80);
  EXPECT_EQ(k->L2_L1_5M_valid, 1);  // the miss waits for the L1.5's fetch request
  EXPECT_EQ(k->L2_L1_5M_rc_id, 5);
}

}  // namespace
}  // namespace nest_test
