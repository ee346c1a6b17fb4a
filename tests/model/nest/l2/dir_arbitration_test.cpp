// The L2 directory pipeline arbitration: the write priority, the moves
// between the stages and the queue slot taken into stage 1; the single-slot
// form of the four-thread configuration.
#include <cstdint>
#include <string>

#include "model/nest/l2/dir_write_waiters.hpp"
#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

class DirArbitration : public NestTest {
 protected:
  model::Request_tag& put(model::Request_tag& slot, std::int64_t id, std::int64_t addr, std::int64_t cmd = 6) {
    slot.cmd = cmd;
    slot.request_id = id;
    slot.addr = addr;
    return slot;
  }
  void queue(int q, std::int64_t id, std::int64_t addr) {
    model::L2_dir_queue_tag& queue = g->L2_dir_queue[q];
    put(queue.request[queue.request_num++], id, addr);
  }
  std::int64_t cosk(std::int64_t t) { return call_at(t, m::cosk_L2_dir_arb_gpsctrlx); }
  // Whether a cycle at t (bit 1 clear) moves the write of stage 2 before the
  // read that wants the same read slot: some machine waits for its write.
  bool write_goes_first(std::int64_t t) {
    for (auto& slot : g->L2_dir_read) slot.cmd = 0;
    put(g->L2_dir_stage2[0], 61, 0x000);
    put(g->L2_dir_stage2[2], 62, 0x200, 9);
    cosk(t);
    const bool first = g->L2_dir_read[0].request_id == 62;
    for (auto& slot : g->L2_dir_stage2) slot.cmd = 0;
    return first;
  }
  std::int64_t bren(std::int64_t t) { return call_at(t, m::bren_L2_dir_arb_gpsctrlx); }
};

TEST_F(DirArbitration, WritesGoFirstWithMoreThan50WaitingMachinesOrInL2CyclesWithBit1ClearAndNeverWithNone) {
  if (CORVANE_THREADS == 4) GTEST_SKIP() << "the four-thread configuration has the single-slot form";
  const struct {
    int waiting;
    std::int64_t t;
    bool write_first;
  } cases[] = {{51, 10, true}, {50, 10, false}, {1, 8, true}, {1, 10, false}, {0, 8, false}};
  std::int64_t base = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.waiting) + " waiting at " + std::to_string(k.t));
    base += 100;
    auto& machines = g->L2_slice[0].rc;
    for (int h = 0; h < 80; ++h) {
      machines[h] = {};
      machines[h].cmd = h < k.waiting || h == 79 ? 1 : 0;
      machines[h].state = h < k.waiting ? 5 : 0;
      if (h < k.waiting) model::nest::DirWriteWaiters::mark(*g, h);
      machines[h].request_id = 5000 + h;
    }
    machines[79].request_id = 61;  // the read's machine
    for (auto& slot : g->L2_dir_read) slot.cmd = 0;
    put(g->L2_dir_stage2[0], 61, 0x000);      // read even, read slot 0
    put(g->L2_dir_stage2[2], 62, 0x200, 9);   // write even, read slot 0 as well
    cosk(base + k.t);
    EXPECT_EQ(g->L2_dir_read[0].request_id, k.write_first ? 62 : 61);
    EXPECT_EQ(machines[79].location, k.write_first ? 2 : 3);
    for (auto& slot : g->L2_dir_stage2) slot.cmd = 0;
  }
}

TEST_F(DirArbitration, AMachineWaitsFromItsDirectoryWriteUntilItsStateMovesOnAndOnlyWithACommand) {
  if (CORVANE_THREADS == 4) GTEST_SKIP() << "the four-thread configuration has the single-slot form";
  model::Request_tag& machine = g->L2_slice[0].rc[70];
  put(machine, 300, 0x400);
  EXPECT_FALSE(write_goes_first(8));  // no machine waits yet
  put(g->L2_cac_test[0], 300, 0x400);
  call_at(9, m::put_on_dir_write_q_gpsctrlx);
  ASSERT_EQ(machine.state, 5);
  EXPECT_TRUE(write_goes_first(12));
  machine.cmd = 0;  // freed in the state: it no longer counts
  EXPECT_FALSE(write_goes_first(16));
  machine.cmd = 6;  // and counts again with a command
  EXPECT_TRUE(write_goes_first(20));
  machine.state = 1;  // its state moved on
  EXPECT_FALSE(write_goes_first(24));
  call_at(25, m::put_on_dir_write_q_gpsctrlx);  // a second write of the same machine
  EXPECT_TRUE(write_goes_first(28));
}

TEST_F(DirArbitration, EachStageIsEmptiedBeforeItIsRefilledSoARequestAdvancesOneStageACycle) {
  queue(0, 71, 0x000);
  cosk(20);
  EXPECT_EQ(g->L2_dir_stage1[0].request_id, 71);
  cosk(22);
  EXPECT_EQ(g->L2_dir_stage2[0].request_id, 71);
  EXPECT_EQ(g->L2_dir_stage2[0].location, 0);
  EXPECT_EQ(g->L2_dir_stage1[0].cmd, 0);
  cosk(24);
  EXPECT_EQ(g->L2_dir_read[0].request_id, 71);
  EXPECT_EQ(g->L2_dir_stage2[0].cmd, 0);
}

TEST_F(DirArbitration, TheQueueSlotTakenIsHalfTModTheCount) {
  for (std::int64_t id : {81, 82, 83}) queue(0, id, 0x000);
  for (std::int64_t id : {91, 92}) queue(7, id, 0x080);
  cosk(10);
  EXPECT_EQ(g->L2_dir_stage1[0].request_id, 83);  // 5 mod 3
  EXPECT_EQ(g->L2_dir_stage1_wr[1].request_id, 92);  // 5 mod 2
  EXPECT_EQ(g->L2_dir_queue[0].request_num, 2);
  EXPECT_EQ(g->L2_dir_queue[0].request[1].request_id, 82);
}

TEST_F(DirArbitration, AStage1ReadWaitsWhileARequestOfItsSlotIsInStage2) {
  put(g->L2_dir_read[1], 1, 0x080);  // holds stage 2's read odd
  put(g->L2_dir_stage2[1], 2, 0x080).location = 0;
  put(g->L2_dir_stage1[0], 3, 0x000);
  cosk(30);
  EXPECT_EQ(g->L2_dir_stage1[0].request_id, 3);
  EXPECT_EQ(g->L2_dir_stage2[0].cmd, 0);
  g->L2_dir_stage2[1].location = 1;
  cosk(32);
  EXPECT_EQ(g->L2_dir_stage2[0].request_id, 3);
  EXPECT_EQ(g->L2_dir_stage2[0].location, 0);
}

TEST_F(DirArbitration, Stage1ReadsAreVisitedFromHalfTMod3AndWritesGoToTheirWriteSlot) {
  const struct {
    std::int64_t t;
    std::int64_t winner;
  } cases[] = {{6, 10}, {8, 12}, {10, 12}};  // from slot 0, 1, 2
  for (const auto& k : cases) {
    SCOPED_TRACE(k.t);
    put(g->L2_dir_stage1[0], 10, 0x000);
    put(g->L2_dir_stage1[2], 12, 0x100);
    put(g->L2_dir_stage1_wr[1], 13, 0x080, 9);
    cosk(k.t);
    EXPECT_EQ(g->L2_dir_stage2[0].request_id, k.winner);
    EXPECT_EQ(g->L2_dir_stage2[3].request_id, 13);
    EXPECT_EQ(g->L2_dir_stage2[3].location, 7);
    for (auto& slot : g->L2_dir_stage2) slot.cmd = 0;
    for (auto& slot : g->L2_dir_stage1) slot.cmd = 0;
  }
}

TEST_F(DirArbitration, TheSingleSlotFormMovesOneRequestACycleAndServesNoWrites) {
  put(g->L2_dir_read[0], 1, 0x000);
  put(g->L2_dir_stage2[0], 2, 0x000);
  put(g->L2_dir_stage1[1], 3, 0x080);
  queue(2, 4, 0x000);
  queue(6, 5, 0x000);
  bren(40);
  EXPECT_EQ(g->L2_dir_stage2[0].request_id, 2);  // its read slot is taken
  EXPECT_EQ(g->L2_dir_stage1[1].request_id, 3);
  EXPECT_EQ(g->L2_dir_stage1[2].request_id, 4);  // the queues still refill stage 1
  EXPECT_EQ(g->L2_dir_stage1_wr[0].cmd, 0);
  g->L2_dir_read[0].cmd = 0;
  bren(46);
  EXPECT_EQ(g->L2_dir_read[0].request_id, 2);
  EXPECT_EQ(g->L2_dir_stage2[0].request_id, 4);  // the visit starts at slot 23 mod 3 = 2
  EXPECT_EQ(g->L2_dir_stage2[0].location, 2);
  EXPECT_EQ(g->L2_dir_stage1[1].request_id, 3);
}

}  // namespace
}  // namespace nest_test
