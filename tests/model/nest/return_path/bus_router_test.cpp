// The router of the core record's two return buses, which no method calls:
// each bus's announcement and data go to the instruction or data side; a
// bus-1 announcement beside bus 0's arrives a cycle late, and its data, four
// cycles on, are checked against it and delivered a cycle late too.
#include <gmock/gmock.h>

#include <cstdint>

#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

// The announcements of the two buses carry different Haddr, lmqid and iid values, 1, 2, 3 on bus 0
// and 4, 5, 6 on bus 1, so a mix-up of the buses shows in what a side receives.
class BusRouter : public NestTest {
 protected:
  // One sub-call is one pass of the router over whatever valid words are set; the cycles given
  // must rise within a test.
  void route(std::int64_t cycle) { call_at(cycle, m::look_at_veldt_back_gpsctrlx); }
  void announce0(std::int64_t cmd, std::int64_t addr) {
    k->bus0_coming_valid = 1;
    k->bus0_coming_cmd = cmd;
    k->bus0_coming_addr = addr;
    k->bus0_coming_Haddr = 1;
    k->bus0_coming_lmqid = 2;
    k->bus0_coming_iid = 3;
  }
  void announce1(std::int64_t cmd, std::int64_t addr) {
    k->bus1_coming_valid = 1;
    k->bus1_coming_cmd = cmd;
    k->bus1_coming_addr = addr;
    k->bus1_coming_Haddr = 4;
    k->bus1_coming_lmqid = 5;
    k->bus1_coming_iid = 6;
  }
  // Repeats the Haddr, lmqid and iid of announce1, so that with equal cmd and addr the data pass
  // the check against a delayed announcement. The source has no counterpart there and ends up as
  // stat_source.
  void data1(std::int64_t cmd, std::int64_t addr) {
    k->bus1_data_valid = 1;
    k->bus1_data_cmd = cmd;
    k->bus1_data_addr = addr;
    k->bus1_data_Haddr = 4;
    k->bus1_data_lmqid = 5;
    k->bus1_data_iid = 6;
    k->bus1_data_source = 7;
  }
};

TEST_F(BusRouter, ABus1AnnouncementBesideBus0sArrivesACycleLateAndItsDataToo) {
  announce0(1, 0x100);    // instruction side
  announce1(5, 0x200);    // data side
  route(10);
  EXPECT_EQ(k->inst_back.coming, 1);
  EXPECT_EQ(k->inst_back.addr, 0x100);
  EXPECT_EQ(k->datu_back.coming, 0);
  // Both valid words are cleared in the same pass, the delayed one too: the router has taken the
  // announcement over and needs nothing more from the bus.
  EXPECT_EQ(k->bus0_coming_valid, 0);
  EXPECT_EQ(k->bus1_coming_valid, 0);
  // No second call is made; the delivery pending from cycle 10 happens by itself.
  run_cycles(1);  // cycle 11
  EXPECT_EQ(k->datu_back.coming, 1);
  EXPECT_EQ(k->datu_back.addr, 0x200);
  EXPECT_EQ(k->datu_back.Haddr, 4);
  EXPECT_EQ(k->datu_back.lmqid, 5);
  EXPECT_EQ(k->datu_back.iid, 6);

  data1(5, 0x200);
  // Cycle 14 is the announcement's cycle 10 plus four, so these data belong to the delayed
  // announcement and come out in cycle 15.
  route(14);
  EXPECT_EQ(k->datu_back.valid, 0);
  run_cycles(1);
  EXPECT_EQ(k->datu_back.valid, 1);
  EXPECT_EQ(k->datu_back.valid_addr, 0x200);
  EXPECT_EQ(k->datu_back.stat_source, 7);
}

TEST_F(BusRouter, ALoneBus1AnnouncementAndUnannouncedDataGoStraightToTheirSide) {
  announce1(2, 0x300);
  route(10);
  EXPECT_EQ(k->inst_back.coming, 1);
  EXPECT_EQ(k->inst_back.addr, 0x300);
  // Nothing was delayed in this test, so the data have no announcement to match and both buses
  // deliver in cycle 12 itself. Command 3 goes to the data side, command 0 to the instruction
  // side.
  data1(3, 0x400);
  k->bus0_data_valid = 1;
  k->bus0_data_cmd = 0;
  k->bus0_data_addr = 0x500;
  k->bus0_data_source = 2;
  route(12);
  EXPECT_EQ(k->datu_back.valid, 1);
  EXPECT_EQ(k->datu_back.valid_addr, 0x400);
  EXPECT_EQ(k->inst_back.valid, 1);
  EXPECT_EQ(k->inst_back.valid_addr, 0x500);
  EXPECT_EQ(k->inst_back.stat_source, 2);
}

TEST_F(BusRouter, DataThatDifferFromTheirDelayedAnnouncementStopTheRun) {
  struct Row {
    const char* field;
    std::int64_t model::core::*member;
    const char* message;
  };
  // Each message shows the announced value, then the 9 put in the data; the address prints in
  // decimal, so 0x200 reads 512.
  const Row rows[] = {
      {"cmd", &model::core::bus1_data_cmd, " coming/valid mismatch cmds 5 9 t "},
      {"addr", &model::core::bus1_data_addr, " coming/valid mismatch addr 512 9 t "},
      {"Haddr", &model::core::bus1_data_Haddr, " coming/valid mismatch Haddr 4 9 t "},
      {"lmqid", &model::core::bus1_data_lmqid, " coming/valid mismatch lmqid 5 9 t "},
      {"iid", &model::core::bus1_data_iid, " coming/valid mismatch iid   6 9 t "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.field);
    // The announcements are routed in this process, which thereby reaches cycle 10; the next row
    // needs a new run to route in cycle 10 again.
    restart();
    announce0(1, 0x100);
    announce1(5, 0x200);
    route(10);
    data1(5, 0x200);
    k->*r.member = 9;
    EXPECT_EXIT(route(14), testing::ExitedWithCode(1), r.message);
  }
}

}  // namespace
}  // namespace nest_test
