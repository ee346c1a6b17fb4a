// The drop of a finished store line's store-queue entries: when it frees
// them, which entries it frees by drop mode, the credits it gives back by
// index parity, the next group of the line it wakes, and its stops; the
// older drop of a line's first entry.
#include "tests/model/nest/store_queue/store_queue_fixture.hpp"

namespace nest_test {
namespace {

constexpr auto kDrop = m::drop_L1_5_store_q_at_complete_gpsctrlx;
constexpr auto kDropFirst = m::drop_L1_5_store_q_gpsctrlx;

// Each test starts from the same filled queue. The entry numbers are part of the setup: their
// parity decides which credit count moves, and their order decides which dispatched entry is found
// first.
class Drop : public StoreQueueTest {
 protected:
  void SetUp() override {
    StoreQueueTest::SetUp();
    // Store line 30 (entries 2, 5 and 7), dispatched; two younger groups of
    // its line wait to close (40 and, older, 35); group 20 is on another line.
    line_entry(2, 30, 0x1000, 5, 1).get_rc = 1;
    line_entry(5, 30, 0x1040, 5, 0).get_rc = 1;
    line_entry(7, 30, 0x1060, 5, 0).get_rc = 1;
    // The younger group 40 sits at a lower entry than group 35, so a search that took the first
    // match instead of the lowest id would wake the wrong one.
    line_entry(9, 40, 0x1010, 0, 1);
    line_entry(12, 35, 0x1020, 0, 1);
    line_entry(13, 35, 0x1050, 1, 0);
    line_entry(14, 20, 0x2000, 0, 1);
    // A starting value chosen apart from the seven entries in use; the tests look at how far it
    // falls.
    g->L1_5_store_q_num = 10;
  }
  // Fills an entry and returns it, so that the caller can mark it dispatched. dcbz and a sector
  // count are set merely to give the drop something to clear.
  Request_tag& line_entry(int e, std::int64_t id, std::int64_t addr, std::int64_t state, std::int64_t master) {
    Request_tag& r = entry(e);
    r = request(4, id, addr);
    r.Haddr = 1;
    r.state = state;
    r.master = master;
    r.dcbz = 1;
    r.sector[1].ok = 2;
    return r;
  }
  void drop(Cycle t, std::int64_t command, std::int64_t mode, std::int64_t id = 30) {
    start_at(t, kDrop, [=](gpsctrlx& d) {
      d.g = command;
      d.h = mode;
      d.o = id;
    });
  }
};

TEST_F(Drop, ADropFreesTheLineOneCycleAfterCommand14AndTwoAfterCommand4) {
  // A drop demands a dispatched entry in its group, and the setup leaves group 20 without one.
  entry(14).get_rc = 1;
  drop(10, 14, 0);
  drop(10, 4, 0, 20);
  run_through(10);
  // Two commands of 4: neither drop has acted in its starting cycle.
  EXPECT_EQ(entry(2).cmd + entry(14).cmd, 8);
  run_through(11);
  EXPECT_EQ(entry(2).cmd, 0);
  EXPECT_EQ(entry(14).cmd, 4);
  run_through(12);
  EXPECT_EQ(entry(14).cmd, 0);
}

TEST_F(Drop, DropMode0FreesTheWholeLineAndWakesItsOldestWaitingGroup) {
  drop(10, 14, 0);
  run_through(11);
  for (int e : {2, 5, 7}) {
    const Request_tag& r = entry(e);
    // All five fields are set to nonzero values in at least one of these entries beforehand, so
    // the sum shows that they were cleared.
    EXPECT_EQ(r.cmd + r.state + r.dcbz + r.request_id + r.master, 0) << e;
    for (const model::Ok_tag& sector : r.sector) EXPECT_EQ(sector.ok, 0) << e;
  }
  // Three entries give three credits, 10 - 3 = 7: entries 5 and 7 on the odd side, entry 2 on the
  // even side.
  EXPECT_EQ(g->L1_5_store_q_num, 7);
  EXPECT_EQ(g->L1_5_store_q_reld, 3);
  EXPECT_EQ(g->L1_5_store_q_reld_o, 2);
  EXPECT_EQ(g->L1_5_store_q_reld_e, 1);
  // Waking means setting the ready time to the cycle of the drop, here 10 + 1 for command 14.
  EXPECT_EQ(entry(12).ready_time, 11);
  EXPECT_EQ(entry(13).ready_time, 11) << "the whole group";
  EXPECT_EQ(entry(9).ready_time, 0) << "a younger group";
  EXPECT_EQ(entry(14).ready_time, 0) << "another line";
}

TEST_F(Drop, DropMode2IsStillAWholeLineDrop) {
  drop(10, 14, 2);
  run_through(11);
  EXPECT_EQ(entry(2).cmd + entry(5).cmd + entry(7).cmd, 0);
  EXPECT_EQ(entry(12).ready_time, 11);
}

TEST_F(Drop, DropMode3FreesOnlyTheHalfOfTheLowestDispatchedEntry) {
  // Entry 5 is now the lowest dispatched one. Its address 0x1040 lies in the upper 64 bytes, as
  // does 0x1060 of entry 7, while entry 2 at 0x1000 lies in the lower half and stays.
  entry(2).get_rc = 0;
  drop(10, 4, 3);
  run_through(12);
  EXPECT_EQ(entry(2).cmd, 4);
  EXPECT_EQ(entry(5).cmd + entry(7).cmd, 0);
  EXPECT_EQ(g->L1_5_store_q_reld, 2);
  EXPECT_EQ(g->L1_5_store_q_reld_o, 2);
  EXPECT_EQ(entry(12).ready_time, 0) << "no group woken";
}

TEST_F(Drop, ALineWithoutEntriesOrWithoutADispatchedOneStopsTheRun) {
  EXPECT_EXIT((drop(10, 4, 0, 31), run_through(12)), testing::ExitedWithCode(1),
              " 3cant find store_q id 31 t 12.000000 ");
  // This change is made in the test's own process and so holds for both stops below; what the
  // EXPECT_EXIT statements do stays in their child processes.
  for (int e : {2, 5, 7}) entry(e).get_rc = 0;
  EXPECT_EXIT((drop(10, 4, 0), run_through(12)), testing::ExitedWithCode(1),
              " failed store dispatch on clear stq id 30 t 12.000000 ");
  // A command other than 4 and 14 is refused before the missing dispatch is noticed, as the
  // message shows.
  EXPECT_EXIT((stdout_to_stderr(), drop(10, 5, 0), run_through(12)), testing::ExitedWithCode(1), "code 15");
}

TEST_F(Drop, TheOlderDropFreesTheLinesFirstEntryTwoCyclesLater) {
  // This drop is given nothing but the line's id; command and mode play no part.
  start_at(10, kDropFirst, [](gpsctrlx& d) { d.o = 30; });
  run_through(11);
  EXPECT_EQ(entry(2).cmd, 4);
  run_through(12);
  EXPECT_EQ(entry(2).cmd, 0);
  // Entries 5 and 7 keep their command 4, although the waiting group is woken already while they
  // are still in the queue.
  EXPECT_EQ(entry(5).cmd + entry(7).cmd, 8);
  EXPECT_EQ(g->L1_5_store_q_reld_e, 1);
  EXPECT_EQ(entry(12).ready_time, 12);
  EXPECT_EXIT((start_at(13, kDropFirst, [](gpsctrlx& d) { d.o = 31; }), run_through(15)), testing::ExitedWithCode(1),
              " 3cant find store_q id 31 t 15.000000 ");
}

}  // namespace
}  // namespace nest_test
