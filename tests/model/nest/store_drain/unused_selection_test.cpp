// The pieces of a two-store drain, of the last winner's preference and of
// store gathering that the drain in use does not call, and their prints.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/model/nest/store_drain/drain_fixture.hpp"

namespace drain_test {
namespace {

// Calls the selection helpers one by one with hand-made state, since no drain runs here to prepare
// it. The record op carries the arguments of the calls, while the queues, store_selectx, the last
// winner's fields and the array-write slots in dc hold what a selection would have left. A helper
// answers through its return value, through store_selectx or by changing the array write. The last
// test compares the text of two prints, which differs between the builds.
class UnusedSelection : public DrainTest {
 protected:
  void SetUp() override {
    DrainTest::SetUp();
    op = record<model::inst>();
    op->id = 1800;
  }
  model::inst* op = nullptr;
};

// Bit 7 picks the interleave, so 0x1000 and 0x1100 share one and 0x1088 is in the other. Overlap
// is judged by the place within the line: 0x1084 to 0x108b covers offsets 4 to 11 and meets
// offsets 0 to 7 of the first store, while 0x1088 starts at 8 and does not.
TEST_F(UnusedSelection, TwoStoresMayShareACycleInOtherInterleavesWithoutOverlappingBytes) {
  const struct {
    const char* name;
    std::int64_t a, b, x, y, expected;
  } cases[] = {
      {"the same interleave", 0x1000, 0x1007, 0x1100, 0x1107, 0},
      {"other interleaves, other bytes", 0x1000, 0x1007, 0x1088, 0x108f, 1},
      {"other interleaves, overlapping bytes", 0x1000, 0x1007, 0x1084, 0x108b, 0},
  };
  std::int64_t cycle = 10;
  for (const auto& k : cases) {
    op->a = k.a;
    op->b = k.b;
    op->x = k.x;
    op->y = k.y;
    EXPECT_EQ(call_at(cycle++, m::L1Dcache::check_dual_store_inst, op), k.expected) << k.name;
    // The shifts bind before the comparison, so lines are compared here. bk2 is the offset of the
    // second store in its 64-byte block, 8 for 0x1088.
    if (k.a >> 7 != k.x >> 7) EXPECT_EQ(dc->bk2, k.x & 63) << k.name;
  }
}

TEST_F(UnusedSelection, ASecondWinnerIsAnotherThreadsPlainHeadThatFitsBesideTheFirst) {
  st->the_real_number_of_traces = 2;
  for (const bool first_is_sync : {false, true}) {
    queue(0, {100}, 10, 0x20, 0x1000);
    queue(1, {200}, 10, 0x20, 0x1088);
    dc->core_store_q[0].request[0].ncu = first_is_sync ? 1 : 0;
    dc->core_store_q[1].bank_ready = 1;
    // The first winner is written by hand. The pass with ncu set comes second, so slot 1, left at
    // 200 by the first pass, must be back at 0.
    dc->store_selectx[0] = {.iid = 100, .trx = 0};
    call_at(first_is_sync ? 21 : 20, m::L1Dcache::select_2nd_winner_inst, op);
    EXPECT_EQ(dc->store_selectx[1].iid, first_is_sync ? 0 : 200);
    EXPECT_EQ(dc->store_selectx[1].trx, first_is_sync ? 0 : 1);
  }
}

// The calls fall in cycles 20 to 23, so a head ready from 10 may drain again and one ready from 99
// may not. A sync in progress stops the last winner only in the two-thread build.
TEST_F(UnusedSelection, TheLastWinnerDrainsAgainWhileItsHeadIsReady) {
  const struct {
    const char* name;
    std::int64_t count, sync_iid, xt, expected;
  } cases[] = {
      {"no last winner", 0, 0, 10, 0},
      {"a ready head", 1, 0, 10, 1},
      {"a head not yet ready", 1, 0, 99, 0},
      {"a heavyweight sync in progress", 1, 5, 10, kFour ? 1 : 0},
  };
  std::int64_t cycle = 20;
  for (const auto& k : cases) {
    queue(1, {300}, k.xt);
    dc->core_store_q[1].ready_t = k.xt;
    dc->last_store_winner = 1;
    dc->last_store_winner_cnt = k.count;
    dc->hwsync_in_prog[1].iid = k.sync_iid;
    // Emptied before the call, so that an id found afterwards was put there by this case.
    dc->store_selectx[0] = {};
    EXPECT_EQ(call_at(cycle++, m::L1Dcache::check_last_winner_inst, op), k.expected) << k.name;
    EXPECT_EQ(dc->store_selectx[0].iid, k.expected != 0 ? 300 : 0) << k.name;
  }
}

TEST_F(UnusedSelection, AStoreOfTheLastWinnersSectorJoinsItsArrayWrite) {
  dc->last_store_winner_addr = 0x1000;
  dc->last_store_winner_addr_b = 0;
  queue(0, {1800}, 10);
  op->addr = 0x1010;
  op->addr_end = 0x1017;
  // The array write belongs to the cycle after the call, in a ring of ten slots: 20 + 1 gives slot
  // 1. The store joins by stretching that write from 0x1000-0x1007 to 0x1000-0x1017, and it leaves
  // the queue.
  dc->dbankw[21 % 10] = {.bbusy_time = 21, .addr = 0x1000, .addr_end = 0x1007, .type = 1, .iid = 1799};
  EXPECT_EQ(call_at(20, m::L1Dcache::check_store_gather_inst, op), 1);
  EXPECT_EQ(dc->core_store_q[0].request_num, 0);
  EXPECT_EQ(dc->dbankw[1].addr, 0x1000);
  EXPECT_EQ(dc->dbankw[1].addr_end, 0x1017);

  op->addr = 0x1020;  // the next sector
  op->addr_end = 0x1027;
  EXPECT_EQ(call_at(30, m::L1Dcache::check_store_gather_inst, op), 0);

  queue(0, {1800}, 10);
  op->addr = 0x1010;
  op->addr_end = 0x1017;
  dc->dbankw[41 % 10] = {.bbusy_time = 41, .addr = 0x1040, .addr_end = 0x1047, .type = 1, .iid = 1799};
  // The last winner's address now agrees with the store's sector, but the array write is at
  // 0x1040. That contradiction ends the run with code 1.
  dc->last_store_winner_addr = 0x1010;
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        call_at(40, m::L1Dcache::check_store_gather_inst, op);
      },
      testing::ExitedWithCode(1), " id 1800 tr 0 not same sector addr     1010 current     1040 id 1799 t ");
}

TEST_F(UnusedSelection, ThePrintsOfARejectAndOfTheQueues) {
  st->the_real_number_of_traces = 1;
  queue(0, {300}, 10, 0x20, 0x2000);
  dc->core_store_q[0].win_t = 7;
  dc->core_store_q[0].ready_t = 10;
  dc->store_selectx[0] = {.iid = 300, .trx = 0};
  op->trace = 0;
  op->addr = 0x2000;
  op->addr_end = 0x2007;
  op->a = 1;
  op->b = 0;
  op->c = 4;
  // The call in cycle 14 meets the write in slot 14 % 10 = 4. The builds keep their array writes
  // in different tables and print them differently.
  if (kFour)
    dc->dbankw[4] = {.bbusy_time = 14, .addr = 0x2004, .addr_end = 0x200b, .type = 1, .iid = 299};
  else
    dc->dbankwx[1][4] = {.bbusy_time = 14, .addr = 0x2004, .addr_end = 0x200b, .type = 1, .iid = 299, .tr = 1};
  testing::internal::CaptureStderr();
  call_at(14, m::L1Dcache::look_at_collission_inst, op);
  call_at(15, m::L1Dcache::look_at_core_store_q_inst, op);
  const std::string expected =
      std::string(kFour ? " id 1800 addr     2000 addre     2007 by id 299 addr     2004 addre     200b t 14.000000 \n"
                        : " reject: access 0 id 1800 tr 0 side 0 addr     2000 addre     2007 w0r1 0 \n"
                          " by id 299 tr 1 type 1 index 4 addr     2004 addre     200b t 14.000000 \n") +
      "core q id 1800 tr 0 q_avail " + std::to_string(kStoreQueue) + " q_avail_e " + std::to_string(kStoreQueue / 2) +
      " q_avail_o " + std::to_string(kStoreQueue / 2) +
      " t 15.000000 \n"
      " core 0 addr0     2000 request_num 1 win_t 7 ready_t 10 id0 300 \n"
      " win id 300 tr 0 t 15.000000 \n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}

}  // namespace
}  // namespace drain_test
