// The L3's acceptance of L2 castouts: the victim by time stamp, the install
// and victim-castout machines, the commands, the castout slot given back, a
// full command queue, and the whole path of a clean castout through the
// directory and bank agents.
#include <cstdint>
#include <iterator>
#include <string>

#include "tests/model/nest/l3/l3_fixture.hpp"

namespace nest_test {
namespace {

constexpr std::int64_t kAddr = 0x6100;  // class 0xc2

class CastoutInstall : public L3Test {
 protected:
  std::int64_t scan(std::int64_t t, int n = 0) { return on_slice(t, m::test_castout_to_L3_gpsctrlx, n); }
  model::L3_dir_tag (&ways())[56] { return g->L3_dir[klass(kAddr)]; }
};

TEST_F(CastoutInstall, ACleanCastoutIsInstalledByTheDirectoryAndBankAgentsOnce) {
  start_at(200, m::manage_L3_dir_gpsctrlx, [](model::gpsctrlx& d) { d.slice_ctrl = 0; });
  start_at(200, m::manage_L3_dir_gpsctrlx, [](model::gpsctrlx& d) { d.slice_ctrl = 1; });
  start_at(200, m::manage_L3_banks_gpsctrlx, [](model::gpsctrlx& d) { d.slice_ctrl = 0; });
  model::Request_tag& e = castout(0, kAddr, 51);
  e.state = 13;  // its data are not there yet
  e.modified = 1;
  e.l_flags = 4;
  e.line_state = 2;
  castout(0, kAddr + 0x80, 52).state = 12;
  g->L2_slice[0].castout_L2_num = 2;
  g->L2_slice[0].rc[7].state = 11;
  reach(210);
  EXPECT_EQ(slice(0).castout_L3_num, 2);
  slice(0).castout_L3[0].state = 0;  // as the data sender does
  slice(0).castout_L3[0].ready_time = 210;
  reach(211);
  ASSERT_EQ(slice(0).castout_L3_num, 1);
  EXPECT_EQ(ways()[55].tstamp, 210);  // an empty class fills from its highest way
  EXPECT_EQ(slice(0).ci3_machines, 1);
  EXPECT_EQ(g->L2_slice[0].castout_L2_num, 1);
  EXPECT_EQ(g->L2_slice[0].rc[7].state, 0);
  ASSERT_EQ(slice(0).command_L3_num, 1);
  EXPECT_EQ(slice(0).command[0].cmd, 8);
  EXPECT_EQ(slice(0).command[0].replace, 55);
  EXPECT_EQ(slice(0).command[0].ready_time, 214);
  reach(216);
  EXPECT_EQ(slice(0).command_L3_num, 1);  // commands move on multiples of 4
  reach(217);
  EXPECT_EQ(slice(0).command_L3_num, 0);
  EXPECT_EQ(slice(0).castout_B3_num, 1);
  EXPECT_EQ(ways()[55].sector[0].valid, 0);
  reach(219);
  EXPECT_EQ(slice(0).castout_B3_num, 0);
  const model::L3_dir_tag& way = ways()[55];
  EXPECT_EQ(way.sector[0].valid, 1);
  EXPECT_EQ(way.sector[0].modified, 1);
  EXPECT_EQ(way.sector[0].l_flags, 4);
  EXPECT_EQ(way.sector[0].line_state, 2);
  EXPECT_EQ(way.addrx, tag(kAddr));
  EXPECT_EQ(way.Haddrx, 3);
  EXPECT_EQ(way.tstamp, 218);
  EXPECT_EQ(g->L3_bank[(kAddr >> 7) & 0x1f].bbusy_time, 222);
  EXPECT_EQ(slice(0).ci3_machines, 0);
  EXPECT_EQ(slice(0).castout_L3[0].state, 0);  // woken by the install
  EXPECT_EQ(out->RUVAN_GPS_MISC[4].count, 1);
  EXPECT_EQ(out->RUVAN_GPS_REJ[0][5].count, 1);
  reach(400);  // the woken castout is installed too
  EXPECT_EQ(slice(0).castout_L3_num, 0);
  EXPECT_EQ(g->L2_slice[0].castout_L2_num, 0);
  EXPECT_EQ(g->L3_dir[klass(kAddr + 0x80)][55].sector[0].valid, 1);
}

TEST_F(CastoutInstall, TheVictimIsTheWayWithTheSmallestStampTheHighestAmongEqualOnes) {
  const struct {
    int low_way, other_way;
    std::int64_t low, other;
    int victim;
    std::int64_t others = 1000;
  } cases[] = {{3, 9, 5, 5, 9}, {9, 3, 5, 5, 9}, {3, 9, 4, 5, 3}, {9, 3, 6, 5, 3},
               // Ways stamped after cycle 2^32 - 1, on both sides of it.
               {3, 9, 0xffffffff, 0x100000000, 3, 0x100000005},
               {3, 9, 0x100000002, 0x100000001, 9, 0x100000005}};
  std::int64_t t = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.victim);
    for (auto& way : ways()) way.tstamp = c.others;
    ways()[c.low_way].tstamp = c.low;
    ways()[c.other_way].tstamp = c.other;
    slice(0).castout_L3_num = slice(0).command_L3_num = slice(0).ci3_machines = 0;
    castout(0, kAddr, 60);
    g->L2_slice[0].castout_L2_num = 1;
    EXPECT_EQ(scan(t += 2), 1);
    EXPECT_EQ(context().y, c.victim);
    EXPECT_EQ(ways()[c.victim].tstamp, t);
  }
  line(kAddr, 20).tstamp = 0;  // the line itself is in the class
  ways()[30].tstamp = 0;
  slice(0).castout_L3_num = 0;
  castout(0, kAddr, 61);
  g->L2_slice[0].castout_L2_num = 1;
  scan(t += 2);
  EXPECT_EQ(context().y, 30);  // no address compare: it gets a way of its own
}

TEST_F(CastoutInstall, AModifiedVictimIsCastOutToMemoryBeforeTheInstall) {
  model::L3_dir_tag& victim = line(0x86100, 55, 1);  // another line of the class
  victim.Haddrx = 5;
  model::Request_tag& e = castout(0, kAddr, 70);
  e.cmd = 4;  // the machine served a castout query
  g->L2_slice[0].castout_L2_num = 1;
  EXPECT_EQ(scan(100), 1);
  EXPECT_EQ(context().b, 1);
  EXPECT_EQ(victim.sector[0].valid, 0);
  EXPECT_EQ(victim.sector[0].modified, 0);
  EXPECT_EQ(slice(0).co3_machines, 1);
  ASSERT_EQ(slice(0).command_L3_num, 2);
  const model::Request_tag& castout_cmd = slice(0).command[0];
  EXPECT_EQ(castout_cmd.cmd, 9);
  EXPECT_EQ(castout_cmd.addr, 0x86100);
  EXPECT_EQ(castout_cmd.Haddr, 5);
  EXPECT_EQ(castout_cmd.ready_time, 104);
  EXPECT_EQ(slice(0).command[1].cmd, 8);
  EXPECT_EQ(slice(0).command[1].addr, kAddr);
  EXPECT_EQ(slice(0).command[1].replace, 55);
  EXPECT_EQ(out->RUVAN_GPS_REJ[1][6].count, 1);
  EXPECT_EQ(out->RUVAN_GPS_REJ[1][5].count, 1);
}

TEST_F(CastoutInstall, FullMachinePoolsRejectIntoTheirWaitingStatesAndStillUseTheDirectoryTurn) {
  struct Case {
    std::string name;
    std::int64_t installs, victim_castouts, modified_victim;
    std::int64_t state;  // after the attempt
    int counter;         // of RUVAN_GPS_REJ[0], 5 when accepted
  };
  const Case cases[] = {
      {"four installs outstanding", 4, 0, 0, 12, 24},
      {"four victim castouts and a modified victim", 0, 4, 1, 11, 25},
      {"four victim castouts and a clean victim", 0, 4, 0, -1, 5},
  };
  std::int64_t t = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    slice(0).castout_L3_num = slice(0).command_L3_num = 0;
    slice(0).ci3_machines = c.installs;
    slice(0).co3_machines = c.victim_castouts;
    line(0x86100, 55, c.modified_victim).tstamp = 0;
    castout(0, kAddr, 80);
    g->L2_slice[0].castout_L2_num = 1;
    const std::int64_t before = out->RUVAN_GPS_REJ[0][c.counter].count;
    EXPECT_EQ(scan(t += 2), c.state < 0 ? 1 : 0);
    if (c.state >= 0) EXPECT_EQ(slice(0).castout_L3[0].state, c.state);
    EXPECT_EQ(out->RUVAN_GPS_REJ[0][c.counter].count - before, 1);
    EXPECT_EQ(slice(0).dir_used[t % 50].xtime, t);
  }
}

TEST_F(CastoutInstall, TheScanTakesTheFirstEligibleReadyEntryAndACommandQueueWithoutRoomHoldsIt) {
  castout(0, kAddr, 90).state = 11;
  castout(0, kAddr, 91).state = 13;
  castout(0, kAddr, 92).ready_time = 300;
  castout(0, kAddr, 93);
  line(0x86100, 55, 1).tstamp = 0;
  g->L2_slice[0].castout_L2_num = 2;
  const std::int64_t room = static_cast<std::int64_t>(std::size(slice(0).command));
  slice(0).command_L3_num = room - 1;  // room for one command, a modified victim needs two
  EXPECT_EQ(scan(100), 0);
  EXPECT_EQ(slice(0).castout_L3[3].state, 0);
  EXPECT_EQ(slice(0).command_L3_num, room - 1);
  EXPECT_EQ(slice(0).ci3_machines, 0);
  EXPECT_EQ(ways()[55].sector[0].valid, 1);
  EXPECT_EQ(slice(0).dir_used[0].xtime, 100);
  slice(0).command_L3_num = room - 2;
  EXPECT_EQ(scan(102), 1);
  EXPECT_EQ(context().i, 3);
  EXPECT_EQ(slice(0).command_L3_num, room);
}

TEST_F(CastoutInstall, GivingBackACastoutSlotThatIsNotTakenStopsTheRun) {
  castout(0, kAddr, 95);
  EXPECT_EXIT(scan(100), testing::ExitedWithCode(1),
              " L2_slice\\[m\\].castout_L2_num slice 0 about to go neg id 95 t 100.000000 ");
  slice(0).castout_L3[0].other_core = 1;
  EXPECT_EXIT(scan(100), testing::ExitedWithCode(1), " OC castout no co machine to release t 100.000000 ");
  g->OC_cast[0].co_machines = 1;
  EXPECT_EQ(scan(100), 1);
  EXPECT_EQ(g->OC_cast[0].co_machines, 0);
}

}  // namespace
}  // namespace nest_test
