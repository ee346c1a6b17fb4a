// The L1.5 directory stage on CIU requests, with stand-ins for the squash,
// compare, statistics, queue and victim-choice methods it calls: the hit
// update with the recently-used bits, the L1.5-to-L2 signals, the machine
// choice by interleave, the wait for a castout in core queue 7, and the
// retry of a failed request.
#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

using model::l15::kRcMachines;

constexpr auto kCar34 = m::L1_5_car34_gpsctrlx;
constexpr auto kSquash = m::check_ifu_squash_gpsctrlx;
constexpr auto kCompare = m::ciu_addr_compare_gpsctrlx;
constexpr auto kTimes = m::record_dispatch_times_gpsctrlx;
constexpr auto kDelete = m::delete_req_j_from_q_i_gpsctrlx;
constexpr auto kReport = model::methods::L1Dcache::report_L1_5_lmq_gpsctrlx;
constexpr auto kVictim = m::get_L1_5_lru_gpsctrlx;
constexpr auto kKill = m::check_sector_valid_kill_gpsctrlx;
constexpr auto kFailStats = m::L1_5_dispatch_fail_stats_gpsctrlx;

const bool replaced = stand_ins_for<kSquash, kCompare, kTimes, kDelete, kReport, kVictim, kKill, kFailStats>();

constexpr std::int64_t kLine = 0x00045600;  // interleave 0
constexpr std::int64_t kOddLine = kLine + 0x80;
constexpr int kSet = (kLine >> 7) & (model::l15::kSets - 1);

class DirectoryStage : public DriverStepTest {
 protected:
  void SetUp() override {
    DriverStepTest::SetUp();
    stand_in(kSquash).answer = 0;
    stand_in(kCompare).answer = 0;
  }
  // car34 holds a request that dispatch found in core queue 9 with `state`.
  Request_tag& latch(std::int64_t cmd, std::int64_t state, std::int64_t addr, std::int64_t id) {
    model::Core_queue_tag& q = g->core_queue[9];
    q.request[q.request_num] = request(cmd, id, addr);
    q.request_num += 1;
    Request_tag& r = g->car34[0];
    r = request(cmd, id, addr);
    r.state = state;
    r.ciu_queue = 9;
    r.lmqid = 6;
    return r;
  }
  model::L1_5_dir_tag& way(int w) { return g->L1_5_dir[kSet][w]; }
};

TEST_F(DirectoryStage, AtMostTheTwoLatestHitsOfASetKeepTheirRecentlyUsedBit) {
  for (int w : {1, 4, 6}) {
    way(w).valid = 1;
    way(w).addrx = kLine + 0x10000 * w;  // same set, other lines
    way(w).PF = 1;
  }
  Cycle t = 10;
  for (int w : {1, 4, 6}) {
    latch(3, 1, kLine + 0x10000 * w, 20 + w);
    run_at(t += 2, {kCar34});
    EXPECT_EQ(way(w).tstamp, static_cast<std::int64_t>(t));
    EXPECT_EQ(way(w).PF, 0);
    EXPECT_EQ(way(w).cmdx, 3);
    EXPECT_EQ(g->L1_5_lru[kSet].side, w < 4 ? 1 : 0);
  }
  EXPECT_EQ(way(1).RB, 0);
  EXPECT_EQ(way(4).RB, 1);
  EXPECT_EQ(way(6).RB, 1);
  // The last hit passed on to the castout stage and told the L2 side.
  EXPECT_EQ(g->car34[0].cmd, 0);
  EXPECT_EQ(g->car56[0].request_id, 26);
  EXPECT_EQ(g->car56[0].get_rc, 0);
  EXPECT_EQ(k->L1_5_L2_valid, 2);
  EXPECT_EQ(k->L1_5_L2_cmd, 3);
  EXPECT_EQ(k->L1_5_L2_cancel, 1);
  EXPECT_EQ(k->L1_5_L2_addr_low, kLine + 0x60000);
  const auto& reports = stand_in(kReport).seen;
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[2].h, 1);
  EXPECT_EQ(reports[2].k, 1);
  EXPECT_EQ(reports[2].s, 6);
  const auto& deletes = stand_in(kDelete).seen;
  ASSERT_EQ(deletes.size(), 3u);
  EXPECT_EQ(deletes[0].i, 9);
  EXPECT_EQ(out->L1_5_PMU[0][1][2].count, 3);
  EXPECT_EQ(out->L1_5_PMU[1][1][2].count, 3);
}

TEST_F(DirectoryStage, AMissWhoseOnlyMachineStillCastsOutWaitsInQueueSeven) {
  for (int m = 3; m < kRcMachines; m += 2) g->rc_L1_5[m].cmd = 6;
  g->rc_L1_5[1].cast_out = 1;
  latch(6, 2, kOddLine, 30);
  run_at(10, {kCar34});
  const auto& stats = stand_in(kFailStats).seen;
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[0].g, 6);
  EXPECT_EQ(stats[0].f, 0);
  EXPECT_EQ(stats[0].h, model::all_threads_row());
  ASSERT_EQ(g->core_queue[7].request_num, 1);
  EXPECT_EQ(g->core_queue[7].request[0].request_id, 30);
  EXPECT_EQ(g->core_queue[7].request[0].state, 11);
  EXPECT_EQ(stand_in(kDelete).seen.size(), 1u);
  EXPECT_EQ(g->car56[0].cmd, 0) << "it failed";
  EXPECT_EQ(g->core_queue[7].request[0].ready_time, 12) << "retried from queue 7 two cycles later";
  EXPECT_EQ(out->L1_5_PMU[0][1][1].count, 1);
  // A hit in the same situation passes.
  model::L1_5_dir_tag& hit = g->L1_5_dir[kSet + 1][2];
  hit.valid = 1;
  hit.addrx = kOddLine;
  latch(6, 1, kOddLine, 31);
  run_at(12, {kCar34});
  EXPECT_EQ(g->car56[0].request_id, 31);
  EXPECT_EQ(g->car56[0].get_rc, 1);
}

// A load that misses and finds a free machine passes: it counts its four
// sector reads, reports the miss to the load side, has a victim chosen and
// asks the L2 for the line (valid 3) with its machine.
TEST_F(DirectoryStage, ALoadThatMissesChoosesAVictimAndAsksTheL2) {
  latch(3, 2, kLine, 60);
  const long reads = out->read16[0][1].count;
  run_at(10, {kCar34});
  EXPECT_EQ(out->read16[0][1].count, reads + 4);
  EXPECT_EQ(stand_in(kVictim).seen.size(), 1u);
  ASSERT_EQ(stand_in(kReport).seen.size(), 1u);
  EXPECT_EQ(stand_in(kReport).seen[0].h, 4);  // a miss
  EXPECT_EQ(stand_in(kReport).seen[0].s, 6);  // its LMQ entry
  EXPECT_EQ(k->L1_5_L2_valid, 3);
  EXPECT_EQ(k->L1_5_L2_cmd, 3);
  EXPECT_EQ(g->car56[0].request_id, 60);
  EXPECT_EQ(k->L1_5_L2_rc_id, g->car56[0].get_rc);
  EXPECT_EQ(stand_in(kDelete).seen.size(), 1u);
}

TEST_F(DirectoryStage, AFailedHitDropsItsPlannedReturnAndIsRetried) {
  for (int m = 1; m < kRcMachines; m += 2) g->rc_L1_5[m].cmd = 6;
  g->L1_5_dir[kSet + 1][0].valid = 1;
  g->L1_5_dir[kSet + 1][0].addrx = kOddLine;
  latch(1, 1, kOddLine, 40);
  g->reload_bus[2].coming[13].request_id = 40;
  g->reload_bus[2].coming[13].xtime = 13;
  g->reload_bus[2].valid[17].request_id = 40;
  g->reload_bus[2].valid[17].xtime = 17;
  g->recycle_queue[4].request_id = 40;
  g->L1_5_cache_t[1][0].ready_time = 14;
  run_at(10, {kCar34});
  EXPECT_EQ(g->reload_bus[2].coming[13].xtime, 0);
  EXPECT_EQ(g->reload_bus[2].valid[17].xtime, 0);
  EXPECT_EQ(g->recycle_queue[4].request_id, 0);
  EXPECT_EQ(g->L1_5_cache_t[1][0].ready_time, 10) << "the read pipe is free at once";
  EXPECT_EQ(g->core_queue[9].request[0].ready_time, 12);
  EXPECT_EQ(out->L1_5_PMU[0][0][1].count, 1);
  EXPECT_TRUE(stand_in(kFailStats).seen.empty()) << "no free machine is no dispatch failure";
}

// A prefetching load that misses goes on as a miss: counted, its queue entry
// an ordinary load from now on, the L2 asked for the line.
TEST_F(DirectoryStage, APrefetchingLoadThatMissesGoesOnAsAMiss) {
  latch(3, 2, kLine, 51).sub_cmd = 1;
  g->core_queue[9].request[0].sub_cmd = 1;
  run_at(10, {kCar34});
  EXPECT_EQ(g->core_queue[9].request[0].sub_cmd, 0);
  EXPECT_EQ(out->POWER_GPS[23].count, 1);
  EXPECT_EQ(out->POWER_GPS[22].count, 0);
  EXPECT_EQ(g->car56[0].request_id, 51);
  EXPECT_EQ(k->L1_5_L2_valid, 3);
}

TEST_F(DirectoryStage, APrefetchingLoadThatHitsIsRetriedAsAnOrdinaryLoad) {
  way(0).valid = 1;
  way(0).addrx = kLine;
  latch(3, 1, kLine, 50).sub_cmd = 1;
  g->core_queue[9].request[0].sub_cmd = 1;
  run_at(10, {kCar34});
  EXPECT_EQ(g->core_queue[9].request[0].sub_cmd, 0);
  EXPECT_EQ(g->core_queue[9].request[0].ready_time, 12);
  EXPECT_EQ(out->POWER_GPS[22].count, 1);
  EXPECT_EQ(g->car56[0].cmd, 0);
}

}  // namespace
}  // namespace nest_test
