// The data beats of a line that missed the L2: the critical sector first,
// the spacing of L3 and memory beats, the hand-over to the FB path, the
// release of a demand machine once the L1.5 has every sector, the two ends
// of an L2 prefetch (its suspended requests, or its install through a fill
// machine), the hold of the memory read bus and the end-of-prefetch signal.
// The FB path, the machine release, the line-state passing and the L1 data
// cache's report are stand-ins.
#include <cstdint>
#include <vector>

#include "kernel/parms/run_parameters.hpp"
#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

constexpr bool kFour = CORVANE_THREADS == 4;

const bool replaced =
    stand_ins_for<m::compete_for_reload_bus_gpsctrlx, m::rc_release_gpsctrlx, m::L2_pass_line_state_to_L1_5_gpsctrlx,
                  model::methods::L1Dcache::report_L1_5_lmq_gpsctrlx, m::look_at_rcs_gpsctrlx>();

constexpr std::int64_t kAddr = 0x3460;  // sector 3 of its line
constexpr std::int64_t kHold = kFour ? 14 : 6;  // of a demand read at cycle 100 or 1100

class Beats : public NestTest {
 protected:
  model::Request_tag& l2(int h, std::int64_t cmd, std::int64_t id) {
    model::Request_tag& m = g->L2_slice[0].rc[h];
    m.cmd = cmd;
    m.request_id = id;
    m.addr = kAddr;
    m.Haddr = 2;
    m.thread_id = 1;
    return m;
  }
  model::gpsctrlx* from(std::int64_t t, std::int64_t source, std::int64_t id, std::int64_t c = 1) {
    return start_at(t, m::send_beats_to_L2_gpsctrlx, [source, id, c](model::gpsctrlx& d) {
      d.from = source;
      d.o = id;
      d.c = c;
    });
  }
  static std::vector<std::int64_t> sectors(const StandIn& s) {
    std::vector<std::int64_t> z;
    for (const model::gpsctrlx& d : s.seen) z.push_back(d.z);
    return z;
  }
};

TEST_F(Beats, AnL3ReturnSendsTheCriticalSectorFirstEveryFourCyclesAndFreesTheBus) {
  l2(7, 6, 40);
  g->one_L3_bus_to_L2 = 1;
  from(100, 4, 40);
  reach(120);
  const StandIn& sent = stand_in(m::compete_for_reload_bus_gpsctrlx);
  EXPECT_EQ(sent.cycles, (std::vector<std::int64_t>{100, 104, 108, 112}));
  EXPECT_EQ(sectors(sent), (std::vector<std::int64_t>{3, 0, 1, 2}));
  EXPECT_EQ(sent.seen[0].x, 7);
  EXPECT_EQ(sent.seen[0].n, 0);
  EXPECT_EQ(g->one_L3_bus_to_L2, 0);
}

TEST_F(Beats, ADemandMachineIsReleasedOnlyOnceTheL1_5HasEverySector) {
  model::Request_tag& m = l2(7, 6, 40);
  m.count = 0;
  from(100, 4, 40);
  reach(130);
  EXPECT_EQ(stand_in(m::rc_release_gpsctrlx).calls(), 0);
  m.count = 3;
  reach(140);
  EXPECT_EQ(stand_in(m::rc_release_gpsctrlx).calls(), 0);
  m.count = 4;
  reach(143);
  ASSERT_EQ(stand_in(m::rc_release_gpsctrlx).calls(), 1);
  EXPECT_EQ(stand_in(m::rc_release_gpsctrlx).seen[0].x, 7);
  EXPECT_LE(stand_in(m::rc_release_gpsctrlx).cycles[0] - 140, 1);  // polled every 2 cycles
}

TEST_F(Beats, AMemoryReturnWaitsForMemoryAndSpacesItsBeatsByTheL1_5Machine) {
  struct Case {
    std::int64_t l15_cmd;
    std::vector<std::int64_t> after;  // cycles of the beats after the start
  } cases[] = {
      {6, kFour ? std::vector<std::int64_t>{186, 194, 200, 206} : std::vector<std::int64_t>{276, 282, 288, 294}},
      {3, kFour ? std::vector<std::int64_t>{186, 192, 198, 226} : std::vector<std::int64_t>{220, 226, 232, 294}},
  };
  std::int64_t t = 100;
  for (const Case& c : cases) {
    reset_stand_ins();
    model::Request_tag& m = l2(7, 6, 40);
    m.l_flags = 5;
    model::Request_tag& l15 = g->rc_L1_5[2];
    l15.cmd = c.l15_cmd;
    l15.request_id = 40;
    l15.l_flags = 3;
    g->mem_read_bus[0].iid_busy = 40;
    from(t, 7, 40);
    reach(t + kHold - 1);
    EXPECT_EQ(g->mem_read_bus[0].iid_busy, 40);
    reach(t + kHold + 1);
    EXPECT_EQ(g->mem_read_bus[0].iid_busy, 0);  // a demand's hold
    reach(t + 400);
    std::vector<std::int64_t> after;
    for (const std::int64_t at : stand_in(m::compete_for_reload_bus_gpsctrlx).cycles) after.push_back(at - t);
    EXPECT_EQ(after, c.after) << "L1.5 command " << c.l15_cmd;
    EXPECT_EQ(m.line_state, 1);
    EXPECT_EQ(m.l_flags, 0);
    EXPECT_EQ(l15.line_state, 1);
    EXPECT_EQ(l15.l_flags, 0);
    m.cmd = 0;
    t += 1000;
  }
}

TEST_F(Beats, TheReturnStopsWithoutItsMachinesOrOnAStoreReadMachine) {
  EXPECT_EXIT((from(100, 4, 40), reach(101)), testing::ExitedWithCode(1), " 3couldnt find rc id 40 t ");
  l2(7, 6, 40);
  EXPECT_EXIT((from(100, 7, 40), reach(101)), testing::ExitedWithCode(1), " 4couldnt find rc id 40 t ");
  l2(7, 4, 40);
  EXPECT_EXIT((from(100, 4, 40), reach(120)), testing::ExitedWithCode(1),
              " a store returning data to L2 in use_L1_5 mode \\?\\? t ");
}

TEST_F(Beats, APrefetchServesTheRequestsSuspendedOnItsLineWithMachinesOfTheirOwn) {
  model::Request_tag& pf = l2(7, 5, 40);
  pf.l_flags = 2;
  pf.re_use = 3;
  pf.line_state = 5;
  model::L2_dir_queue_tag& q = g->L2_dir_queue[4];
  const std::int64_t lines[] = {kAddr - 0x40, kAddr + 0x800, kAddr};
  const std::int64_t commands[] = {6, 6, 1};
  for (int i = 0; i < 3; ++i) {
    model::Request_tag& e = q.request[q.request_num++];
    e.cmd = commands[i];
    e.addr = lines[i];
    e.Haddr = 2;
    e.request_id = 50 + i;
    e.lmqid = 4;
  }
  for (model::Use_tag& r : g->reload_bus_req) r.use = 0;
  g->reload_bus_req[3].use = 1;
  const std::int64_t served = out->RUVAN_GPS_MISC[40].count;
  from(100, 4, 40);
  reach(130);  // beats at 100 to 112, then 12 cycles
  ASSERT_EQ(q.request_num, 1);
  EXPECT_EQ(q.request[0].request_id, 51);  // another line
  const model::L2_cac_queue_tag& reads = g->L2_cac_queue[5];
  ASSERT_EQ(reads.request_num, 2);
  EXPECT_EQ(reads.request[0].request_id, 50);
  EXPECT_EQ(reads.request[1].request_id, 52);
  EXPECT_EQ(reads.request[0].ready_time, 124 + 4);
  EXPECT_EQ(reads.request[0].state, 100);
  EXPECT_EQ(reads.request[0].cac_bank, (kAddr >> 7) & (kFour ? 3 : 7));
  const std::int64_t first = reads.request[0].get_rc;
  EXPECT_EQ(g->L2_slice[0].rc[first].request_id, 50);
  EXPECT_EQ(g->L2_slice[0].rc[first].ready_time, 124);
  const StandIn& report = stand_in(model::methods::L1Dcache::report_L1_5_lmq_gpsctrlx);
  ASSERT_EQ(report.calls(), 1);  // the load, not the fetch
  EXPECT_EQ(report.seen[0].h, 8);
  EXPECT_EQ(report.seen[0].k, 6);
  const StandIn& passed = stand_in(m::L2_pass_line_state_to_L1_5_gpsctrlx);
  ASSERT_EQ(passed.calls(), 2);
  EXPECT_EQ(passed.seen[1].o, 52);
  EXPECT_EQ(passed.seen[1].j, 2);
  EXPECT_EQ(passed.seen[1].k, 3);
  EXPECT_EQ(passed.seen[1].r, 5);
  EXPECT_EQ(k->L2_L1_5_prefetch_done, 2);  // the line's address bit 7 is 0: the even interleave
  EXPECT_EQ(stand_in(m::rc_release_gpsctrlx).seen.at(0).x, 7);
  EXPECT_EQ(pf.cast_out, 0);
  EXPECT_EQ(out->RUVAN_GPS_MISC[40].count, served + 2);
}

TEST_F(Beats, APrefetchWithoutSuspendedRequestsIsInstalledThroughAFillMachine) {
  model::Request_tag& pf = l2(7, 5, 40);
  pf.hashed_cg = 12;
  pf.state = 4;
  pf.L3_far = 1;
  model::Request_tag& other = l2(8, 5, 41);  // a prefetch installing into the same class
  other.hashed_cg = 12;
  other.state = 6;
  const std::int64_t interleave = kFour ? 0 : (kAddr >> 7) & 1;
  model::Request_tag& fill = g->L2_ci_co_mach[interleave][2];
  fill.cast_out = 0;
  fill.ready_time = 130;
  from(100, 4, 40);
  reach(131);
  EXPECT_EQ(fill.cmd, 1);  // claimed at its ready cycle
  EXPECT_EQ(fill.request_id, 40);
  EXPECT_EQ(g->L2_ci_co_mach_used[interleave].pf, 1);
  reach(140);
  EXPECT_EQ(g->L2_dir_queue[5].request_num, 0);  // the class is busy
  g->a_cg = 99;                                   // another agent's class search
  reach(141);
  EXPECT_EQ(g->L2_dir_queue[5].request_num, 0) << "the prefetch waits on its own class";
  other.cmd = 0;
  reach(142);
  ASSERT_EQ(g->L2_dir_queue[5].request_num, 1);
  EXPECT_EQ(g->L2_dir_queue[5].request[0].ready_time, 149);
  EXPECT_EQ(pf.cast_out, 2);
  EXPECT_EQ(pf.state, 6);
  const std::int64_t all = kernel::run_parameters.number_of_traces;
  const std::int64_t returns = out->DC_GPS[all][2][4].count, far = out->DC_GPS[1][4][4].count;
  pf.cast_out = 0;  // installed in the directory
  reach(151);
  EXPECT_EQ(out->DC_GPS[all][2][4].count, returns + 1);
  EXPECT_EQ(out->DC_GPS[1][4][4].count, far + 1);  // a far L3 line
  EXPECT_EQ(g->L2_cac_queue[1].request_num, 0);
  reach(171);
  ASSERT_EQ(g->L2_cac_queue[1].request_num, 1);
  EXPECT_EQ(g->L2_cac_queue[1].request[0].missed_L15, 4);
  EXPECT_EQ(g->L2_cac_queue[1].request[0].cac_bank, (kAddr >> 7) & (kFour ? 3 : 7));
}

TEST_F(Beats, TheMemoryReadBusIsHeldByTheReadKindAndTheCycle) {
  struct Case {
    std::int64_t start, c, l4_delay, hold, hold_four, unit;
  } cases[] = {
      {100, 1, 6, 6, 14, 8},    // (6 + t) mod 100 at most 66
      {260, 1, 6, 6, 14, 8},    // 66
      {361, 1, 6, 4, 14, 6},    // 67
      {400, 2, 6, 12, 28, 8},
      {500, 11, 6, 12, 20, 8},  // an L4 miss: the unit and the L4 delay
      {600, 12, 5, 10, 10, 8},  // an L4 fill: twice the L4 delay
      {700, 12, 0, 0, 0, 8},
      {800, 13, 6, 12, 28, 8},
  };
  for (const Case& c : cases) {
    model::Mem_read_bus_tag& bus = g->mem_read_bus[0];
    bus.iid_busy = 77;
    g->L4_mem_bus_hold_delay = c.l4_delay;
    const std::int64_t misc = out->RUVAN_GPS_MISC[5].count;
    start_at(c.start, m::drop_mem_read_bus_gpsctrlx, [&c](model::gpsctrlx& d) {
      d.c = c.c;
      d.o = 77;
    });
    const std::int64_t hold = kFour ? c.hold_four : c.hold;
    reach(c.start + hold);
    EXPECT_EQ(bus.iid_busy, 77) << "c " << c.c << " at " << c.start;
    reach(c.start + hold + 1);
    EXPECT_EQ(bus.iid_busy, 0) << "c " << c.c << " at " << c.start;
    EXPECT_EQ(out->RUVAN_GPS_MISC[5].count, misc + (kFour ? 16 : c.unit));
  }
  g->mem_read_bus[0].iid_busy = 78;
  EXPECT_EXIT((stdout_to_stderr(), start_at(900, m::drop_mem_read_bus_gpsctrlx,
                                            [](model::gpsctrlx& d) {
                                              d.c = 1;
                                              d.o = 77;
                                            }),
               reach(920)),
              testing::ExitedWithCode(1), "code 15");
}

TEST_F(Beats, ThePrefetchEndIsSignalledOnceTheSignalIsFree) {
  k->L2_L1_5_prefetch_done = 2;
  start_at(100, m::drop_pf2_machine_gpsctrlx, [](model::gpsctrlx& d) {
    d.f = 3;
    d.a = 0x180;
  });
  reach(110);
  EXPECT_EQ(k->L2_L1_5_prefetch_done, 2);
  k->L2_L1_5_prefetch_done = 0;
  reach(111);
  EXPECT_EQ(k->L2_L1_5_prefetch_done, 1);  // address bit 7 set: the odd interleave
}

}  // namespace
}  // namespace nest_test
