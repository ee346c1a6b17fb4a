// The castout stage of the L1.5 on a hand-set car56: the take-over of the RC
// machine, the operation counts by kind, the store write of a store-read hit,
// the fetch cancel of an instruction prefetch that hit, and the castout
// decision of a miss.
#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

using model::l15::kFourThreads;

constexpr auto kCar56 = m::L1_5_car56_gpsctrlx;
constexpr auto kRelease = m::delay_decrement_rc_op_count_gpsctrlx;
constexpr auto kCastoutDecision = m::determine_L1_5_castout_gpsctrlx;
constexpr auto kListing = m::look_at_L1_5_rcs_gpsctrlx;
constexpr auto kDrop = m::drop_L1_5_store_q_at_complete_gpsctrlx;
constexpr auto kStoreWrite = m::L1_5_storew_to_rcq_gpsctrlx;

// Evaluated during static initialization for its effect; nothing reads the bool. kCar56 is not in
// the list because it is the method the tests run, while the five listed methods only record their
// calls.
const bool replaced = stand_ins_for<kRelease, kCastoutDecision, kListing, kDrop, kStoreWrite>();

class CastoutStage : public DriverStepTest {
 protected:
  // car56 holds the request for machine 3 with an earlier castout left.
  Request_tag& latch(std::int64_t cmd, std::int64_t state, std::int64_t id = 40) {
    Request_tag& r = g->car56[0];
    r = request(cmd, id, 0x1000 + 0x60, 1);
    r.state = state;
    r.get_rc = 3;
    r.itag = 9;
    Request_tag& rc = g->rc_L1_5[3];
    // Command 0 leaves the machine free to claim although its castout is still pending. A nonzero
    // command here makes the latch wait, as the busy-machine test shows.
    rc.cmd = 0;
    rc.cast_out = 1;
    rc.co_addr = 0x7700;
    rc.co_Haddr = 2;
    return r;
  }
  const Request_tag& machine() { return g->rc_L1_5[3]; }
};

TEST_F(CastoutStage, AHitClaimsItsMachineAndKeepsThePendingCastout) {
  // With 7 operations latched, state 1 lowers the count to 4 for each command listed, while the
  // last row, state 5, keeps 7.
  struct Case {
    std::int64_t cmd, state, op_count;
  } cases[] = {{1, 1, 4}, {2, 1, 4}, {3, 1, 4}, {6, 1, 4}, {7, 1, 4}, {3, 5, 7}};
  Cycle t = 10;
  for (const Case& c : cases) {
    // latch() also sets the machine's command back to 0, so the claim made by the row before does
    // not make it busy for this one.
    latch(c.cmd, c.state).op_count = 7;
    // Both counters run on across the rows, so the checks compare with values taken just before
    // the step.
    const std::int64_t busy = g->L1_5_rcq_num, power = out->POWER_GPS[27].count;
    run_at(t += 2, {kCar56});
    EXPECT_EQ(machine().cmd, c.cmd);
    EXPECT_EQ(machine().request_id, 40);
    EXPECT_EQ(machine().state, 0);
    EXPECT_EQ(machine().op_count, c.op_count) << "command " << c.cmd << " state " << c.state;
    EXPECT_EQ(machine().cast_out, 1);
    EXPECT_EQ(machine().co_addr, 0x7700);
    EXPECT_EQ(machine().co_Haddr, 2);
    EXPECT_EQ(g->L1_5_rcq_num, busy + 1);
    EXPECT_EQ(out->POWER_GPS[27].count, power + 1);
    EXPECT_EQ(g->car56[0].cmd, 0);
  }
  // The recorded calls are not reset in the loop, so a zero here covers all six rows together.
  for (const model::MethodId id : {kRelease, kCastoutDecision, kListing, kDrop, kStoreWrite})
    EXPECT_EQ(stand_in(id).calls(), 0);
}

TEST_F(CastoutStage, AStoreReadHitQueuesItsStoreWrite) {
  latch(4, 3).op_count = 5;
  g->car56[0].sector_count = 3;
  // Two entries count as queued, so the write must land at index 2 and raise the count to 3.
  g->rc_request_num = 2;
  run_at(10, {kCar56});
  if constexpr (kFourThreads) {
    EXPECT_EQ(machine().op_count, 5) << "no cap with four threads";
    const auto& drops = stand_in(kDrop).seen;
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].g, 4);
    EXPECT_EQ(drops[0].h, 0);
    EXPECT_EQ(drops[0].o, 40);
    ASSERT_EQ(stand_in(kStoreWrite).seen.size(), 1u);
    EXPECT_EQ(stand_in(kStoreWrite).seen[0].c, 1);
    return;
  }
  EXPECT_EQ(machine().op_count, 2);
  ASSERT_EQ(g->rc_request_num, 3);
  const Request_tag& write = g->rc_queue[2];
  EXPECT_EQ(write.cmd, 10);
  EXPECT_EQ(write.ready_time, 10);
  EXPECT_EQ(write.state, 0);
  EXPECT_EQ(write.request_id, 40);
  EXPECT_EQ(write.op_count, 2);
}

TEST_F(CastoutStage, AnInstructionPrefetchThatHitCancelsItsFetch) {
  latch(2, 1).sub_cmd = 1;
  const std::int64_t hits = out->ICpre[2][0][1].count, all = out->ICpre[2][0][9].count;
  run_at(10, {kCar56});
  EXPECT_EQ(machine().op_count, 1);
  const auto& releases = stand_in(kRelease).seen;
  ASSERT_EQ(releases.size(), 1u);
  EXPECT_EQ(releases[0].h, 1);
  EXPECT_EQ(releases[0].o, 40);
  EXPECT_EQ(out->ICpre[2][0][1].count, hits + 1);
  EXPECT_EQ(out->ICpre[2][0][9].count, all + 1);
  // Nothing in this test takes the cancel, so it stays set with tag 9, which is what makes the
  // second prefetch below stop the run.
  EXPECT_EQ(k->inst_back.itag1_cancel, 1);
  EXPECT_EQ(k->inst_back.itag1, 9);
  // A second one before the fetch unit took the first cancel.
  latch(2, 1, 41).sub_cmd = 1;
  g->car56[0].itag = 12;
  EXPECT_EXIT(run_at(12, {kCar56}), testing::ExitedWithCode(1),
              " removing ciu ifu itag 12 but tag 9 already passed t 12");
}

TEST_F(CastoutStage, ABusyMachineLeavesTheLatchFull) {
  latch(3, 1);
  // Must follow latch(), which writes 0 to this field.
  g->rc_L1_5[3].cmd = 6;
  testing::internal::CaptureStderr();
  run_at(10, {kCar56});
  EXPECT_NE(testing::internal::GetCapturedStderr().find(" car56 id 40 cant get rc 3 t 10"), std::string::npos);
  EXPECT_EQ(g->car56[0].cmd, 3);
  EXPECT_EQ(stand_in(kListing).seen.size(), 1u);
  EXPECT_EQ(g->L1_5_rcq_num, 0);
}

TEST_F(CastoutStage, AMissStartsTheCastoutDecisionOfItsVictim) {
  // State 2 gives 8 operations and state 4 gives 4. The sector count rises for commands 1 and 3
  // with PF 0; the third row is command 3 with PF set and leaves it unchanged.
  struct Case {
    std::int64_t cmd, sub_cmd, PF, state, dcbz;
    std::int64_t op_count;
    bool sector_counted;
  } cases[] = {{1, 0, 0, 2, 0, 8, true}, {3, 0, 0, 2, 0, 8, true}, {3, 0, 1, 2, 0, 8, false},
               {6, 0, 0, 2, 0, 8, false}, {2, 1, 0, 2, 0, 8, false}, {4, 0, 0, 4, 0, 4, false},
               {4, 0, 0, 4, 2, 4, false}};
  Cycle t = 10;
  for (const Case& c : cases) {
    // Each row expects exactly one decision, so the calls recorded for the row before must go.
    reset_stand_ins();
    Request_tag& r = latch(c.cmd, c.state, 50 + c.cmd);
    r.sub_cmd = c.sub_cmd;
    r.PF = c.PF;
    r.dcbz = c.dcbz;
    const std::int64_t sectors = out->L2_sector_cnt[3].count;
    run_at(t += 2, {kCar56});
    EXPECT_EQ(machine().op_count, c.op_count) << "command " << c.cmd;
    EXPECT_EQ(out->L2_sector_cnt[3].count, sectors + (c.sector_counted ? 1 : 0)) << "command " << c.cmd;
    const auto& decisions = stand_in(kCastoutDecision).seen;
    ASSERT_EQ(decisions.size(), 1u);
    EXPECT_EQ(decisions[0].x, 3);
    if (c.state == 4) EXPECT_EQ(decisions[0].o, 50 + c.cmd);
    // True for the last row alone, whose step runs at cycle 24, the seventh step of 2 after 10;
    // that cycle is the stamp expected below.
    if (c.dcbz == 2) {
      EXPECT_EQ(decisions[0].g, 1);
      EXPECT_EQ(g->full_line_store_t, static_cast<std::int64_t>(t));
    }
  }
}

}  // namespace
}  // namespace nest_test
