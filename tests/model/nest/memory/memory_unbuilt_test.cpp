// The memory controller on the shipped nest with no stand-ins: the L4
// prefetch fills the L4 ahead of a stream, a queued prefetch is dropped, a
// write gives its machines back, and a read returns its beats towards the
// L1.5.
#include <cstdint>

#include "tests/model/nest/memory/memory_fixture.hpp"

namespace nest_test {
namespace {

class MemoryUnbuilt : public MemoryTest {};

TEST_F(MemoryUnbuilt, TheL4PrefetchFillsTheL4AheadOfAStreamAndAQueuedPrefetchIsDropped) {
  g->use_L4_cache = g->use_L4_prefetch = 1;
  g->L4_prefetch_cycles = 4;
  model::L4_prq_tag& stream = g->L4_prq[2];
  stream.addrx = 0x00a41000;
  stream.Haddrx = 3;
  stream.curr_ahead = 6;
  stream.pref_ahead = 70;
  stream.tstamp = 1;
  const std::int64_t ahead = stream.addrx + 6 * 128;
  start_controller(0);
  reach(80);
  EXPECT_EQ(g->L4_dir[(ahead >> 7) & 0xffff][7].tstamp, 0);
  reach(81);  // the scheduler spawned at cycle 0, after the L4's latency
  const model::L4_dir_tag& way = g->L4_dir[(ahead >> 7) & 0xffff][7];
  EXPECT_EQ(way.addrx, ahead | 0x1f);
  EXPECT_EQ(way.Haddrx, 3);
  EXPECT_EQ(way.tstamp, 80);
  EXPECT_EQ(stream.curr_ahead, 8);
  reach(89);
  EXPECT_EQ(stream.curr_ahead, 10);  // the next one, spawned 8 cycles later
  g->use_L4_cache = g->use_L4_prefetch = 0;
  reach(1000);
  transit_read(6, 2, 1000);  // turned into a prefetch below
  for (int i = 0; i < 17; ++i) queued_read(6, 100 + i, 1);
  g->mem_read_bus[0].iid_busy = 99;
  g->mem_req_buf[0].in_transit[0].sub_cmd = 1;
  g->mem_req_buf[0].in_transit[0].cmd = 5;
  g->L2_slice[0].rc[3].request_id = 2;
  g->L2_slice[0].rc[3].cmd = 5;
  reach(1001);  // the drop of the prefetch releases its L2 machine, which is built
  EXPECT_EQ(g->L2_slice[0].rc[3].cmd, 0);
}

TEST_F(MemoryUnbuilt, AWriteGivesBackItsCastoutMachineThenTheBusAndTheL3sVictimMachine) {
  model::L2_slice_tag& l2 = g->L2_slice[0];
  l2.castout_L2_num = 1;
  l2.rc[2].state = 11;  // waits for a castout machine
  g->L3_slice[1].co3_machines = 1;
  start_controller(0);
  reach(1000);
  transit_write(1, 1000);  // slice 1
  reach(1001);
  EXPECT_EQ(l2.castout_L2_num, 0);
  EXPECT_EQ(l2.rc[2].state, 0);
  EXPECT_EQ(g->mem_write_bus[0].iid_busy, 1);
  reach(1014);
  EXPECT_EQ(g->mem_write_bus[0].iid_busy, 1);
  reach(1015);
  EXPECT_EQ(g->mem_write_bus[0].iid_busy, 0);  // 14 cycles in the first 67 of every 100
  EXPECT_EQ(g->L3_slice[1].co3_machines, 0);
  EXPECT_EQ(out->RUVAN_GPS_MISC[2].count, 1);
}

TEST_F(MemoryUnbuilt, AReadFromMemoryReturnsItsBeatsTowardsTheL1_5) {
  model::Request_tag& rc = g->L2_slice[0].rc[3];
  rc.cmd = 6;
  rc.request_id = 2;
  rc.addr = 0x2000 + 2 * 128;
  rc.Haddr = 3;
  rc.L1_5_rc_id = 1;
  g->rc_L1_5[1].cmd = 6;
  g->rc_L1_5[1].request_id = 2;
  start_controller(0);
  reach(1000);
  transit_read(6, 2, 1000);
  reach(1400);
  EXPECT_EQ(k->FB_L1_5_valid, 1);
  EXPECT_EQ(k->FB_L1_5_rc_id, 1);
  EXPECT_EQ(k->FB_L1_5_source, 7);
  EXPECT_EQ(g->mem_read_bus[0].iid_busy, 0);
  EXPECT_EQ(rc.cmd, 0);  // released once every sector went to the L1.5
}

}  // namespace
}  // namespace nest_test
