// The L3 banks: the bank agent's turns and its alternation between the
// slices, the bank reads and the one L3-to-L2 bus, the head of the bank
// castout queue, and the command moves. The beat senders and the castout to
// memory are stand-ins.
#include <cstdint>
#include <iterator>
#include <vector>

#include "model/nest/l3/l3_words.hpp"
#include "model/nest/memory/memory_words.hpp"
#include "tests/model/nest/l3/l3_fixture.hpp"

namespace nest_test {
namespace {

const bool replaced = stand_in_for<m::send_beats_to_L2_gpsctrlx>() && stand_in_for<m::send_beats_to_OC_L2_gpsctrlx>() &&
                      stand_in_for<m::send_castout_to_mem_gpsctrlx>();

class L3Banks : public L3Test {
 protected:
  // Bank b's line number k.
  static constexpr std::int64_t on_bank(int b, int k = 0) { return (b + 32 * k) * 128; }
  model::Request_tag& bank_read(int n, std::int64_t addr, std::int64_t id) {
    return append(slice(n).read_B3, slice(n).read_B3_num, 6, addr, id);
  }
  model::Request_tag& bank_castout(int n, std::int64_t cmd, std::int64_t addr, std::int64_t id) {
    return append(slice(n).castout_B3, slice(n).castout_B3_num, cmd, addr, id);
  }
  model::Request_tag& command(int n, std::int64_t cmd, std::int64_t addr, std::int64_t id) {
    return append(slice(n).command, slice(n).command_L3_num, cmd, addr, id);
  }
  std::int64_t step(std::int64_t t, int n) { return on_slice(t, m::manage_L3_bank_requests_gpsctrlx, n); }
  // The beat sender ends the transfer at once.
  void free_bus_after_each_read() {
    stand_in(m::send_beats_to_L2_gpsctrlx).effect = [this](model::gpsctrlx&) { g->one_L3_bus_to_L2 = 0; };
  }
};

TEST_F(L3Banks, TheAgentServesBothSlicesEveryEvenCycleAndTheFirstSliceAlternates) {
  free_bus_after_each_read();
  for (int n = 0; n < 2; ++n)
    for (int k = 0; k < 2; ++k) bank_read(n, on_bank(4 * n + k), 10 * n + k);
  start_at(100, m::manage_L3_banks_gpsctrlx, [](model::gpsctrlx& d) { d.slice_ctrl = 0; });
  reach(102);
  EXPECT_EQ(slice(0).read_B3_num + slice(1).read_B3_num, 4);  // not on its start cycle nor an odd one
  reach(110);
  const StandIn& beats = stand_in(m::send_beats_to_L2_gpsctrlx);
  EXPECT_EQ(beats.cycles, (std::vector<std::int64_t>{102, 104, 106, 108}));
  std::vector<std::int64_t> slices;
  for (const model::gpsctrlx& d : beats.seen) slices.push_back(d.n);
  EXPECT_EQ(slices, (std::vector<std::int64_t>{0, 1, 0, 1}));  // the bus allows one read a cycle
}

TEST_F(L3Banks, TheSliceServedFirstTakesASharedBank) {
  for (int n = 0; n < 2; ++n) {
    bank_castout(n, 8, on_bank(7, n), 20 + n).replace = 3;
    slice(n).ci3_machines = 1;
  }
  start_at(101, m::manage_L3_banks_gpsctrlx, [](model::gpsctrlx& d) { d.slice_ctrl = 0; });
  reach(103);
  EXPECT_EQ(slice(0).ci3_machines, 0);
  EXPECT_EQ(slice(1).ci3_machines, 1);
  reach(108);
  EXPECT_EQ(slice(1).ci3_machines, 1);  // busy through 106
  reach(109);
  EXPECT_EQ(slice(1).ci3_machines, 0);
  EXPECT_EQ(g->L3_bank[7].bbusy_time, 112);
}

TEST_F(L3Banks, AReadStartsOnItsFreeBankPastReadsNotReadyOrOnABusyBankAndTakesTheBus) {
  bank_read(0, on_bank(1), 30).ready_time = 200;
  bank_read(0, on_bank(2), 31);
  model::Request_tag& e = bank_read(0, on_bank(3), 32);
  e.cmd = 4;
  e.lmqid = 5;
  e.iid = 6;
  e.replace = 7;
  g->L3_bank[2].bbusy_time = 102;
  g->L3_dir_fetch[klass(on_bank(3))].bbusy = 1;
  step(102, 0);
  ASSERT_EQ(stand_in(m::send_beats_to_L2_gpsctrlx).calls(), 1);
  const model::gpsctrlx& d = stand_in(m::send_beats_to_L2_gpsctrlx).seen[0];
  EXPECT_EQ(d.x, on_bank(3));
  EXPECT_EQ(d.y, 3);
  EXPECT_EQ(d.z, 5);
  EXPECT_EQ(d.o, 32);
  EXPECT_EQ(d.c, 4);
  EXPECT_EQ(d.m, 6);
  EXPECT_EQ(d.r, 7);
  EXPECT_EQ(d.core, 0);
  EXPECT_EQ(d.from, 4);
  EXPECT_EQ(g->one_L3_bus_to_L2, 1);
  EXPECT_EQ(g->L3_bank[3].bbusy_time, 106);
  EXPECT_EQ(g->L3_dir_fetch[klass(on_bank(3))].bbusy, 0);
  ASSERT_EQ(slice(0).read_B3_num, 2);
  EXPECT_EQ(slice(0).read_B3[1].request_id, 31);
  EXPECT_EQ(out->RUVAN_GPS_REJ[1][4].count, 1);
  EXPECT_EQ(out->RUVAN_GPS_MISC[3].count, 1);

  step(106, 0);  // the bus is still taken
  EXPECT_EQ(slice(0).read_B3_num, 2);
  g->one_L3_bus_to_L2 = 0;
  slice(1).read_B3_num = 0;
  bank_read(1, on_bank(9), 33).other_core = 2;
  step(110, 1);
  EXPECT_EQ(stand_in(m::send_beats_to_OC_L2_gpsctrlx).calls(), 1);
  EXPECT_EQ(stand_in(m::send_beats_to_OC_L2_gpsctrlx).seen[0].core, 2);
}

TEST_F(L3Banks, TheCastoutQueueIsServedFromItsHeadOnly) {
  bank_castout(0, 9, on_bank(5), 40);
  bank_castout(0, 8, on_bank(6), 41);
  slice(0).ci3_machines = 1;
  g->L3_bank[5].bbusy_time = 102;
  step(102, 0);
  EXPECT_EQ(slice(0).castout_B3_num, 2);  // its bank is busy, and the install waits behind it
  step(104, 0);
  EXPECT_EQ(slice(0).castout_B3_num, 1);
  ASSERT_EQ(stand_in(m::send_castout_to_mem_gpsctrlx).calls(), 1);
  EXPECT_EQ(stand_in(m::send_castout_to_mem_gpsctrlx).seen[0].a, on_bank(5));
  EXPECT_EQ(stand_in(m::send_castout_to_mem_gpsctrlx).seen[0].d, 0);
  // The victim's write holds no castout machine of the L2 side.
  EXPECT_EQ(stand_in(m::send_castout_to_mem_gpsctrlx).seen[0].c, model::nest::kL3VictimWrite);
  step(106, 0);
  EXPECT_EQ(slice(0).castout_B3_num, 0);
  EXPECT_EQ(slice(0).ci3_machines, 0);

  bank_castout(0, 8, on_bank(22), 42);
  EXPECT_EXIT(step(108, 0), testing::ExitedWithCode(1), " castout into L3 c13 == 0 req_id 42 t 108.000000 \n");
  slice(0).castout_B3[0].cmd = 6;
  slice(0).castout_B3[0].iid = 3;
  slice(0).castout_L3_num = 2;
  EXPECT_EXIT(step(108, 0), testing::ExitedWithCode(1),
              " FAILEDcastout cmd 6 req 42 iid 3 addr      b00 Haddr        3 totcast 2 t 108.000000 \n");
}

// An install writes its way over the line there; one of a castout whose L2
// way held no line (castout policy 3) leaves the way without a line, so that
// no read of its address hits.
TEST_F(L3Banks, AnInstallWritesItsWayAndOneOfNoLineLeavesItWithoutALine) {
  const struct {
    const char* what;
    std::int64_t cast_out, valid;
  } cases[] = {{"a line", 0, 1}, {"no line", model::nest::kNoLineCastout, 0}};
  std::int64_t t = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t addr = on_bank(7, 2);
    model::L3_dir_tag& way = line(addr + 0x80000, 20);  // another line of the class
    model::Request_tag& install = bank_castout(0, 8, addr, 60);
    install.replace = 20;
    install.Haddr = 0;
    install.cast_out = c.cast_out;
    install.line_state = 10;
    install.l_flags = 5;
    slice(0).ci3_machines = 1;
    step(t += 8, 0);
    EXPECT_EQ(slice(0).castout_B3_num, 0);
    EXPECT_EQ(slice(0).ci3_machines, 0);
    EXPECT_EQ(way.sector[0].valid, c.valid);
    EXPECT_EQ(way.addrx, (addr >> 7) & 0x1ffffff);
    EXPECT_EQ(way.Haddrx, 0);
    EXPECT_EQ(way.tstamp, t);
    EXPECT_EQ(way.sector[0].line_state, 10);
    EXPECT_EQ(way.sector[0].l_flags, 5);
  }
}

TEST_F(L3Banks, CommandsMoveOneAtATimeOnMultiplesOf4AndAHeadThatCannotMoveHoldsTheRest) {
  command(0, 8, on_bank(1), 50).ready_time = 100;
  command(0, 6, on_bank(2), 51).ready_time = 100;
  command(0, 6, on_bank(3), 52).ready_time = 100;
  step(102, 0);
  EXPECT_EQ(slice(0).command_L3_num, 3);
  step(104, 0);
  EXPECT_EQ(slice(0).command_L3_num, 2);
  ASSERT_EQ(slice(0).castout_B3_num, 1);
  EXPECT_EQ(slice(0).castout_B3[0].request_id, 50);
  const std::int64_t full = static_cast<std::int64_t>(std::size(slice(0).read_B3));
  g->one_L3_bus_to_L2 = 1;  // no bank read starts from here on
  slice(0).castout_B3_num = 0;
  slice(0).read_B3_num = full;
  slice(0).command[1].cmd = 9;
  step(108, 0);
  EXPECT_EQ(slice(0).command_L3_num, 2);  // the read at the head finds its queue full
  EXPECT_EQ(slice(0).castout_B3_num, 0);  // nor the castout command behind it
  EXPECT_EQ(slice(0).read_B3_num, full);
  slice(0).read_B3_num = 0;
  slice(0).command[0].ready_time = 200;
  step(112, 0);
  EXPECT_EQ(slice(0).command_L3_num, 2);  // nor one not ready
  slice(0).command[0].ready_time = 112;
  step(116, 0);
  EXPECT_EQ(slice(0).read_B3_num, 1);
  EXPECT_EQ(slice(0).command[0].request_id, 52);
}

TEST_F(L3Banks, AStepWithNothingToServeAnswersNoAndLeavesTheReadIndexAt0) {
  const struct {
    const char* what;
    std::int64_t t;
    int reads, castouts, commands;
    std::int64_t index;
  } cases[] = {
      {"an empty slice", 102, 0, 0, 0, 0},
      {"an empty slice on a multiple of 4", 104, 0, 0, 0, 0},
      {"a command off a multiple of 4", 102, 0, 0, 1, 0},
      {"a command not ready on a multiple of 4", 104, 0, 0, 1, 0},
      {"a castout not ready", 102, 0, 1, 0, 0},
      {"a read not ready", 102, 1, 0, 0, 1},
  };
  std::int64_t later = 0;  // each case in cycles of its own, as far past a multiple of 8
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    slice(0).read_B3_num = slice(0).castout_B3_num = slice(0).command_L3_num = 0;
    if (k.reads) bank_read(0, on_bank(1), 60).ready_time = 200;
    if (k.castouts) bank_castout(0, 9, on_bank(2), 61).ready_time = 200;
    if (k.commands) command(0, 6, on_bank(3), 62).ready_time = 200;
    call_at(k.t + later, m::manage_L3_bank_requests_gpsctrlx, [](model::gpsctrlx& d) {
      d.n = 0;
      d.i = 7;
      d.a = d.b = 1;
    });
    EXPECT_EQ(context().i, k.index);
    EXPECT_EQ(context().a, 0);
    EXPECT_EQ(context().b, 0);
    EXPECT_EQ(slice(0).read_B3_num, k.reads);
    EXPECT_EQ(slice(0).castout_B3_num, k.castouts);
    EXPECT_EQ(slice(0).command_L3_num, k.commands);
    later += 8;
  }
}

}  // namespace
}  // namespace nest_test
