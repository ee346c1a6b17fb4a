// Castouts towards the L3: an L2 victim's entry in the castout queue of its
// L3 half and its counts, the overflow stop at the build's queue size, the
// data over the one L2-to-L3 bus, the way to memory with the L3 switched
// off, and the other-core castout and read rings. The memory castout is a
// stand-in that records the words it is handed.
#include <cstdint>
#include <vector>

#include "model/nest/l3/l3_words.hpp"
#include "model/nest/memory/memory_words.hpp"
#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

constexpr bool kFour = CORVANE_THREADS == 4;
constexpr std::int64_t kQueue = kFour ? 32 : 40;

const bool replaced = stand_ins_for<m::send_castout_to_mem_gpsctrlx>();

class CastoutToL3 : public NestTest {
 protected:
  // L2 machine 7 of request 55 casts out way 3 of class 100, holding a
  // line of slice `slice`.
  model::L2_dir_tag& victim(std::int64_t slice, std::int64_t modified) {
    model::Request_tag& op = g->L2_cac_test[0];
    op.slice = slice;
    op.get_rc = 7;
    model::Request_tag& rc = g->L2_slice[0].rc[7];
    rc.cmd = 6;
    rc.request_id = 55;
    rc.addr = 0x9880;
    rc.replace = 3;
    rc.hashed_cg = 100;
    rc.cast_out = 1;
    model::L2_dir_tag& v = g->L2_dir[100][3];
    v.valid = 1;
    v.addrx = 0x45600;
    v.Haddrx = 2;
    v.xaddr = 9;
    v.modified = modified;
    v.l_flags = 6;
    v.re_use = 2;
    v.line_state = 5;
    return v;
  }
  std::int64_t cast_out(std::int64_t t) { return call_at(t, m::send_castout_to_L3_gpsctrlx); }
  model::L3_slice_tag& half(int n) { return g->L3_slice[n]; }
  // The castout's context words that the memory castout saw, but the ones
  // it is handed, are 0.
  // The memory castout gets the line's words and the command of a write
  // whose castout machine the write intake gives back.
  static bool only_handed_words(const model::gpsctrlx& d) {
    return d.b == 0 && d.c == model::nest::kCastoutWrite && d.d == 0 && d.n == 0 && d.o == 0 && d.x == 0 && d.zz == 0;
  }
  model::Request_tag& other_core(std::int64_t ready_time, std::int64_t slice) {
    model::OC_cast_tag& oc = g->OC_cast[0];
    model::Request_tag& e = oc.request[oc.bottom];
    e = {};
    e.cmd = 8;
    e.addr = 0x7700;
    e.Haddr = 1;
    e.slice = slice;
    e.other_core = 1;
    e.ready_time = ready_time;
    return e;
  }
};

TEST_F(CastoutToL3, AVictimEntersItsHalfAsAFillingEntryAndIsCounted) {
  for (const std::int64_t modified : {0, 1}) {
    SCOPED_TRACE(modified);
    const std::int64_t t = 100 + 200 * modified;
    victim(1, modified);
    const std::int64_t clean = out->RUVAN_GPS_REJ[0][37].count, dirty = out->RUVAN_GPS_REJ[1][37].count;
    const std::int64_t power = out->POWER_GPS[30].count;
    const std::int64_t before = half(1).castout_L3_num;
    cast_out(t);
    EXPECT_EQ(half(1).castout_L3_num, before + 1);
    EXPECT_EQ(half(0).castout_L3_num, 0);
    const model::Request_tag& e = half(1).castout_L3[before];
    EXPECT_EQ(e.state, 13);
    EXPECT_EQ(e.ready_time, t + 74);
    EXPECT_EQ(e.request_id, 55);
    EXPECT_EQ(e.cmd, 6);
    EXPECT_EQ(e.addr, 0x45600);
    EXPECT_EQ(e.Haddr, 2);
    EXPECT_EQ(e.xaddr, 9);
    EXPECT_EQ(e.modified, modified);
    EXPECT_EQ(e.l_flags, 6);
    EXPECT_EQ(e.re_use, 2);
    EXPECT_EQ(e.line_state, 5);
    EXPECT_EQ(out->POWER_GPS[30].count, power + 1);
    EXPECT_EQ(out->RUVAN_GPS_REJ[0][37].count, clean + (modified == 0 ? 1 : 0));
    EXPECT_EQ(out->RUVAN_GPS_REJ[1][37].count, dirty + modified);
    EXPECT_EQ(g->L2_slice[0].castout_L2_num, 1 + modified);
    EXPECT_EQ(g->L2_slice[0].rc[7].state, 3);
    EXPECT_EQ(g->L2_slice[0].rc[7].cast_out, 0);
    EXPECT_EQ(g->a_cg, 100);
    reach(t + 46);
    EXPECT_EQ(e.state, 13);
    reach(t + 47);
    EXPECT_EQ(e.state, 0);  // the data crossed the bus
    EXPECT_EQ(e.ready_time, t + 46);
    EXPECT_EQ(g->one_L2_bus_to_L3_t, 0);
  }
  EXPECT_EQ(stand_in(m::send_castout_to_mem_gpsctrlx).calls(), 0);
}

// Castout policy 3 casts out a victim way that holds no line too: its entry
// says so, for the L3 install, while one of a valid way carries the line.
TEST_F(CastoutToL3, AnEntryTellsWhetherTheWayItLeftHeldALine) {
  const struct {
    std::int64_t valid, line_state, cast_out;
  } cases[] = {{1, 5, 0}, {0, 10, model::nest::kNoLineCastout}, {0, 0, model::nest::kNoLineCastout}};
  std::int64_t t = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.valid);
    SCOPED_TRACE(c.line_state);
    model::L2_dir_tag& v = victim(0, 0);
    v.valid = c.valid;
    v.line_state = c.line_state;
    const std::int64_t before = half(0).castout_L3_num;
    cast_out(t += 100);
    ASSERT_EQ(half(0).castout_L3_num, before + 1);
    const model::Request_tag& e = half(0).castout_L3[before];
    EXPECT_EQ(e.cast_out, c.cast_out);
    EXPECT_EQ(e.addr, 0x45600);
    EXPECT_EQ(e.line_state, c.line_state);
    EXPECT_EQ(e.state, 13);
  }
}

TEST_F(CastoutToL3, TwoCastoutsOfOneCycleTakeTheBusOneAfterTheOther) {
  victim(0, 0);
  half(0).castout_L3[0] = {};
  half(0).castout_L3[0].request_id = 60;
  half(0).castout_L3[0].state = 13;
  half(0).castout_L3_num = 1;
  start_at(100, m::send_castout_data_to_L3_gpsctrlx, [](model::gpsctrlx& d) { d.a = 60; });
  cast_out(100);  // its data agent tests the bus in the same cycle, after the first
  reach(101);
  EXPECT_EQ(g->one_L2_bus_to_L3_t, 1);
  reach(116);
  EXPECT_EQ(g->one_L2_bus_to_L3_t, 1);
  reach(117);
  EXPECT_EQ(g->one_L2_bus_to_L3_t, 1);  // freed at 116 and taken in that cycle by the second, testing at 116
  reach(132);
  EXPECT_EQ(g->one_L2_bus_to_L3_t, 1);
  reach(133);
  EXPECT_EQ(g->one_L2_bus_to_L3_t, 0);
  reach(147);
  EXPECT_EQ(half(0).castout_L3[0].state, 0);
  EXPECT_EQ(half(0).castout_L3[1].state, 13);
  reach(162);
  EXPECT_EQ(half(0).castout_L3[1].state, 13);
  reach(163);
  EXPECT_EQ(half(0).castout_L3[1].state, 0);
  EXPECT_EQ(half(0).castout_L3[1].ready_time, 116 + 16 + 30);
}

TEST_F(CastoutToL3, AFullHalfStopsTheRunAtTheBuildsQueueSize) {
  victim(0, 0);
  half(0).castout_L3_num = kQueue - 1;
  cast_out(100);
  EXPECT_EQ(half(0).castout_L3_num, kQueue);
  EXPECT_EXIT(cast_out(102), testing::ExitedWithCode(1), " castout overflow t 102\\.000000 FATAL INTERNAL ERROR");
}

TEST_F(CastoutToL3, DataWithoutTheirFillingEntryStopTheRun) {
  half(1).castout_L3[2].request_id = 61;
  half(1).castout_L3[2].state = 0;  // already filled
  start_at(100, m::send_castout_data_to_L3_gpsctrlx, [](model::gpsctrlx& d) {
    d.a = 61;
    d.n = 3;
  });
  EXPECT_EXIT(reach(200), testing::ExitedWithCode(1),
              " castout data id 61 cant find request t 146\\.000000 FATAL INTERNAL ERROR");
}

TEST_F(CastoutToL3, WithTheL3SwitchedOffTheVictimGoesToMemoryAndTheHalfStaysEmpty) {
  out->no_L2_L3 = 1;
  for (const std::int64_t cmd : {4, 6}) {
    victim(1, 1);
    g->L2_slice[0].rc[7].cmd = cmd;
    const std::int64_t query = out->RUVAN_GPS_REJ[1][5].count, other = out->RUVAN_GPS_REJ[0][5].count;
    cast_out(100 + cmd);
    EXPECT_EQ(out->RUVAN_GPS_REJ[1][5].count, query + (cmd == 4 ? 1 : 0));
    EXPECT_EQ(out->RUVAN_GPS_REJ[0][5].count, other + (cmd == 4 ? 0 : 1));
  }
  EXPECT_EQ(half(1).castout_L3_num, 0);
  EXPECT_EQ(g->L2_slice[0].castout_L2_num, 2);
  reach(200);
  EXPECT_EQ(g->one_L2_bus_to_L3_t, 0);
  const StandIn& mem = stand_in(m::send_castout_to_mem_gpsctrlx);
  ASSERT_EQ(mem.calls(), 2);
  const model::gpsctrlx& d = mem.seen[0];
  EXPECT_EQ(d.a, 0x45600);
  EXPECT_EQ(d.g, 2);  // the high word, for the L4 castout lookup
  EXPECT_EQ(d.y, 1);  // modified
  EXPECT_EQ(d.core, 0);
  EXPECT_TRUE(only_handed_words(d));
  out->no_L2_L3 = 2;
  EXPECT_EXIT((stdout_to_stderr(), cast_out(300)), testing::ExitedWithCode(1), "code 15");
}

TEST_F(CastoutToL3, AnOtherCoreCastoutLeavesItsRingOnlyWhenReadyWithRoomAndAMachine) {
  model::OC_cast_tag& oc = g->OC_cast[0];
  auto send = [this](std::int64_t t) {
    call_at(t, m::send_OC_castout_request_to_L3_gpsctrlx, [](model::gpsctrlx& d) { d.i = 1; });
  };
  send(100);  // an empty ring
  other_core(110, 1);
  send(102);
  EXPECT_EQ(oc.bottom, 0);  // not ready
  EXPECT_EQ(out->RUVAN_GPS_REJ[0][32].count, 0);
  oc.co_machines = 16;
  send(110);
  EXPECT_EQ(out->RUVAN_GPS_REJ[1][32].count, 1);
  EXPECT_EQ(oc.bottom, 0);
  oc.co_machines = 15;
  half(1).castout_L3_num = 24;
  send(112);
  EXPECT_EQ(oc.bottom, 0);  // room kept for the L2's castouts
  half(1).castout_L3_num = 23;
  g->gps_scroll_id = 900;
  send(114);
  EXPECT_EQ(oc.bottom, 1);
  EXPECT_EQ(oc.request[0].cmd, 0);
  EXPECT_EQ(oc.request[0].state, 1);
  EXPECT_EQ(oc.request[0].request_id, 900);
  EXPECT_EQ(g->gps_scroll_id, 901);
  EXPECT_EQ(oc.co_machines, 16);
  EXPECT_EQ(out->RUVAN_GPS_REJ[0][31].count, 1);
  const model::Request_tag& e = half(1).castout_L3[23];
  EXPECT_EQ(half(1).castout_L3_num, 24);
  EXPECT_EQ(e.state, 13);
  EXPECT_EQ(e.request_id, 900);
  EXPECT_EQ(e.ready_time, 114 + 74);
  EXPECT_EQ(e.addr, 0x7700);
  EXPECT_EQ(e.other_core, 1);
  reach(161);
  EXPECT_EQ(e.state, 0);
  EXPECT_EQ(stand_in(m::send_castout_to_mem_gpsctrlx).calls(), 0);
}

TEST_F(CastoutToL3, WithTheL3SwitchedOffAnOtherCoreCastoutNeedsRoomInMemory) {
  out->no_L2_L3 = 1;
  model::OC_cast_tag& oc = g->OC_cast[0];
  oc.bottom = 31;
  other_core(0, 0);
  g->mem_req_write_buf[0].total = 2048 - 18;  // 18 castout machines' room left
  call_at(100, m::send_OC_castout_request_to_L3_gpsctrlx, [](model::gpsctrlx& d) { d.i = 1; });
  EXPECT_EQ(out->RUVAN_GPS_REJ[1][31].count, 1);
  EXPECT_EQ(oc.bottom, 31);
  g->mem_req_write_buf[0].total = 2048 - 19;
  call_at(102, m::send_OC_castout_request_to_L3_gpsctrlx, [](model::gpsctrlx& d) { d.i = 1; });
  EXPECT_EQ(oc.bottom, 0);  // the ring wraps
  EXPECT_EQ(half(0).castout_L3_num, 0);
  reach(104);
  const StandIn& mem = stand_in(m::send_castout_to_mem_gpsctrlx);
  ASSERT_EQ(mem.calls(), 1);
  EXPECT_EQ(mem.seen[0].a, 0x7700);
  EXPECT_EQ(mem.seen[0].g, 1);
  EXPECT_EQ(mem.seen[0].core, 1);  // its release lowers the other-core count
  EXPECT_TRUE(only_handed_words(mem.seen[0]));
}

TEST_F(CastoutToL3, AnOtherCoreReadEntersTheL3ReadQueueWhileItHasRoom) {
  model::OC_read_tag& oc = g->OC_read[0];
  model::Request_tag& e = oc.request[0];
  e.cmd = 6;
  e.addr = 0x5500;
  e.slice = 0;
  half(0).read_L3_num = 24;
  call_at(100, m::send_OC_read_request_to_L3_gpsctrlx);
  EXPECT_EQ(oc.bottom, 0);
  half(0).read_L3_num = 23;
  g->gps_scroll_id = 40;
  call_at(102, m::send_OC_read_request_to_L3_gpsctrlx);
  EXPECT_EQ(oc.bottom, 1);
  EXPECT_EQ(e.cmd, 0);
  EXPECT_EQ(half(0).read_L3_num, 24);
  EXPECT_EQ(half(0).read_L3[23].request_id, 40);
  EXPECT_EQ(half(0).read_L3[23].cmd, 6);
  EXPECT_EQ(half(0).read_L3[23].ready_time, 102 + 74);
}

}  // namespace
}  // namespace nest_test
