// The L1.5 dispatch selection: the odd-cycle pre-selection, the even-cycle
// selection with its gates (RC and store-prefetch machines by interleave,
// request times, the reload-bus throttle, blocked cycles) and the bypass
// request.
#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

using model::l15::kFourThreads;
using model::l15::kRcMachines;

constexpr auto kPre = m::L1_5_pre_select_dispatch_gpsctrlx;
constexpr auto kSelect = m::L1_5_select_dispatch_gpsctrlx;
constexpr std::int64_t kEven = 0x0000, kOdd = 0x0080;
// Cycles by which a blocked cycle puts off the next dispatch.
constexpr std::int64_t kHold = kFourThreads ? 4 : 2;

class DispatchSelect : public DriverStepTest {
 protected:
  void SetUp() override {
    DriverStepTest::SetUp();
    // Many tests run kSelect with no kPre step before it, so the flag is set by hand.
    g->pre_selected_dispatch = 1;
  }
  Request_tag& queued(int queue, std::int64_t cmd, std::int64_t id, std::int64_t addr, std::int64_t ready) {
    model::Core_queue_tag& q = g->core_queue[queue];
    Request_tag& e = q.request[q.request_num++];
    e = request(cmd, id, addr);
    e.ready_time = ready;
    e.ciu_queue = queue;
    return e;
  }
  void empty_queues() {
    for (model::Core_queue_tag& q : g->core_queue) {
      for (Request_tag& e : q.request) e.cmd = 0;
      q.request_num = 0;
    }
    // A request left here by an earlier row would be taken for a bypass request by the next
    // selection.
    g->dispatch_L1_5[0].cmd = 0;
  }
  // The ring has one slot per cycle modulo 20, so the stored cycle must match; a block from 20
  // cycles ago does not count.
  bool blocked(Cycle t) { return g->block_ciu_dispatch[t % 20].xt == static_cast<std::int64_t>(t); }
};

TEST_F(DispatchSelect, PreSelectionSeesARequestOneCycleBeforeItIsReady) {
  struct Case {
    std::int64_t ready;
    bool seen;
  } cases[] = {{0, false}, {21, true}, {20, true}, {22, false}};
  Cycle t = 20;
  for (const Case& c : cases) {
    empty_queues();
    // Table times are relative to cycle 20: in the third row t is 40, so 20 becomes 40, ready in
    // that very cycle. A ready time of 0 is not shifted, since zero itself is the case under test:
    // such a request is not seen, however late it is.
    queued(9, 3, 50, kEven, c.ready + static_cast<std::int64_t>(t) - 20);
    if (c.ready == 0) g->core_queue[9].request[0].ready_time = 0;
    EXPECT_EQ(run_at(t, {kPre}) == 1, c.seen) << "ready time " << c.ready;
    if (c.seen) {
      EXPECT_EQ(words().i, 9);
      EXPECT_EQ(words().j, 0);
      EXPECT_EQ(words().c, 3);
      EXPECT_EQ(words().o, 50);
      EXPECT_EQ(words().e, 0) << "machine 0 serves the even interleave";
    }
    t += 10;
  }
  empty_queues();
  // A ready time of 1 would be seen at once, so the full machine count alone explains the refusal.
  queued(9, 3, 51, kEven, 0).ready_time = 1;
  g->L1_5_rcq_num = kRcMachines;
  EXPECT_EQ(run_at(t, {kPre}), 0) << "every RC machine in use";
}

TEST_F(DispatchSelect, BothScansPassTheEmptyQueuesAndEndPastTheLastQueue) {
  constexpr int kQueues = model::l15::kCoreQueues;
  struct Case {
    const char* what;
    std::int64_t ready;  // of a request in the last queue; 0 for none
    std::int64_t pre_selected;
    bool found;
    std::int64_t c;  // the selection's `c` word
  } cases[] = {{"no request", 0, 1, false, 1},
               {"no request and nothing pre-selected", 0, 0, false, 0},
               {"a ready request in the last queue", 1, 1, true, 1},
               {"a request in the last queue that is not ready", 1000, 1, false, 1}};
  // Pre-selection runs on an odd cycle and selection on the even one after it; steps of 10 keep
  // that parity.
  Cycle t = 21;
  for (const Case& c : cases) {
    empty_queues();
    if (c.ready != 0) queued(kQueues - 1, 3, 120, kEven, c.ready);
    g->pre_selected_dispatch = c.pre_selected;
    // No row expects 7, so a value left over cannot pass the check of `c`.
    words().c = 7;
    EXPECT_EQ(run_at(t, {kPre}) == 1, c.found) << c.what;
    EXPECT_EQ(words().i, c.found ? kQueues - 1 : kQueues) << c.what;
    EXPECT_EQ(run_at(t + 1, {kSelect}) == 1, c.found) << c.what;
    EXPECT_EQ(words().i, c.found ? kQueues - 1 : kQueues) << c.what;
    EXPECT_EQ(words().c, c.c) << c.what;
    t += 10;
  }
}

TEST_F(DispatchSelect, QueueSevenTakesTheSmallestCoreQueueNumberTiesToTheHigherIndex) {
  // The number compared is the one the entry carries: 9 for request 60 and 8 for the rest. Request
  // 63 drops out by its state, so 61 and 62 tie and the higher index wins.
  queued(7, 3, 60, kEven, 1).ciu_queue = 9;
  queued(7, 3, 61, kEven, 1).ciu_queue = 8;
  queued(7, 3, 62, kEven, 1).ciu_queue = 8;
  queued(7, 3, 63, kEven, 1).ciu_queue = 8;
  g->core_queue[7].request[3].state = 10;  // suspended: not a candidate
  EXPECT_EQ(run_at(21, {kPre}), 1);
  EXPECT_EQ(words().o, 62);
  EXPECT_EQ(run_at(22, {kSelect}), 1);
  EXPECT_EQ(g->dispatch_L1_5[0].request_id, 62);
  // The queue that holds the request is recorded, not the core queue number 8 it carries.
  EXPECT_EQ(g->dispatch_L1_5_ciu_queue, 7);
  EXPECT_EQ(g->core_queue[7].request[2].ready_time, kFourThreads ? 1 : 26);
}

TEST_F(DispatchSelect, AQueueWhoseRequestHasNoMachineOfItsInterleaveIsPassedOver) {
  if constexpr (kFourThreads) GTEST_SKIP() << "no machine search with four threads";
  // Takes the odd machines; machine 0 is taken further down. Queue 8 offers 70, which is odd and
  // finds none. Its neighbour 71 is even and could use machine 2, but it is not tried, so queue 9
  // gets its turn.
  for (int m = 1; m < kRcMachines; m += 2) g->rc_L1_5[m].cmd = 3;
  queued(8, 7, 70, kOdd, 1);
  queued(8, 7, 71, kEven, 1);
  queued(9, 3, 72, kEven, 1);
  g->rc_L1_5[0].cmd = 3;
  EXPECT_EQ(run_at(21, {kPre}), 1);
  EXPECT_EQ(words().i, 9) << "not the next request of queue 8";
  EXPECT_EQ(words().e, 2) << "the first free even machine";
  EXPECT_EQ(run_at(22, {kSelect}), 1);
  EXPECT_EQ(g->dispatch_L1_5[0].request_id, 72);
  EXPECT_EQ(g->dispatch_L1_5_ciu_queue, 9);
  EXPECT_EQ(g->dispatch_L1_5_interleave, 0);
  EXPECT_EQ(g->core_queue[9].request[0].ready_time, 26);
}

TEST_F(DispatchSelect, ABlockedCyclePushesTheFirstCandidateAndHoldsTheNextDispatch) {
  struct Case {
    std::int64_t cmd;
    int queue;
  } cases[] = {{3, 9}, {5, 11}};
  Cycle t = 20;
  for (const Case& c : cases) {
    empty_queues();
    queued(c.queue, c.cmd, 80, kEven, 1);
    // Steps of 20 come back to the same slot, so each row has to store its own cycle.
    g->block_ciu_dispatch[t % 20].xt = static_cast<std::int64_t>(t);
    EXPECT_EQ(run_at(t, {kSelect}), 0) << c.cmd;
    EXPECT_EQ(g->core_queue[c.queue].request[0].ready_time, static_cast<std::int64_t>(t + 4));
    // An L2 prefetch, command 5, is held by a request time of its own, so the two rows look at
    // different fields.
    EXPECT_EQ(c.cmd == 5 ? g->L2pref_request_time : g->ciu_request_time, static_cast<std::int64_t>(t + kHold));
    EXPECT_EQ(g->dispatch_L1_5[0].cmd, 0);
    t += 20;
  }
}

TEST_F(DispatchSelect, AnInstructionFetchWaitsWhileReturnBusTwoIsReserved) {
  const Cycle t = 20;
  queued(10, 1, 90, kEven, 1);
  // Bus reservations sit in a ring of 10 slots, again with the cycle stored for comparison.
  g->di_side_busy[2][t % 10].xt = static_cast<std::int64_t>(t);
  const std::int64_t answer = run_at(t, {kSelect});
  EXPECT_EQ(answer, kFourThreads ? 1 : 0) << "no throttle with four threads";
  if constexpr (kFourThreads) return;
  EXPECT_FALSE(blocked(t)) << "queue 10 passes a throttled request over";
  EXPECT_EQ(g->core_queue[10].request[0].ready_time, 1);

  // Queue 7's candidate is refused, counted, and blocks the cycle.
  empty_queues();
  queued(7, 2, 91, kEven, 1);
  const Cycle t2 = 30;
  g->di_side_busy[2][t2 % 10].xt = static_cast<std::int64_t>(t2);
  const std::int64_t refused = out->L1_5_DISP_REJ[0][9][2].count;
  const std::int64_t all = out->L1_5_DISP_REJ[model::all_threads_row()][9][2].count;
  EXPECT_EQ(run_at(t2, {kSelect}), 0);
  EXPECT_EQ(out->L1_5_DISP_REJ[0][9][2].count, refused + 1);
  EXPECT_EQ(out->L1_5_DISP_REJ[model::all_threads_row()][9][2].count, all + 1);
  EXPECT_TRUE(blocked(t2));
  EXPECT_EQ(g->core_queue[7].request[0].ready_time, static_cast<std::int64_t>(t2 + 4));
  // Builds with four threads have returned above, so the hold is the plain 2.
  EXPECT_EQ(g->ciu_request_time, static_cast<std::int64_t>(t2 + 2));
}

TEST_F(DispatchSelect, TheBypassRequestIsDispatchedUnlessTheCycleIsBlocked) {
  queued(9, 3, 95, kEven, 1);
  queued(9, 3, 96, kEven, 1);
  // A bypass request is a copy of a queue entry placed here before the step. Request 96 goes out
  // although 95 stands ahead of it in the queue, and without four threads its original is pushed
  // back to 20 + 4.
  g->dispatch_L1_5[0] = g->core_queue[9].request[1];
  g->dispatch_L1_5_ciu_queue = 9;
  g->flush_all_t = 5;  // no core request is selected after a flush-all
  EXPECT_EQ(run_at(20, {kSelect}), 1);
  EXPECT_EQ(words().cc, 1000);
  EXPECT_EQ(words().o, 96);
  EXPECT_EQ(g->core_queue[9].request[1].ready_time, kFourThreads ? 1 : 24);
  g->block_ciu_dispatch[22 % 20].xt = 22;
  EXPECT_EQ(run_at(22, {kSelect}), 0);
  // A blocked bypass request is dropped, not kept for the next cycle.
  EXPECT_EQ(g->dispatch_L1_5[0].cmd, 0);
  EXPECT_EQ(g->ciu_request_time, 22 + kHold);
}

TEST_F(DispatchSelect, ABypassRequestMissingFromItsQueueStopsTheRun) {
  if constexpr (kFourThreads) GTEST_SKIP() << "no look-up with four threads";
  g->dispatch_L1_5[0] = request(3, 97, kEven);
  g->dispatch_L1_5[0].ready_time = 17;
  // Names a queue that holds nothing, so the look-up of the original must fail.
  g->dispatch_L1_5_ciu_queue = 9;
  EXPECT_EXIT(run_at(20, {kSelect}), testing::ExitedWithCode(1),
              " fast path id 97 cmd 3 queue 9 ready time 17 couldnt find t 20");
}

TEST_F(DispatchSelect, WithEveryMachineInUseOnlyAnL2PrefetchIsSelected) {
  // An L2 prefetch needs a store-prefetch machine and no RC machine, so 101 is selected although
  // queue 9 also holds a ready request.
  g->L1_5_rcq_num = kRcMachines;
  queued(9, 3, 100, kEven, 1);
  queued(11, 5, 101, kOdd, 1);
  EXPECT_EQ(run_at(20, {kSelect}), 1);
  EXPECT_EQ(g->dispatch_L1_5[0].request_id, 101);
  // Cleared so that the next step does not send it as a bypass request. By cycle 30 the queue
  // entry is ready again, so the lack of a machine is what refuses it.
  g->dispatch_L1_5[0].cmd = 0;
  g->pf2_num = g->pf2_num_o = 0;
  EXPECT_EQ(run_at(30, {kSelect}), 0) << "no store-prefetch machine";
}

TEST_F(DispatchSelect, WhileASyncWaitsStageThreeWorkBlocksAboutThreeCyclesInFour) {
  g->condition_block_ciu = 1;
  g->stage3_L1_5[1] = request(9, 5, kEven);
  g->stage3_L1_5[1].op_count = 3;
  int blocks = 0;
  const int kCycles = 400;
  for (int n = 0; n < kCycles; ++n) {
    // A block may cover t and t + 2, so steps four cycles apart do not see each other's blocks.
    const Cycle t = 20 + 4 * static_cast<Cycle>(n);
    run_at(t, {kSelect});
    if (blocked(t)) {
      ++blocks;
      EXPECT_TRUE(blocked(t + 2)) << "more than two operations block t + 2";
    }
  }
  // The bounds are 260 and 340 of 400 steps, wide around 300 because the share is only
  // approximate.
  EXPECT_GT(blocks, kCycles * 65 / 100);
  EXPECT_LT(blocks, kCycles * 85 / 100);
  EXPECT_EQ(g->store_starved_cyc, 0) << "stages 1 and 2 were empty";
}

TEST_F(DispatchSelect, InstructionRequestsOfQueueSevenWaitForTheInstructionSideTime) {
  g->ciu_request_time = 0;
  g->ciu_request_time_iside = 30;
  // At cycle 20 request 110 is ready and moves to 30, while 111 is not ready before 25 and keeps
  // its time. Request 112 is ready too, but its command 3 is no instruction request.
  queued(7, 1, 110, kEven, 5);
  queued(7, 2, 111, kEven, 25);
  queued(7, 3, 112, kEven, 5).state = 10;
  run_at(20, {kSelect});
  EXPECT_EQ(g->core_queue[7].request[0].ready_time, 30);
  EXPECT_EQ(g->core_queue[7].request[1].ready_time, 25) << "not ready yet";
  EXPECT_EQ(g->core_queue[7].request[2].ready_time, 5);
}

}  // namespace
}  // namespace nest_test
