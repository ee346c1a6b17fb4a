// The alternative sync drains: which older store each takes into a stage-1
// slot, when an older store read holds the sync back, and when the sync may
// finish; the full sync queue.
#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

constexpr auto kCount = m::count_store_sectors_gpsctrlx;
const bool replaced = stand_ins_for<kCount>();

class SyncDrains : public DriverStepTest {
 protected:
  void SetUp() override {
    DriverStepTest::SetUp();
    fresh();
  }
  // An empty queue but for the sync: entry 3, id 50, thread 0, ready at once;
  // stage-1 slot 2 free.
  void fresh() {
    for (Request_tag& e : g->L1_5_store_q) e.cmd = 0;
    g->stage1_L1_5[2].cmd = 0;
    sync_ = &store(3, 50, 0, 0, 0);
    sync_->sub_cmd = 7;
  }
  Request_tag& store(int e, std::int64_t id, std::int64_t thread, std::int64_t state, std::int64_t ready) {
    Request_tag& r = g->L1_5_store_q[e];
    r = request(4, id, 0x1000 + 0x80 * e, thread);
    r.state = state;
    r.ready_time = ready;
    return r;
  }
  // Runs the drain at t with the sync's words; true when it finished or
  // scheduled the sync.
  bool drain(Cycle t, model::MethodId id) {
    run_at(t, {id}, [this] {
      words().x = 3;
      words().a = 50;
      words().i = 2;
      words().y = -1;
    });
    return sync_->birth_t != 0 || sync_->cmd == 0;
  }
  std::int64_t taken() const { return g->stage1_L1_5[2].cmd != 0 ? g->stage1_L1_5[2].request_id : 0; }
  Request_tag* sync_ = nullptr;
};

TEST_F(SyncDrains, TheFirstDrainTakesAReadyOlderStoreOfAnyThreadOrWaits) {
  store(1, 40, 1, 3, 0);  // older, not ready
  store(5, 45, 1, 5, 20);  // older, ready only after 20
  EXPECT_FALSE(drain(10, m::sync_opt0_gpsctrlx));
  EXPECT_EQ(taken(), 0);
  EXPECT_FALSE(drain(22, m::sync_opt0_gpsctrlx));
  EXPECT_EQ(taken(), 45);
  EXPECT_EQ(words().x, 5);
  EXPECT_EQ(stand_in(kCount).calls(), 1);
  for (int e : {1, 5}) g->L1_5_store_q[e].cmd = 0;
  g->rc_L1_5[6] = request(4, 44, 0x2000, 1);
  EXPECT_FALSE(drain(24, m::sync_opt0_gpsctrlx));
  EXPECT_EQ(words().y, 6) << "an older store read holds the sync";
  g->rc_L1_5[6].cmd = 0;
  EXPECT_TRUE(drain(26, m::sync_opt0_gpsctrlx));
}

TEST_F(SyncDrains, TheSecondDrainCountsOnlyTheSyncsThread) {
  store(1, 40, 1, 5, 0);
  g->rc_L1_5[6] = request(4, 44, 0x2000, 1);
  EXPECT_TRUE(drain(10, m::sync_opt1_gpsctrlx));
  EXPECT_EQ(words().b, 0);
  EXPECT_EQ(taken(), 0);
}

TEST_F(SyncDrains, TheThirdDrainTakesAnotherThreadsStoreAndFinishesInTheSamePass) {
  store(1, 40, 0, 5, 0);
  EXPECT_FALSE(drain(10, m::sync_opt2_gpsctrlx));
  EXPECT_EQ(taken(), 40);
  EXPECT_EQ(words().y, 1);
  g->L1_5_store_q[1].cmd = 0;
  g->stage1_L1_5[2].cmd = 0;
  store(7, 41, 1, 5, 0);
  EXPECT_TRUE(drain(12, m::sync_opt2_gpsctrlx));
  EXPECT_EQ(taken(), 41);
}

TEST_F(SyncDrains, TheFourthDrainPrefersGatheringStoresAndTheEarliestReadyBelowTheThreadsOwnSync) {
  struct Case {
    const char* what;
    bool own_sync;
    std::int64_t expected;
  } cases[] = {{"no sync of the thread", false, 44}, {"a sync of the thread at 43", true, 42}};
  Cycle t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    store(1, 41, 1, 5, 3);
    store(2, 42, 1, 0, 2);
    store(4, 44, 1, 2, 5);
    store(5, 45, 1, 3, 0);   // taken into stage 0: no candidate
    store(6, 46, 1, 4, 30);  // not ready yet
    if (c.own_sync) store(7, 43, 1, 0, 99).sub_cmd = 6;
    EXPECT_TRUE(drain(t, m::sync_opt3_gpsctrlx));
    EXPECT_EQ(words().h, 1);
    EXPECT_EQ(taken(), c.expected);
    if (c.own_sync) EXPECT_EQ(words().cc, 43);
    t += 10;
  }
  // An older store of the sync's own thread is taken first and ends the pass.
  fresh();
  store(1, 40, 0, 5, 0);
  store(4, 44, 1, 2, 5);
  EXPECT_FALSE(drain(t, m::sync_opt3_gpsctrlx));
  EXPECT_EQ(words().h, 0);
  EXPECT_EQ(taken(), 40);
}

TEST_F(SyncDrains, AFullSyncQueueStopsTheRun) {
  sync_->birth_t = 5;
  g->sync_request_num = 70;
  EXPECT_EXIT(run_at(10, {m::sync_finish_gpsctrlx}, [this] { words().x = 3; }), testing::ExitedWithCode(1),
              "ERROR: the sync queue is full \\(70 entries\\) for request id 50 t 10.000000");
}

}  // namespace
}  // namespace nest_test
