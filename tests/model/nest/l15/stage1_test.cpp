// Stage 1 of the L1.5: the oldest ready request of each kind from the RC
// request queue, the castout wait statistics, the store slot's choice among
// the stage-0 slots, the flush-all stop, and the list of rejected stores.
#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

using model::l15::kNever;

constexpr auto kStage1 = m::L1_5_select_stage1_gpsctrlx;

class Stage1 : public DriverStepTest {
 protected:
  // Entry k of the RC request queue, which then holds at least k + 1.
  Request_tag& queued(int k, std::int64_t cmd, std::int64_t id, std::int64_t ready) {
    if (g->rc_request_num <= k) g->rc_request_num = k + 1;
    Request_tag& e = g->rc_queue[k];
    e = request(cmd, id, 0x1000 * (k + 1));
    e.ready_time = ready;
    return e;
  }
  Request_tag& rejected(std::int64_t id, std::int64_t location, std::int64_t ready, std::int64_t master = 1) {
    Request_tag& e = g->rejected_store[g->rejected_store_num++];
    e = request(4, id, 0x8000 + 0x80 * id);
    e.location = location;
    e.ready_time = ready;
    e.master = master;
    e.state = 5;
    return e;
  }
  Request_tag& group(int k, std::int64_t id) {
    Request_tag& e = g->L1_5_store_q[k];
    e.cmd = 4;
    e.request_id = id;
    e.master = 1;
    e.state = 3;
    return e;
  }
};

TEST_F(Stage1, EachSlotTakesTheOldestReadyRequestOfItsKindTiesToTheHigherIndex) {
  queued(0, 9, 1, 20);
  queued(1, 10, 2, 8);
  queued(2, 9, 3, 8);  // ties with entry 1: the higher index wins
  queued(3, 8, 4, 9);
  queued(4, 14, 5, 7);
  queued(5, 14, 6, 31);  // not ready
  queued(6, 8, 7, 5).maintenance_start = 5;  // the last held entry
  run_at(30, {kStage1});
  EXPECT_EQ(g->stage1_L1_5[0].request_id, 3);
  EXPECT_EQ(g->stage1_L1_5[1].request_id, 7);
  EXPECT_EQ(g->stage1_L1_5[3].request_id, 5);
  EXPECT_EQ(g->stage1_L1_5[2].cmd, 0) << "no store";
  for (int k : {2, 4, 6}) EXPECT_EQ(g->rc_queue[k].ready_time, kNever) << k;
  EXPECT_EQ(g->rc_queue[6].state, 5) << "the castout keeps its ready time in state";
  EXPECT_EQ(g->stage1_L1_5[1].maintenance_start, 30);
  run_at(31, {kStage1});
  EXPECT_EQ(g->stage1_L1_5[0].request_id, 3) << "a full slot keeps its request";
}

TEST_F(Stage1, CastoutWaitsAboveFortyNineAreSummedInTheLastBucket) {
  struct Case {
    Cycle wait;
    int bucket;
    std::int64_t summed;
  } cases[] = {{49, 49, 0}, {60, 50, 60}};
  Cycle t = 100;
  for (const Case& c : cases) {
    g->stage1_L1_5[1].cmd = 0;
    const std::int64_t before = out->L1_5_grant[6][c.bucket].count, sum = out->L1_5_grant[6][51].count;
    queued(0, 8, 1, 0).maintenance_start = static_cast<std::int64_t>(t - c.wait);
    run_at(t, {kStage1});
    EXPECT_EQ(out->L1_5_grant[6][c.bucket].count, before + 1) << c.wait;
    EXPECT_EQ(out->L1_5_grant[6][51].count, sum + c.summed) << c.wait;
    t += 100;
  }
}

TEST_F(Stage1, TheStoreSlotPrefersTheInterleaveSlotZeroLeavesFree) {
  for (Cycle t = 10; t < 50; ++t) {
    g->stage1_L1_5[0] = request(9, 1, 0x0000);  // interleave 0
    g->stage1_L1_5[2].cmd = 0;
    g->stage0_L1_5[1] = request(4, 11, 0x0100);  // interleave 0
    g->stage0_L1_5[3] = request(4, 13, 0x0180);  // interleave 1
    run_at(t, {kStage1});
    const std::int64_t winner = g->stage1_L1_5[2].request_id;
    if (model::l15::kFourThreads) {
      EXPECT_TRUE(winner == 11 || winner == 13);
    } else {
      EXPECT_EQ(winner, 13) << "cycle " << t;
      EXPECT_EQ(g->last_stage0_winner, 3);
    }
    EXPECT_EQ(g->stage0_L1_5[winner == 11 ? 1 : 3].cmd, 0);
  }
}

TEST_F(Stage1, AfterAFlushAllNoStoreEntersStageOne) {
  g->flush_all_t = 20;
  g->stage0_L1_5[0] = request(4, 11, 0x0100);
  queued(0, 14, 5, 0);
  run_at(21, {kStage1});
  EXPECT_EQ(g->stage1_L1_5[2].cmd, 0);
  EXPECT_EQ(g->stage1_L1_5[3].request_id, 5);
  run_at(22, {kStage1}, [&] { g->flush_all_t = 22; });
  EXPECT_EQ(g->stage1_L1_5[2].request_id, 11) << "up to the flush cycle itself";
}

TEST_F(Stage1, TheFurthestRejectedStoreIsReofferedAndTheOtherReadyOnesGoBack) {
  group(0, 21);
  group(3, 22);
  g->L1_5_store_q[3].state = 3;
  Request_tag& pre = g->L1_5_store_q_pre[5];
  pre = request(5, 24, 0x9000);
  pre.master = 3;
  rejected(21, 1, 10);
  rejected(22, 2, 10).state = 4;  // ties on location 2 with the next: the later one wins
  rejected(23, 2, 10, 2).state = 4;
  rejected(25, 3, 40);            // not ready: keeps its place
  rejected(24, 1, 10, 3);
  run_at(10, {kStage1});
  EXPECT_EQ(g->stage1_L1_5[2].request_id, 23);
  EXPECT_EQ(words().cc, 1);
  EXPECT_EQ(g->stage0_stwcx[0].in_progress, 1) << "a store-conditional re-offered";
  EXPECT_EQ(g->rejected_store_num, 1);
  EXPECT_EQ(g->rejected_store[0].request_id, 25);
  EXPECT_EQ(g->rejected_store[1].cmd, 0);
  EXPECT_EQ(g->L1_5_store_q[0].state, 5);
  EXPECT_EQ(g->L1_5_store_q[3].state, 4) << "state 4 returns as 4";
  for (int k : {0, 3}) {
    EXPECT_EQ(g->L1_5_store_q[k].location, 0);
    EXPECT_EQ(g->L1_5_store_q[k].ready_time, 10);
  }
  EXPECT_EQ(pre.state, 5);
  EXPECT_EQ(pre.ready_time, 10);
}

// Past cycle 999,999,999 (the Part's "never") a request that stage 1 has
// taken and that waits for its dispatch in the queue is still not ready.
class Stage1LongRun : public NestTest {};

TEST_F(Stage1LongRun, ATakenRequestIsNotTakenAgainPastCycle999999999) {
  constexpr std::int64_t kLate = 1000000100;
  jump_to(kLate);
  g->rc_request_num = 2;
  for (int k : {0, 1}) {
    Request_tag& e = g->rc_queue[k];
    e = {};
    e.cmd = 9;
    e.request_id = 40 + k;
    e.addr = 0x1000 * (k + 1);
  }
  g->rc_queue[0].ready_time = kNever;  // taken, in stage 2 by now
  g->rc_queue[1].ready_time = kLate - 50;
  call_at(kLate, kStage1);
  EXPECT_EQ(g->stage1_L1_5[0].request_id, 41);
  EXPECT_EQ(g->rc_queue[0].ready_time, kNever);
}

TEST_F(Stage1, ARejectedStoreWhoseGroupIsGoneIsARuntimeError) {
  rejected(21, 1, 10);
  rejected(22, 1, 10);
  EXPECT_EXIT((stdout_to_stderr(), run_at(10, {kStage1})), testing::ExitedWithCode(1), "code 15");
}

}  // namespace
}  // namespace nest_test
