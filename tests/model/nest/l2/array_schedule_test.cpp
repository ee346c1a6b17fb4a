// The L2 array scheduling, one L2 cycle at a time: refresh periods, the
// demand head and its waits, miss notices, reservations, the stage-1 pass and
// fill, the extra refresh and the queue refusals. The reload-bus, directory
// and castout methods it calls are stand-ins.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

constexpr bool kFour = CORVANE_THREADS == 4;

// This runs during static initialization, before any test. The && chain stops at the first call
// that returns false, and the methods after it would then not be replaced.
const bool replaced = stand_in_for<m::test_reload_bus_gpsctrlx>() && stand_in_for<m::set_reload_bus_gpsctrlx>() &&
                      stand_in_for<m::update_L2_dir_gpsctrlx>() && stand_in_for<m::put_on_dir_write_q_gpsctrlx>() &&
                      stand_in_for<m::rd_release_gpsctrlx>() && stand_in_for<m::send_castout_to_L3_gpsctrlx>() &&
                      stand_in_for<m::drop_ci_co_machine_gpsctrlx>() && stand_in_for<m::co_unsuspend_gpsctrlx>();

class ArraySchedule : public NestTest {
 protected:
  // No refresh period begins, every bank counts as refreshed and both flows
  // are long free.
  void quiet() {
    g->L2_refresh_t = 1000000;
    for (auto& bank : g->L2_cac_bank) bank.refresh = 0;
    g->L2_cache_flow_read_t = g->L2_cache_flow_write_t = -100;
  }
  model::Request_tag& queue(int q, int pos, std::int64_t cmd, std::int64_t bank, std::int64_t ready_time = 0) {
    model::L2_cac_queue_tag& queue = g->L2_cac_queue[q];
    // The count grows to cover pos but never shrinks, and positions below pos are not filled in. A
    // test that wants the queue empty again has to reset request_num itself.
    if (queue.request_num <= pos) queue.request_num = pos + 1;
    model::Request_tag& r = queue.request[pos];
    r.cmd = cmd;
    r.cac_bank = bank;
    r.addr = bank * 128;
    // The id tells where a request was queued: queue 1, position 0 gives 110 and queue 5, position
    // 0 gives 150. Messages and moved requests are checked against it.
    r.request_id = 100 + 10 * q + pos;
    r.ready_time = ready_time;
    return r;
  }
  void book(std::int64_t bank, std::int64_t cycle, std::int64_t cmd) {
    // The bookings form a ring of 50 cycles, so cycles 100 and 150 share slot 0. That is why the
    // slot also stores its full cycle, which booked() compares.
    g->interleave[bank][0].used[cycle % 50] = {cycle, 1, 0, cmd};
  }
  bool booked(std::int64_t bank, std::int64_t cycle, std::int64_t cmd) const {
    const model::Used4_tag& slot = g->interleave[bank][0].used[cycle % 50];
    return slot.xtime == cycle && slot.request_cmd == cmd;
  }
  std::int64_t dispatch(std::int64_t t) { return call_at(t, m::dispatch_L2_cac_gpsctrlx); }
  std::int64_t busy(int j) const { return out->L2_cac_busy[1][j].count; }
};

TEST_F(ArraySchedule, TheFirstL2CycleRefusesAPatternRowWithoutItsEndMark) {
  // Column 3 holds the row's end mark 9, and overwriting it leaves the row without one.
  g->intlv_req[1][2][3].use = 0;  // the shipped row 2 of the writes is 0, 0, 1, 9
  EXPECT_EXIT(dispatch(0), testing::ExitedWithCode(1),
              " L2 bank pattern intlv_req kind 1 row 2 has no end mark 9 in its 50 columns t 0.000000 ");
  for (auto& kind : g->intlv_req)
    for (auto& row : kind)
      for (auto& column : row) column.use = 0;
  // With every row broken, the first one in order is reported. The check still runs because the
  // dispatch above took place in a child process, so the first L2 cycle is yet to come here.
  EXPECT_EXIT(dispatch(0), testing::ExitedWithCode(1), "intlv_req kind 0 row 0 has no end mark");
}

TEST_F(ArraySchedule, APeriodBeginsByQueueingTheUnrefreshedBanksAndEndsTheRunWithARefreshStillQueued) {
  dispatch(0);
  EXPECT_EQ(g->L2_refresh_t, 320);
  EXPECT_EQ(g->L2_cac_queue[4].request_num, 0);
  // Bank 1 counts as refreshed, so the new period passes over it and the first request left in the
  // queue is for bank 2.
  g->L2_cac_bank[1].refresh = 0;
  dispatch(320);
  const model::L2_cac_queue_tag& refreshes = g->L2_cac_queue[4];
  ASSERT_EQ(refreshes.request_num, (kFour ? 4 : 8) - 2);  // bank 0's refresh started at once
  EXPECT_EQ(refreshes.request[0].addr, 2 * 128);
  EXPECT_EQ(refreshes.request[0].cac_bank, 2);
  // The queued refreshes become ready 30 cycles into the period: 320 + 30 = 350.
  EXPECT_EQ(refreshes.request[0].ready_time, 350);
  EXPECT_TRUE(booked(0, 320, 9));
  // The next period is pulled forward to 322, when the refreshes queued at 320 are still waiting.
  g->L2_refresh_t = 322;
  EXPECT_EXIT(dispatch(322), testing::ExitedWithCode(1),
              " L2 read cac refresh num " + std::to_string(refreshes.request_num) + " t 322.000000 ");
}

TEST_F(ArraySchedule, TheDemandHeadCountsItsWaitOnceAndEachBlockedL2CycleByItsCause) {
  quiet();
  queue(3, 0, 6, 1, 96);
  // Both L2 cycles find bank 1 taken, so the head is blocked by its bank before any other cause
  // comes into play.
  book(1, 100, 8);
  book(1, 102, 8);
  stand_in(m::test_reload_bus_gpsctrlx).answer = 0;
  dispatch(100);
  dispatch(102);
  // The wait is 100 - 96 = 4 and is added at cycle 100 alone. The blocked cycles are counted apart
  // from it, two for each of the two L2 cycles.
  EXPECT_EQ(busy(1), 4);
  EXPECT_EQ(busy(3 + 8), 4);
  // A read flow used at 102 still blocks the L2 cycle at 104 but not the one at 106. Both causes
  // add to counter 3.
  g->L2_cache_flow_read_t = 102;
  dispatch(104);
  EXPECT_EQ(busy(3), 2);  // the read flow (with four threads, which have none, the reload bus)
  dispatch(106);
  EXPECT_EQ(busy(3), 4);  // the reload bus
  EXPECT_EQ(stand_in(m::set_reload_bus_gpsctrlx).calls(), 0);
  stand_in(m::test_reload_bus_gpsctrlx).answer = 1;
  dispatch(108);
  EXPECT_EQ(g->L2_cac_queue[3].request_num, 0);
  EXPECT_EQ(g->L2_cache_flow_read_t, 108);
  EXPECT_TRUE(booked(1, 108, 6));
  EXPECT_EQ(stand_in(m::set_reload_bus_gpsctrlx).calls(), 1);
  EXPECT_EQ(stand_in(m::update_L2_dir_gpsctrlx).calls(), 1);
  EXPECT_EQ(stand_in(kFour ? m::rd_release_gpsctrlx : m::put_on_dir_write_q_gpsctrlx).calls(), 1);
  EXPECT_EQ(busy(1), 4);
}

TEST_F(ArraySchedule, ARefreshTakingTheArraysWhileADemandWaitsCountsTwoCycles) {
  quiet();
  queue(4, 0, 9, 3, 90);
  queue(3, 0, 6, 1, 100);
  dispatch(100);
  // The refresh has been ready since 90 and goes first, although its bank 3 is not the one the
  // demand needs.
  EXPECT_EQ(g->L2_cac_queue[4].request_num, 0);
  EXPECT_EQ(g->L2_cac_queue[3].request_num, 1);
  EXPECT_EQ(busy(2), 2);
  EXPECT_EQ(g->L2_cache_flow_read_t, -100);  // a queued refresh takes no flow
}

TEST_F(ArraySchedule, AMissNoticeIsTestedUntilTwoCyclesAfterItsReadyTimeThenDroppedUncounted) {
  quiet();
  queue(3, 0, 10, 2, 100);
  stand_in(m::test_reload_bus_gpsctrlx).answer = 0;
  dispatch(100);
  dispatch(102);
  EXPECT_EQ(stand_in(m::test_reload_bus_gpsctrlx).calls(), 2);
  // At 104 the notice is more than two cycles past its ready time of 100, so it leaves the queue
  // without another test of the bus.
  dispatch(104);
  EXPECT_EQ(stand_in(m::test_reload_bus_gpsctrlx).calls(), 2);
  EXPECT_EQ(g->L2_cac_queue[3].request_num, 0);
  for (int j = 1; j < 20; ++j) EXPECT_EQ(busy(j), 0) << j;

  stand_in(m::test_reload_bus_gpsctrlx).answer = 1;
  queue(3, 0, 10, 2, 106);
  dispatch(106);
  EXPECT_EQ(g->L2_cac_queue[3].request_num, 0);
  // An accepted notice takes the read flow, yet it books no bank and sets no reload bus.
  EXPECT_EQ(g->L2_cache_flow_read_t, 106);
  EXPECT_FALSE(booked(2, 106, 10));
  EXPECT_EQ(stand_in(m::set_reload_bus_gpsctrlx).calls(), 0);
}

TEST_F(ArraySchedule, DemandsAtPositions1To5ReserveTheirBanksOneCycleLater) {
  quiet();
  // A refused reload bus keeps the head in place, so the other requests stay at the positions they
  // were given.
  stand_in(m::test_reload_bus_gpsctrlx).answer = 0;
  for (int p = 0; p < 7; ++p) queue(3, p, p == 2 ? 10 : 6, p % 4, 100);
  dispatch(100);
  for (int b = 0; b < 4; ++b) EXPECT_EQ(g->demand_bank[b].reserve, 0);
  run_cycles(1);
  // Positions 1, 3, 4 and 5 map to banks 1, 3, 0 and 1, so bank 1 is reserved twice. Position 2 is
  // a miss notice and position 6 lies out of range, which leaves bank 2 at 0.
  const int reserved[4] = {kFour ? 0 : 1, kFour ? 0 : 2, 0, kFour ? 0 : 1};  // positions 1, 3, 4, 5
  for (int b = 0; b < 4; ++b) EXPECT_EQ(g->demand_bank[b].reserve, reserved[b]) << b;
  EXPECT_EQ(g->L2_cac_queue[3].request[0].count, 0);
  EXPECT_EQ(g->L2_cac_queue[3].request[6].count, 0);
}

TEST_F(ArraySchedule, TheStage1PassStartsAtSlotHalfTMod3) {
  const struct {
    std::int64_t t;
    int started;
  } cases[] = {{200, 1}, {202, 2}, {204, 0}, {206, 1}};
  // Half of 200 is 100, and 100 mod 3 is 1; 202 gives 2, 204 gives 0 and 206 gives 1 again.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.t);
    quiet();
    g->L2_cac_stage1[0] = queue(0, 0, 6, 0);
    g->L2_cac_stage1[1] = queue(1, 0, 5, 1);
    g->L2_cac_stage1[2] = queue(2, 0, 8, 2);
    // The requests were built in the queues just to be copied, and emptying the queues leaves them
    // in the stage-1 slots alone.
    for (int q = 0; q < 3; ++q) g->L2_cac_queue[q].request_num = 0;
    // The slots are filled by hand, without the step that reserves a bank for the request it
    // takes, so the reservations are made by hand as well.
    for (auto& bank : g->demand_bank) bank.reserve = 1;
    dispatch(k.t);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(g->L2_cac_stage1[s].cmd == 0, s == k.started) << s;
    for (auto& s : g->L2_cac_stage1) s.cmd = 0;
  }
  EXPECT_EQ(stand_in(m::send_castout_to_L3_gpsctrlx).calls(), 1);
  EXPECT_EQ(stand_in(m::drop_ci_co_machine_gpsctrlx).cycles, (std::vector<std::int64_t>{200, 206}));
  EXPECT_EQ(stand_in(m::drop_ci_co_machine_gpsctrlx).seen[0].cc, 0);  // a prefetch install's machine
  EXPECT_EQ(g->L2_cache_flow_write_t, 206);
}

TEST_F(ArraySchedule, ACastinIsTakenIntoSlot1WithTheBusCounterAndStartsWithItsLatencyCounted) {
  quiet();
  model::Request_tag& castin = queue(1, 0, 4, 3);
  castin.L1_5_rc_id = 5;
  castin.maintenance_start = 140;
  // The counter has to match the one castin queued. At the end of the test it is back at 0 when
  // another castin is queued, and that mismatch stops the run.
  g->L2_castin_num = 1;
  g->rc_L1_5[5].cast_out = 2;
  dispatch(200);
  EXPECT_EQ(g->L2_cac_stage1[1].cmd, 4);
  EXPECT_EQ(g->L2_castin_num, 0);
  EXPECT_EQ(g->demand_bank[3].reserve, kFour ? 0 : 1);
  // The L1.5 machine keeps its castout state until cycle 212, twelve cycles after the castin was
  // taken into the slot.
  reach(212);
  EXPECT_EQ(g->rc_L1_5[5].cast_out, 2);
  run_cycles(1);
  EXPECT_EQ(g->rc_L1_5[5].cast_out, 0);
  EXPECT_EQ(stand_in(m::co_unsuspend_gpsctrlx).calls(), 1);

  dispatch(214);
  EXPECT_EQ(g->L2_cac_stage1[1].cmd, 0);
  EXPECT_EQ(g->L1_5_bus_to_L2_busy, 214);
  EXPECT_EQ(out->L1_5_grant[12][50].count, 1);
  // The first counter holds the number of castins and this one their latency: 214 - 140 = 74.
  EXPECT_EQ(out->L1_5_grant[12][51].count, 74);
  ASSERT_EQ(stand_in(m::drop_ci_co_machine_gpsctrlx).calls(), 1);
  EXPECT_EQ(stand_in(m::drop_ci_co_machine_gpsctrlx).seen[0].cc, 2);
  EXPECT_EQ(stand_in(m::drop_ci_co_machine_gpsctrlx).seen[0].o, 110);
  reach(216);
  EXPECT_EQ(g->demand_bank[3].reserve, 0);

  queue(1, 0, 4, 3);
  EXPECT_EXIT(dispatch(220), testing::ExitedWithCode(1), " fail norm L2_castin_num 0 id 110 t 220.000000 ");
}

TEST_F(ArraySchedule, AWriteWaitsInQueue1WhileADemandReservesItsBank) {
  if (kFour) GTEST_SKIP() << "no bank reservations with four threads";
  quiet();
  queue(1, 0, 5, 3);
  queue(1, 1, 5, 4);
  // The reservation holds back the write for bank 3, and the one behind it for bank 4 is taken
  // instead, so the queue need not leave in order.
  g->demand_bank[3].reserve = 1;
  dispatch(200);
  EXPECT_EQ(g->L2_cac_stage1[1].cac_bank, 4);
  EXPECT_EQ(g->L2_cac_queue[1].request_num, 1);
  EXPECT_EQ(g->demand_bank[4].reserve, 1);
}

TEST_F(ArraySchedule, ACastoutReadWaitsWhile16CastoutsAreInFlight) {
  quiet();
  g->L2_cac_stage1[2] = queue(2, 0, 8, 1);
  g->L2_cac_queue[2].request_num = 0;
  // Sixteen castouts in flight block the read at 204, and lowering the count to 15 lets it start
  // at 208.
  g->L2_slice[0].castout_L2_num = 16;
  dispatch(204);
  EXPECT_EQ(g->L2_cac_stage1[2].cmd, 8);
  g->L2_slice[0].castout_L2_num = 15;
  dispatch(208);
  EXPECT_EQ(g->L2_cac_stage1[2].cmd, 0);
  EXPECT_EQ(stand_in(m::send_castout_to_L3_gpsctrlx).calls(), 1);
}

TEST_F(ArraySchedule, AnExtraRefreshFollowsOnlyAStartedOperationAndNotBesideARead) {
  quiet();
  g->L2_cac_bank[3].refresh = 1;
  dispatch(200);
  EXPECT_FALSE(booked(3, 200, 9));  // nothing started

  g->L2_cac_stage1[0] = queue(0, 0, 6, 1);
  g->L2_cac_queue[0].request_num = 0;
  dispatch(204);
  // With four threads there is no read flow, so the refresh of bank 3 starts beside the read.
  // Otherwise it has to wait for the write at 210, which does not hold it back.
  EXPECT_EQ(booked(3, 204, 9), kFour);  // the read flow holds the refresh
  EXPECT_EQ(g->L2_cac_bank[1].refresh, 0);

  g->L2_cac_bank[3].refresh = 1;
  g->L2_cac_stage1[1] = queue(1, 0, 5, 2);
  g->L2_cac_queue[1].request_num = 0;
  dispatch(210);
  EXPECT_TRUE(booked(3, 210, 9));
  EXPECT_EQ(g->L2_cac_bank[3].refresh, 0);
}

TEST_F(ArraySchedule, HitsMoveFromQueue5ToQueue0AtTheirReadyTimeAndAFullQueueStopsTheRun) {
  quiet();
  queue(5, 0, 6, 1, 202);
  dispatch(200);
  EXPECT_EQ(g->L2_cac_queue[0].request_num, 0);
  dispatch(202);
  EXPECT_EQ(g->L2_cac_queue[5].request_num, 0);
  ASSERT_EQ(g->L2_cac_queue[0].request_num, 1);
  EXPECT_EQ(g->L2_cac_queue[0].request[0].request_id, 150);

  queue(5, 0, 6, 1, 204);
  // Fifty requests fill queue 0, so the hit that becomes ready at 204 has no room. The taken slot
  // and the booked bank keep the queue from being drained in the same L2 cycle.
  g->L2_cac_queue[0].request_num = 50;
  g->L2_cac_stage1[0] = g->L2_cac_queue[0].request[0];
  book(1, 204, 8);  // the stage-1 read waits, so slot 0 stays taken
  EXPECT_EXIT(dispatch(204), testing::ExitedWithCode(1),
              " L2 cache-array queue 0 is full: no room for id 150 t 204.000000 ");
}

}  // namespace
}  // namespace nest_test
