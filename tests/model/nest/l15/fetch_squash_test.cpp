// Instruction fetches in the L1.5 directory stage: a withdrawn request leaves
// the stage (and a hit its planned return), a whole-line fetch clones its
// other half, and the memory filter's cancel of an instruction prefetch the
// fetch unit no longer waits for, at both levels. The fetch unit's request
// methods, the L2 machine release, the operation-count decrement, the
// core-queue delete (which removes the entry) and the machine listings are
// stand-ins.
#include <cstdio>
#include <string>

#include "tests/model/nest/driver_steps.hpp"
#include "tests/model/nest/memory/memory_fixture.hpp"

namespace nest_test {
namespace {

namespace ifu = model::methods::ifetch_unit;

constexpr auto kCar34 = m::L1_5_car34_gpsctrlx;
constexpr auto kClone = m::propagate_clone_gpsctrlx;
constexpr auto kCancel = m::cancel_ifu_request_gpsctrlx;
constexpr auto kFilter = m::test_ifu_prefetch_gpsctrlx;
constexpr auto kDelete = m::delete_req_j_from_q_i_gpsctrlx;
constexpr auto kRelease = m::rc_release_gpsctrlx;
constexpr auto kDecrement = m::decrement_rc_op_count_gpsctrlx;
constexpr auto kL15Listing = m::look_at_L1_5_rcs_gpsctrlx;
constexpr auto kL2Listing = m::look_at_rcs_gpsctrlx;
constexpr auto kStillWanted = ifu::check_gps_request_gpsctrlx;
constexpr auto kDrop = ifu::drop_gps_request_gpsctrlx;
constexpr auto kDropHalf = ifu::drop_partial_gps_request_gpsctrlx;

const bool replaced = stand_ins_for<kDelete, kRelease, kDecrement, kL15Listing, kL2Listing, kStillWanted, kDrop,
                                    kDropHalf>();

// The real delete is replaced, so without this effect a cancelled request would stay in its core
// queue and the checks of request_num would fail. Both fixtures install it in their SetUp.
void removes_entries(model::gps* g) {
  stand_in(kDelete).effect = [g](gpsctrlx& d) {
    model::Core_queue_tag& q = g->core_queue[d.i];
    model::nest::remove_entry(q.request, q.request_num, d.j);
  };
}

class FetchSquash : public DriverStepTest {
 protected:
  void SetUp() override {
    DriverStepTest::SetUp();
    removes_entries(g);
  }
  // car34 holds fetch 40 with `state`, taken from core queue 10.
  Request_tag& latch(std::int64_t state, std::int64_t addr = 0x1010, bool queued = true) {
    // With `queued` false the latch names queue 10 while the queue does not hold the fetch. That
    // is what a withdrawn request looks like to the stage.
    if (queued) {
      model::Core_queue_tag& q = g->core_queue[10];
      q.request[q.request_num] = request(1, 40, addr);
      q.request_num += 1;
    }
    Request_tag& r = g->car34[0];
    // The latch is a separate copy tied to the queue entry by id 40 and ciu_queue, so both have to
    // agree for the entry to be found.
    r = request(1, 40, addr, 1);
    r.state = state;
    r.ciu_queue = 10;
    r.itag = 3;
    return r;
  }
};

TEST_F(FetchSquash, AWithdrawnHitTakesBackItsPlannedReturnAndAMissOnlyLeavesTheLatch) {
  for (const std::int64_t state : {1, 2}) {
    SCOPED_TRACE(state);
    const Cycle t = 10 + static_cast<Cycle>(state);
    auto& bus = g->reload_bus[2];
    bus.coming[13] = {};
    // Plans the return of fetch 40 in slots 13 and 17, with each slot's time equal to its index.
    // Slot 18 belongs to request 41 and must survive, although it lies next to a slot of the
    // withdrawn fetch.
    bus.coming[13].request_id = 40;
    bus.coming[13].xtime = 13;
    bus.valid[17] = bus.coming[13];
    bus.valid[17].xtime = 17;
    bus.valid[18] = bus.valid[17];
    bus.valid[18].request_id = 41;
    // Two separate entries carry the id, so a search that ended at the first match would leave
    // entry 9 behind.
    g->recycle_queue[4].request_id = 40;
    g->recycle_queue[9].request_id = 40;
    latch(state, 0x1010, false);
    // Asks for the other half as well. The empty queue 10 checked below shows that a withdrawn
    // fetch does not get as far as cloning.
    g->car34[0].clone = 2;
    run_at(t, {kCar34});
    // State 1 is the hit and state 2 the miss. A miss keeps the bus slots and recycle entries as
    // they were, even though they carry its id.
    const bool hit = state == 1;
    EXPECT_EQ(bus.coming[13].xtime, hit ? 0 : 13);
    EXPECT_EQ(bus.valid[17].xtime, hit ? 0 : 17);
    EXPECT_EQ(bus.valid[18].xtime, 17) << "another request's";
    EXPECT_EQ(g->recycle_queue[4].request_id, hit ? 0 : 40);
    EXPECT_EQ(g->recycle_queue[9].request_id, hit ? 0 : 40);
    // The request is removed from its latch and does not move on to the next one, for the hit and
    // the miss alike.
    EXPECT_EQ(g->car34[0].cmd, 0);
    EXPECT_EQ(g->car56[0].cmd, 0);
    EXPECT_EQ(g->core_queue[10].request_num, 0) << "no clone";
    EXPECT_EQ(words().o, 40) << "the sector check took the id";
    EXPECT_EQ(out->L1_5_PMU[0][0][1].count + out->L1_5_PMU[0][0][2].count, 0) << "no failure, no pass";
  }
}

TEST_F(FetchSquash, AWholeLineFetchClonesItsOtherHalfWithAFreshId) {
  struct Case {
    std::int64_t cmd, addr;
    int queue;
    // The other 64-byte half of the same 128-byte line: bit 0x40 is flipped and the offset below
    // it dropped. So 0x1010 gives 0x1040, and 0x2f88 gives 0x2fc0.
    std::int64_t clone_addr;
  } cases[] = {{1, 0x1010, 10, 0x1040}, {1, 0x1050, 10, 0x1000}, {2, 0x2fc0, 12, 0x2f80}, {2, 0x2f88, 12, 0x2fc0}};
  Cycle t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addr);
    Request_tag& r = latch(1, c.addr);
    r.cmd = c.cmd;
    r.clone = 2;
    // Set on purpose, because the clone is a copy of the latch and this flag must not be carried
    // over into it.
    r.partial_hit = 1;
    // Both values are taken after latch(), which itself adds an entry to queue 10. The growth by
    // one measured below is then due to the clone alone.
    const std::int64_t id = g->gps_scroll_id, queued = g->core_queue[c.queue].request_num;
    run_at(t += 2, {kClone});
    const model::Core_queue_tag& q = g->core_queue[c.queue];
    ASSERT_EQ(q.request_num, queued + 1);
    const Request_tag& clone = q.request[queued];
    EXPECT_EQ(clone.addr, c.clone_addr);
    EXPECT_EQ(clone.cmd, c.cmd);
    // The source has the value 2 and its clone 1, so the second half does not look like another
    // whole-line fetch.
    EXPECT_EQ(clone.clone, 1);
    EXPECT_EQ(clone.partial_hit, 0);
    // The clone gets the next number of the counter and not the source's 40, while the tag 3 is
    // shared, since both halves serve the same fetch.
    EXPECT_EQ(clone.request_id, id);
    EXPECT_EQ(clone.itag, 3);
    EXPECT_EQ(words().o, id);
    EXPECT_EQ(g->gps_scroll_id, id + 1);
  }
  // Command 3 has no queue for its clone and ends in a runtime error. The latch is filled again
  // afterwards, because the change was made in the parent process.
  latch(1).cmd = 3;
  EXPECT_EXIT((stdout_to_stderr(), run_at(t + 2, {kClone})), testing::ExitedWithCode(1), "code 15");
  latch(1);
  // Setting the count is enough to make the queue look full; the entries themselves are not
  // filled. The last case ran at cycle 18, hence the 20 in the message.
  g->core_queue[10].request_num = 50;
  EXPECT_EXIT(run_at(t + 2, {kClone}), testing::ExitedWithCode(1),
              "ERROR: core queue 10 is full \\(50 entries\\) for request id 40 t 20");
}

TEST_F(FetchSquash, ACancelInTheStageLeavesTheQueueAndDropsTheFetchOrItsHalf) {
  g->ifetch_itag[3].used = 1;
  latch(2);
  start_at(10, kCancel, [](gpsctrlx& d) { d.s = 0; });
  run_through(10);
  EXPECT_EQ(g->core_queue[10].request_num, 0);
  ASSERT_EQ(stand_in(kDrop).calls(), 1);
  EXPECT_EQ(stand_in(kDrop).seen[0].cc, 3);
  EXPECT_EQ(stand_in(kDrop).seen[0].g, 1);
  EXPECT_EQ(stand_in(kDrop).seen[0].c, 1);
  EXPECT_EQ(stand_in(kDrop).seen[0].o, 40);
  // The whole fetch is gone, so its tag is free again. It has to be marked as used once more for
  // the second half of this test.
  EXPECT_EQ(g->ifetch_itag[3].used, 0);
  // A clone's request drops only its half and queues the other one.
  g->ifetch_itag[3].used = 1;
  // Address 0x1050 lies in the upper half, so the lower half at 0x1000 is still wanted.
  latch(2, 0x1050).clone = 2;
  start_at(12, kCancel, [](gpsctrlx& d) { d.s = 0; });
  run_through(12);
  // Still the one call of the first cancel; the second goes through the partial drop.
  EXPECT_EQ(stand_in(kDrop).calls(), 1);
  ASSERT_EQ(stand_in(kDropHalf).calls(), 1);
  EXPECT_EQ(stand_in(kDropHalf).seen[0].a, 0x1050);
  // The tag stays in use because the half that was just queued still needs it.
  EXPECT_EQ(g->ifetch_itag[3].used, 1);
  // One entry is left by two changes: the cancelled request went out and the other half came in.
  ASSERT_EQ(g->core_queue[10].request_num, 1);
  EXPECT_EQ(g->core_queue[10].request[0].addr, 0x1000);
  start_at(14, kCancel, [](gpsctrlx& d) { d.s = 2; });
  EXPECT_EXIT((stdout_to_stderr(), run_through(14)), testing::ExitedWithCode(1), "code 15");
}

// The memory filter's instruction-prefetch test on an arriving read of
// request 88, whose L1.5 machine is 5 and L2 machine 20.
class PrefetchCancel : public MemoryTest {
 protected:
  void SetUp() override {
    MemoryTest::SetUp();
    removes_entries(g);
    Request_tag& rc = g->rc_L1_5[5];
    rc = request(1, 88, 0x3000, 1);
    rc.itag = 3;
    rc.op_count = 6;
    // The L2 machine is found by the request id it shares with the L1.5 machine. The last test
    // breaks this link to reach the stops.
    g->L2_slice[0].rc[20].request_id = 88;
    g->ifetch_itag[3].used = 1;
    // The ids run from 200 to 232 and so cannot be mistaken for request 88.
    for (int i = 0; i < 33; ++i) queued_read(6, 200 + i, 1);  // memory is busy
    model::Request3_tag& read = transit_read(1, 88, 1);
    read.sub_cmd = 3;
    read.other_core = 0;
  }
};

TEST_F(PrefetchCancel, APrefetchTheFetchUnitNoLongerWaitsForIsCancelledInBothMachines) {
  // An answer of 1 from the fetch unit leads to the cancel, and 0 keeps the request.
  stand_in(kStillWanted).answer = 1;
  // The L1.5 machine still owns a castout, which splits the cancel in two: the L2 release and the
  // fetch drop come at once, the last operation of this machine only later.
  g->rc_L1_5[5].cast_out = 1;
  EXPECT_EQ(call_at(10, kFilter), 1);
  const StandIn& asked = stand_in(kStillWanted);
  ASSERT_EQ(asked.calls(), 1);
  EXPECT_EQ(asked.seen[0].o, 88);
  EXPECT_EQ(asked.seen[0].cc, 3);
  EXPECT_EQ(asked.seen[0].g, 1);
  EXPECT_EQ(asked.seen[0].c, 1);
  // The cancel ran in the same cycle up to its wait for the castout.
  ASSERT_EQ(stand_in(kRelease).calls(), 1);
  EXPECT_EQ(stand_in(kRelease).seen[0].x, 20);
  EXPECT_EQ(stand_in(kRelease).seen[0].n, 0);
  ASSERT_EQ(stand_in(kDrop).calls(), 1);
  EXPECT_EQ(stand_in(kDrop).seen[0].cc, 3);
  // The tag is free before the castout has finished, so it does not depend on the wait.
  EXPECT_EQ(g->ifetch_itag[3].used, 0);
  reach(14);
  EXPECT_EQ(stand_in(kDecrement).calls(), 0) << "the castout is still owned";
  g->rc_L1_5[5].cast_out = 0;
  reach(16);
  ASSERT_EQ(stand_in(kDecrement).calls(), 1);
  // The cancel sees the cleared castout in cycle 14 and goes on there, although the test runs
  // further.
  EXPECT_EQ(stand_in(kDecrement).cycles[0], 14);
  EXPECT_EQ(stand_in(kDecrement).seen[0].o, 88);
  EXPECT_EQ(g->rc_L1_5[5].op_count, 1);
}

TEST_F(PrefetchCancel, APrefetchStillWantedStays) {
  stand_in(kStillWanted).answer = 0;
  EXPECT_EQ(call_at(10, kFilter), 0);
  reach(12);
  EXPECT_EQ(stand_in(kRelease).calls(), 0);
  EXPECT_EQ(g->ifetch_itag[3].used, 1);
}

TEST_F(PrefetchCancel, ACancelOfAMachineWithNoOperationLeftWarnsAndGoesOn) {
  // No castout is set here, so the cancel does not wait and reaches its decrement within the same
  // call. A count of 0 brings a warning on stderr, not a stop.
  g->rc_L1_5[5].op_count = 0;
  testing::internal::CaptureStderr();
  call_at(10, kFilter);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            " ALREADY 0 cancelled ifu request 88 cmd 1 rc 5 tr 1 level 1 itag 3  t 10.000000 \n");
  EXPECT_EQ(stand_in(kDecrement).calls(), 1);
}

TEST_F(PrefetchCancel, AThreadWithoutAFetchUnitIsARuntimeError) {
  // The cancel has to reach the fetch unit of the machine's thread, and an index without a linked
  // unit must end in a runtime error and not in a call through nothing.
  g->rc_L1_5[5].thread_id = 8;
  EXPECT_EXIT((stdout_to_stderr(), call_at(10, kFilter)), testing::ExitedWithCode(1), "code 15");
  g->rc_L1_5[5].thread_id = model::all_threads_row();  // a row past the build's threads: no unit linked
  EXPECT_EXIT((stdout_to_stderr(), call_at(10, kFilter)), testing::ExitedWithCode(1), "code 15");
}

TEST_F(PrefetchCancel, MachinesThatDisappearedStopTheRunAfterTheirListing) {
  // The listings print a mark to stderr, so the expected text also fixes their place: the L1.5
  // listing comes before its message, the L2 listing after it.
  stand_in(kL15Listing).effect = [](gpsctrlx&) { std::fputs(" [L1.5 machines] ", stderr); };
  stand_in(kL2Listing).effect = [](gpsctrlx&) { std::fputs(" [L2 machines] ", stderr); };
  g->rc_L1_5[5].request_id = 87;
  EXPECT_EXIT(call_at(10, kFilter), testing::ExitedWithCode(1),
              " \\[L1.5 machines\\]  check_cancel_ifu_request disappeared id 88 t 10.000000 \n");
  // Each link is restored before the next one is broken, so that the run gets past the earlier
  // check and stops at the intended one.
  g->rc_L1_5[5].request_id = 88;
  g->L2_slice[0].rc[20].request_id = 87;
  EXPECT_EXIT(call_at(10, kFilter), testing::ExitedWithCode(1),
              " cancel_ifu_request couldnt find L2 rc id 88 t 10.000000 \n \\[L2 machines\\] ");
  g->L2_slice[0].rc[20].request_id = 88;
  // The machine loses its request during the L2 release, after the first check has passed. This is
  // the way to reach the check that follows the release.
  stand_in(kRelease).effect = [this](gpsctrlx&) { g->rc_L1_5[5].request_id = 0; };
  EXPECT_EXIT(call_at(10, kFilter), testing::ExitedWithCode(1),
              " \\[L1.5 machines\\]  cancel_ifu_request L1 rc disappeared id 88 t 10.000000 \n");
}

}  // namespace
}  // namespace nest_test
