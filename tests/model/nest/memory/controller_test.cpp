// The memory controller: the recount and intake of every cycle, the start of
// reads and writes on even cycles with and without the per-chiplet timing,
// the 128-cycle count and the L4 prefetch period. The beat senders, the
// castout release and completion and the L4 prefetch are stand-ins.
#include <cstdint>
#include <string>
#include <vector>

#include "stats/pending_samples.hpp"
#include "model/nest/memory/memory_words.hpp"
#include "tests/model/nest/memory/memory_fixture.hpp"

namespace nest_test {
namespace {

constexpr bool kFour = CORVANE_THREADS == 4;
constexpr std::int64_t kLimit = kFour ? 64 : 128;

const bool replaced = stand_in_for<m::send_beats_to_L2_gpsctrlx>() && stand_in_for<m::send_beats_to_OC_L2_gpsctrlx>() &&
                      stand_in_for<m::drop_L2_cico_gpsctrlx>() && stand_in_for<m::complete_castout_to_mem_gpsctrlx>() &&
                      stand_in_for<m::schedule_L4_prefetch_gpsctrlx>();

class Controller : public MemoryTest {
 protected:
  std::int64_t intake(std::int64_t t) { return call_at(t, m::receive_requests_gpsctrlx); }
  const model::Mem_req_tag& reads() const { return g->mem_req[0]; }
  const model::Mem_req_write_tag& writes() const { return g->mem_req_write[0]; }
};

TEST_F(Controller, AnIdleControllerCountsAnEmptyQueueEveryCycle) {
  start_controller(0);
  reach(1000);
  stats::add_pending_samples();  // it sleeps: a reader of the rows has its cycles booked
  EXPECT_EQ(out->total_membus_qs, 1000);
  EXPECT_EQ(out->total_membus_q, 1000);
  EXPECT_EQ(out->total_membus_qw, 1000);
  EXPECT_EQ(out->total_membus_qs_len + out->total_membus_q_len + out->total_membus_qw_len, 0);
  EXPECT_EQ(g->mem_request[0].room, kLimit);
}

// Each cycle's intake adds the queued reads, writes and both to their sums.
TEST_F(Controller, EachIntakeAddsTheQueuedRequestsToTheQueueLengths) {
  queued_read(6, 1, 5);
  for (std::int64_t id : {2, 3}) queued_write(id, 5);
  intake(10);
  intake(11);
  EXPECT_EQ(out->total_membus_q_len, 2);
  EXPECT_EQ(out->total_membus_qw_len, 4);
  EXPECT_EQ(out->total_membus_qs_len, 6);
  EXPECT_EQ(out->total_membus_qw, 2);
  EXPECT_EQ(g->mem_request[0].room, kLimit - 3);
}

// With its rings and queues empty the controller sleeps; a request put in
// transit wakes it, and the cycles asleep are booked as its polling would have
// sampled them, the recount of a multiple of 128 passed asleep included (the
// beat sender inherits the count).
TEST_F(Controller, ASleepingControllerBooksItsCyclesAndWakesForARequestInTransit) {
  queued_read(6, 70, 1);  // counted at cycle 0, started at 2
  start_controller(0);
  reach(100);
  EXPECT_NE(model::nest::memory_controller_sleepers().head, nullptr);
  stats::add_pending_samples();
  EXPECT_EQ(out->total_membus_qs, 100);
  EXPECT_EQ(out->total_membus_q_len, 3);
  struct Case {
    std::int64_t arrives;
    std::int64_t count;  // the queue count the beat sender inherits
  };
  const Case cases[] = {{126, 1}, {130, 0}};  // before and after the recount of cycle 128
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arrives);
    reach(c.arrives);
    g->mem_read_bus[0].iid_busy = 0;
    transit_read(6, c.arrives, c.arrives);
    reach(c.arrives + 1);
    const auto& beats = stand_in(m::send_beats_to_L2_gpsctrlx);
    ASSERT_FALSE(beats.seen.empty());
    EXPECT_EQ(beats.seen.back().o, c.arrives);
    EXPECT_EQ(beats.seen.back().a, c.count);
    EXPECT_EQ(beats.seen.back().i, 0);
  }
  reach(400);
  stats::add_pending_samples();
  EXPECT_EQ(out->total_membus_qs, 400);
  EXPECT_EQ(out->total_membus_q, 400);
  EXPECT_EQ(out->total_membus_qw, 400);
  EXPECT_EQ(out->total_membus_q_len, 3);
  EXPECT_EQ(out->total_membus_miss, 3);
}

TEST_F(Controller, TheQueueCountOfTheSpawnedAgentsIsTakenOnMultiplesOf128Only) {
  g->mem_read_bus[0].iid_busy = 99;  // nothing starts
  for (std::int64_t id : {1, 2, 3}) queued_read(6, id, 5);
  queued_read(6, 4, 0);  // dropped while queued: not counted
  model::gpsctrlx* controller = start_controller(0);
  reach(1);
  EXPECT_EQ(controller->a, 3);
  queued_read(6, 5, 7);
  reach(128);
  EXPECT_EQ(controller->a, 3);
  reach(129);
  EXPECT_EQ(controller->a, 4);
  EXPECT_EQ(out->total_membus_q_len, 4 * 1 + 5 * 128);
}

TEST_F(Controller, TheIntakeTakesAtMostOneReadyRequestAndAnEarlierWriteFirst) {
  struct Case {
    std::string name;
    std::int64_t read_ready, write_ready;  // -1: none in transit
    std::int64_t queued;
    bool read_in, write_in;
  };
  const std::vector<Case> cases = {
      {"a ready read", 10, -1, 0, true, false},
      {"a read not ready", 11, -1, 0, false, false},
      {"a ready write", -1, 10, 0, false, true},
      {"an earlier write", 10, 9, 0, false, true},
      {"a write as early as the read", 10, 10, 0, true, false},
      {"a later write", 9, 10, 0, true, false},
      {"no room", 10, 10, kLimit, false, false},
  };
  std::int64_t t = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t += 10;
    g->mem_req_buf[0] = {};
    g->mem_req[0] = {};
    g->mem_req_write_buf[0] = {};
    g->mem_req_write[0] = {};
    reset_stand_ins();
    if (c.read_ready >= 0) transit_read(6, 21, t + c.read_ready - 10);
    if (c.write_ready >= 0) transit_write(22, t + c.write_ready - 10);
    for (std::int64_t i = 0; i < c.queued; ++i) queued_read(6, 100 + i, 1);
    intake(t);
    EXPECT_EQ(reads().top - reads().bottom, c.queued + (c.read_in ? 1 : 0));
    EXPECT_EQ(writes().top - writes().bottom, c.write_in ? 1 : 0);
    EXPECT_EQ(g->mem_req_buf[0].mem_bottom, c.read_in ? 1 : 0);
    EXPECT_EQ(g->mem_req_write_buf[0].bottom, c.write_in ? 1 : 0);
    if (c.read_in) {
      EXPECT_EQ(reads().request[0].request_id, 21);
      EXPECT_EQ(reads().request[0].ready_time, t);  // the cycle it entered the queue
      EXPECT_EQ(g->mem_req_buf[0].in_transit[0].cmd, 0);
    }
    EXPECT_EQ(stand_in(m::drop_L2_cico_gpsctrlx).calls(), c.write_in ? 1 : 0);
    EXPECT_EQ(g->mem_request[0].room, kLimit - c.queued);
  }
}

TEST_F(Controller, AWriteTakenInReleasesItsCastoutMachineAndOneFindingTheTopTakenWaits) {
  transit_write(31, 5).other_core = 2;
  intake(10);
  ASSERT_EQ(stand_in(m::drop_L2_cico_gpsctrlx).calls(), 1);
  EXPECT_EQ(stand_in(m::drop_L2_cico_gpsctrlx).seen[0].core, 2);
  EXPECT_EQ(stand_in(m::drop_L2_cico_gpsctrlx).seen[0].a, 0x8000 + 31 * 128);
  EXPECT_EQ(writes().request[0].request_id, 31);
  EXPECT_EQ(g->mem_req_write_buf[0].request[0].cmd, 0);
  transit_write(32, 5);
  g->mem_req_write[0].request[1].cmd = 1;  // a stale entry at the top
  intake(11);
  EXPECT_EQ(g->mem_req_write_buf[0].bottom, 1);
  EXPECT_EQ(stand_in(m::drop_L2_cico_gpsctrlx).calls(), 1);
}

// An L3 victim's write holds only the L3's victim castout machine, which its
// completion gives back: the intake gives back no castout machine of the L2.
TEST_F(Controller, AnL3VictimsWriteTakenInReleasesNoCastoutMachine) {
  transit_write(31, 5).cmd = model::nest::kL3VictimWrite;
  intake(10);
  EXPECT_EQ(writes().request[0].request_id, 31);
  EXPECT_EQ(writes().request[0].cmd, model::nest::kL3VictimWrite);
  EXPECT_EQ(stand_in(m::drop_L2_cico_gpsctrlx).calls(), 0);
}

TEST_F(Controller, AReadFindingTheTopSlotTakenStopsTheRun) {
  queued_read(6, 40, 1);
  g->mem_req[0].request[1] = g->mem_req[0].request[0];  // the top slot is taken
  transit_read(6, 41, 5);
  EXPECT_EXIT(intake(10), testing::ExitedWithCode(1),
              " overflow on mem requests id 41 on top of 40 bot 0 top 1 t 10.000000 ");
}

TEST_F(Controller, AReadStartsOnAnEvenCycleOnAFreeBusAndSpawnsItsBeatSender) {
  model::Request3_tag& dropped = queued_read(5, 50, 0);
  dropped.sub_cmd = 1;
  queued_read(6, 51, 50);
  queued_read(6, 52, 50).tot_sec = 2;
  queued_read(6, 53, 50).other_core = 3;
  start_controller(101);
  reach(102);
  EXPECT_EQ(stand_in(m::send_beats_to_L2_gpsctrlx).calls(), 0);
  reach(103);
  ASSERT_EQ(stand_in(m::send_beats_to_L2_gpsctrlx).calls(), 1);
  const model::gpsctrlx& d = stand_in(m::send_beats_to_L2_gpsctrlx).seen[0];
  EXPECT_EQ(d.o, 51);
  EXPECT_EQ(d.c, 6);
  EXPECT_EQ(d.x, 0x2000 + 51 * 128);
  EXPECT_EQ(d.y, 3);
  EXPECT_EQ(d.z, 4);
  EXPECT_EQ(d.m, 5);
  EXPECT_EQ(d.r, 6);
  EXPECT_EQ(d.zz, 4);
  EXPECT_EQ(d.s, 1);
  EXPECT_EQ(d.from, 7);
  EXPECT_EQ(g->mem_read_bus[0].iid_busy, 51);
  EXPECT_EQ(g->mem_read_bus[0].direction, 0);
  EXPECT_EQ(g->chiplet_rd_bus[0].ready_time, 110);
  EXPECT_EQ(reads().bottom, 2);  // past the dropped entry and the started read
  EXPECT_EQ(reads().request[0].cmd, 0);
  EXPECT_EQ(out->total_membus_miss, 1);
  EXPECT_EQ(out->total_membus_wait_time, 52);
  EXPECT_EQ(out->RUVAN_GPS_MISC[0].count, 1);
  EXPECT_EQ(out->RUVAN_GPS_MISC[23].count, 1);

  reach(110);
  EXPECT_EQ(stand_in(m::send_beats_to_L2_gpsctrlx).calls(), 1);  // the bus is held
  g->mem_read_bus[0].iid_busy = 0;
  reach(111);
  EXPECT_EQ(g->chiplet_rd_bus[0].ready_time, 114);  // a 64-byte half
  EXPECT_EQ(out->RUVAN_GPS_MISC[25].count, 1);
  EXPECT_EQ(out->RUVAN_GPS_MISC[26].count, 1);
  g->mem_read_bus[0].iid_busy = 0;
  reach(113);
  ASSERT_EQ(stand_in(m::send_beats_to_OC_L2_gpsctrlx).calls(), 1);
  EXPECT_EQ(stand_in(m::send_beats_to_OC_L2_gpsctrlx).seen[0].core, 3);
  EXPECT_EQ(g->chiplet_rd_bus[3].ready_time, 120);
  EXPECT_EQ(out->RUVAN_GPS_MISC[23].count, 1);  // counted for this core's reads only

  queued_read(6, 54, 50).tot_sec = 3;
  g->mem_read_bus[0].iid_busy = 0;
  EXPECT_EXIT((stdout_to_stderr(), reach(115)), testing::ExitedWithCode(1), "code 15");
}

TEST_F(Controller, WithChipletTimingTheFirstReadWhoseChipletIsReadyStartsAndTheOthersCloseUp) {
  g->chiplet_bw_on = 1;
  queued_read(6, 60, 1).other_core = 1;
  queued_read(6, 61, 1).other_core = 2;
  queued_read(6, 62, 1).other_core = 1;
  g->chiplet_rd_bus[1].ready_time = 200;
  start_controller(100);
  reach(101);
  ASSERT_EQ(stand_in(m::send_beats_to_OC_L2_gpsctrlx).calls(), 1);
  EXPECT_EQ(stand_in(m::send_beats_to_OC_L2_gpsctrlx).seen[0].o, 61);
  EXPECT_EQ(reads().bottom, 0);
  EXPECT_EQ(reads().top, 2);
  EXPECT_EQ(reads().request[1].request_id, 62);
  EXPECT_EQ(reads().request[2].cmd, 0);
  g->mem_read_bus[0].iid_busy = 0;
  g->chiplet_rd_bus[2].ready_time = 0;
  reach(103);
  EXPECT_EQ(stand_in(m::send_beats_to_OC_L2_gpsctrlx).calls(), 1);  // no chiplet of a queued read is ready
  g->chiplet_bw_on = 2;
  EXPECT_EXIT((stdout_to_stderr(), reach(105)), testing::ExitedWithCode(1), "code 15");
}

TEST_F(Controller, AWriteStartsOnTheWriteBusAndSpawnsItsCompletion) {
  model::Request2_tag& w = queued_write(70, 100);
  w.dcbz = 1;
  w.other_core = 0;
  queued_write(71, 100).tot_sec = 2;
  start_controller(100);
  reach(101);
  ASSERT_EQ(stand_in(m::complete_castout_to_mem_gpsctrlx).calls(), 1);
  const model::gpsctrlx& d = stand_in(m::complete_castout_to_mem_gpsctrlx).seen[0];
  EXPECT_EQ(d.o, 70);
  EXPECT_EQ(d.a, 0x8000 + 70 * 128);
  EXPECT_EQ(d.n, 1);
  EXPECT_EQ(d.d, 1);
  EXPECT_EQ(d.zz, 4);
  EXPECT_EQ(d.j, 4);
  EXPECT_EQ(g->mem_write_bus[0].iid_busy, 70);
  EXPECT_EQ(g->mem_write_bus[0].direction, 1);
  EXPECT_EQ(g->chiplet_wr_bus[0].ready_time, 116);
  EXPECT_EQ(writes().bottom, 1);
  g->mem_write_bus[0].iid_busy = 0;
  reach(103);
  EXPECT_EQ(stand_in(m::complete_castout_to_mem_gpsctrlx).seen[1].j, 2);
  EXPECT_EQ(g->chiplet_wr_bus[0].ready_time, 110);
}

TEST_F(Controller, TheL4PrefetchRunsEveryTwoPeriodsAndAPeriodBelow1IsRefused) {
  g->use_L4_cache = g->use_L4_prefetch = 1;
  g->L4_prefetch_cycles = 3;
  start_controller(100);
  reach(120);
  EXPECT_EQ(stand_in(m::schedule_L4_prefetch_gpsctrlx).cycles, (std::vector<std::int64_t>{102, 108, 114}));
}

TEST_F(Controller, AnL4PrefetchPeriodBelow1IsRefusedAtTheControllersFirstCycle) {
  g->use_L4_cache = g->use_L4_prefetch = 1;
  g->L4_prefetch_cycles = 0;
  EXPECT_EXIT((start_controller(20), run_cycles(1)), testing::ExitedWithCode(1),
              " L4_prefetch_cycles 0: the L4 prefetch period must be at least 1 cycle with use_L4_cache and "
              "use_L4_prefetch on t 20.000000 ");
  g->use_L4_prefetch = 0;
  start_controller(20);
  reach(30);
  EXPECT_EQ(stand_in(m::schedule_L4_prefetch_gpsctrlx).calls(), 0);
}

}  // namespace
}  // namespace nest_test
