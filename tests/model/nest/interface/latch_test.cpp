// The core interface latch: what it does with empty slots, the load intake
// into core queue 9 with the bypass, the prefetch and instruction intake, the
// L1.5-L2 signal groups and counters, the store ports and the store-queue
// releases, and its stops.
#include <cstdint>
#include <type_traits>
#include <utility>

#include "kernel/parms/access_codes.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "model/nest/l15/l15.hpp"
#include "model/nest/nest_words.hpp"
#include "stats/pending_samples.hpp"
#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

using model::gpsctrlx;
using model::Lsu0_req_tag;
using model::Request_tag;

// The methods the latch calls and starts.
constexpr model::MethodId kReached[] = {
    m::receive_store_gpsctrlx,        m::seltra_fb_final_reload_receive_gpsctrlx,
    m::seltra_fb_reload_receive_gpsctrlx, m::seltra_receive_L1_5_to_L2_fetch_request_gpsctrlx,
    m::squash_gps_req_cosk_gpsctrlx,  m::seltra_fb_request_gpsctrlx,
    m::dcbz_L2_reload_gpsctrlx,       m::seltra_receive_castout_request_Bren_gpsctrlx,
    m::seltra_dcbz_receive_gpsctrlx,  m::seltra_background_kill_receive_gpsctrlx,
    m::seltra_declaim_receive_gpsctrlx, m::burn_L1_5_directory_gpsctrlx,
    model::methods::L1Dcache::auto_generate_coming_gpsctrlx};

const bool replaced = stand_ins_for<kReached[0], kReached[1], kReached[2], kReached[3], kReached[4], kReached[5],
                                    kReached[6], kReached[7], kReached[8], kReached[9], kReached[10], kReached[11],
                                    kReached[12]>();

constexpr bool kFour = CORVANE_THREADS == 4;
constexpr auto kLatch = m::copy_clear_core_io_gpsctrlx;

class Latch : public NestTest {
 protected:
  // The occupancy rows are sampled only where a report reads them: the
  // tests run with the access code given, as such a report's run does.
  void SetUp() override {
    NestTest::SetUp();
    hide_stats = std::exchange(kernel::run_parameters.hide_stats, kernel::kFirstAccessCode);
  }
  void TearDown() override {
    kernel::run_parameters.hide_stats = hide_stats;
    NestTest::TearDown();
  }
  std::int32_t hide_stats = 0;
  // The latch in cycle t, after `prepare`; its samples are then in their rows,
  // as a report finds them.
  void latch_at(std::int64_t t, const std::function<void()>& prepare = {}) {
    call_at(t, kLatch, [&](gpsctrlx&) {
      if (prepare) prepare();
    });
    stats::add_pending_samples();
  }
  void latch_stops_at(std::int64_t t, const std::function<void()>& prepare) {
    stdout_to_stderr();
    latch_at(t, prepare);
  }
  static int calls_reached() {
    int n = 0;
    for (model::MethodId id : kReached) n += stand_in(id).calls();
    return n;
  }
  static std::int64_t all() { return kernel::run_parameters.number_of_traces; }
  Lsu0_req_tag& port(int p) { return (&k->lsu0_req)[p]; }
  // A load or cancel written into port p.
  Lsu0_req_tag& load(int p, std::int64_t cmd, std::int64_t demand, std::int64_t addr = 0x12380) {
    Lsu0_req_tag& s = port(p);
    s = {};
    s.cmd = cmd;
    s.addr = addr;
    s.Haddr = 7;
    s.lmqid = 3;
    s.iid = 4711;
    s.thread_id = 0;
    s.imfo = 9;
    s.core_id = 2;
    s.demand = demand;
    return s;
  }
  // Opens the load bypass of cycle t, as a grant of cycle t - 1 does.
  void open_bypass(std::int64_t t) { g->cosk_ciu_got_byp[t % 4].xt = t; }
  model::Core_queue_tag& queue(int q) { return g->core_queue[q]; }
};

TEST_F(Latch, EmptySlotsAreOnlyClearedSampledAndTheBypassAlternates) {
  // From cycle 1 on: the rings of the bypass grants start out holding cycle 0.
  constexpr std::int64_t kCycles = 12;
  g->ciu_request_time = 5;
  g->pf2_num = 45;
  const std::int64_t first_id = g->gps_scroll_id;
  for (std::int64_t t = 1; t <= kCycles; ++t) {
    latch_at(t, [&] {
      k->store_req.modified = k->store_req.PF = k->store_req.line_state = 3;
      k->dpf_req.flags = 6;
      g->store_q_nest[t % 30].reld = 9;
    });
    EXPECT_EQ(k->store_req.modified + k->store_req.PF + k->store_req.line_state + k->dpf_req.flags, 0);
    EXPECT_EQ(g->store_q_nest[t % 30].reld, 0) << t;
    if (!kFour) {
      // Granted on odd cycles for the even one after, from ciu_request_time - 1 on.
      EXPECT_EQ(k->fast_ld_bypass, t >= 4 && t % 2 == 1 ? 1 : 0) << t;
      EXPECT_EQ(g->ciu_got_byp, t >= 6 && t % 2 == 0 ? 1 : 0) << t;
    }
  }
  for (int q = 0; q <= 12; ++q)
    for (std::int64_t row = 0; row <= all(); ++row) EXPECT_EQ(out->CLQ_RUVAN[row][q][0].count, kCycles) << q;
  for (int k = 0; k < 9; ++k) EXPECT_EQ(out->L15_RC[k][0].count, kCycles) << k;
  for (int q = 13; q <= 19; ++q) EXPECT_EQ(out->CLQ_RUVAN[all()][q][0].count, kCycles) << q;
  EXPECT_EQ(out->L2_PRE_MACH[39].count, kCycles);  // the last bucket takes the larger counts
  EXPECT_EQ(out->ALL_PMU[4].count, kCycles);
  EXPECT_EQ(g->gps_scroll_id, first_id);
  EXPECT_EQ(calls_reached(), 0);
}

// One load in port 0 of an even cycle, by its kind and the bypass.
struct LoadCase {
  const char* name;
  std::int64_t demand;
  bool bypass_open;
  bool one_waiting_at_request_time;
  std::int64_t pf, sub_cmd, ready_after;
  bool bypassed;
  std::int64_t misc27;
};

TEST_F(Latch, ALoadEntersQueueNineByItsKindAndTheBypass) {
  if (kFour) GTEST_SKIP() << "the four-thread bypass has its own test";
  const LoadCase cases[] = {
      {"demand, bypass open", 1, true, false, 0, 0, 1, true, 0},
      {"demand, bypass closed", 1, false, false, 0, 0, 1, false, 0},
      {"demand 11 never bypasses", 11, true, false, 0, 0, 3, false, 1},
      {"demand 11, bypass closed", 11, false, false, 0, 0, 3, false, 0},
      {"one request waits at ciu_request_time", 1, true, true, 0, 0, 5, false, 0},
      {"prefetch kind 0", 0, true, false, 1, 1, 3, false, 0},
      {"prefetch kind 2", 2, true, false, 3, 1, 3, false, 0},
      {"prefetch kind 3", 3, false, false, 4, 1, 3, false, 0},
      {"prefetch kind 4", 4, false, false, 5, 1, 3, false, 0},
  };
  std::int64_t t = 10;
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t id = g->gps_scroll_id, b = c.one_waiting_at_request_time ? 1 : 0;
    const std::int64_t misc = out->RUVAN_GPS_MISC[27].count, sent = out->OC_to_nest[0][1][0].count;
    latch_at(t, [&] {
      queue(9).request_num = b;
      queue(9).request[0].cmd = b;
      g->ciu_request_time = c.one_waiting_at_request_time ? t : 0;
      g->dispatch_L1_5[0] = {};
      if (c.bypass_open) open_bypass(t);
      load(0, 1, c.demand);
    });
    const Request_tag& r = queue(9).request[b];
    EXPECT_EQ(queue(9).request_num, b + 1);
    EXPECT_EQ(r.cmd, 1);
    EXPECT_EQ(r.addr, 0x12380);
    EXPECT_EQ(r.Haddr, 7);
    EXPECT_EQ(r.lmqid, 3);
    EXPECT_EQ(r.iid, 4711);
    EXPECT_EQ(r.imfo, 9);
    EXPECT_EQ(r.xaddr, 2);
    EXPECT_EQ(r.request_id, id);
    EXPECT_EQ(r.ciu_queue, 9);
    EXPECT_EQ(r.birth_t, t);
    EXPECT_EQ(r.PF, c.pf);
    EXPECT_EQ(r.sub_cmd, c.sub_cmd);
    EXPECT_EQ(r.ready_time, t + c.ready_after);
    EXPECT_EQ(g->dispatch_L1_5[0].cmd != 0, c.bypassed);
    if (c.bypassed) {
      EXPECT_EQ(g->dispatch_L1_5[0].request_id, id);
      EXPECT_EQ(g->dispatch_L1_5_ciu_queue, 9);
      EXPECT_EQ(g->dispatch_L1_5_interleave, 1);
    }
    EXPECT_EQ(out->RUVAN_GPS_MISC[27].count - misc, c.misc27);
    EXPECT_EQ(g->gps_scroll_id, id + 1);
    EXPECT_EQ(context().o, id);
    EXPECT_EQ(out->OC_to_nest[0][1][0].count, sent + 1);
    EXPECT_EQ(port(0).cmd, 0);
    t += 2;
  }
  // No load the latch takes is announced early.
  EXPECT_EQ(stand_in(model::methods::L1Dcache::auto_generate_coming_gpsctrlx).calls(), 0);
}

// Empty ports between and before loaded ones are passed over; the loaded
// ones are taken in port order, the last port's too.
TEST_F(Latch, LoadsBehindEmptyPortsAreTakenInPortOrder) {
  if (kFour) GTEST_SKIP() << "the four-thread build serves two ports from the flip";
  const std::int64_t id = g->gps_scroll_id, sent = out->OC_to_nest[0][1][0].count;
  latch_at(10, [&] {
    load(1, 1, 1, 0x1000);
    load(3, 1, 1, 0x3000);
  });
  EXPECT_EQ(queue(9).request_num, 2);
  EXPECT_EQ(queue(9).request[0].addr, 0x1000);
  EXPECT_EQ(queue(9).request[1].addr, 0x3000);
  EXPECT_EQ(queue(9).request[1].request_id, id + 1);
  EXPECT_EQ(out->OC_to_nest[0][1][0].count, sent + 2);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(port(p).cmd, 0) << p;
}

TEST_F(Latch, ACancelStaysOnlyWithTheBypassAndUsesAnIdOnlyThen) {
  if (kFour) GTEST_SKIP() << "the four-thread bypass has its own test";
  const std::int64_t id = g->gps_scroll_id;
  // Without the bypass: counted, dropped, no id used.
  latch_at(10, [&] { load(0, 100, 1).thread_id = 0; });
  EXPECT_EQ(queue(9).request_num, 0);
  EXPECT_EQ(queue(9).request[0].cmd, 0);
  EXPECT_EQ(g->gps_scroll_id, id);
  EXPECT_EQ(out->DC_GPS[0][0][19].count, 1);
  EXPECT_EQ(out->DC_GPS[all()][0][19].count, 1);
  EXPECT_EQ(g->cancel_load_cnt, 1);
  // A command-100 cancel with the bypass stays and is dispatched.
  latch_at(12, [&] {
    open_bypass(12);
    load(0, 100, 1);
  });
  EXPECT_EQ(queue(9).request_num, 1);
  EXPECT_EQ(g->dispatch_L1_5[0].cmd, 100);
  EXPECT_EQ(out->DC_GPS[0][1][19].count, 1);
  EXPECT_EQ(g->gps_scroll_id, id + 1);
  // A command-101 cancel with the bypass burns the L1.5 directory entry and
  // leaves; it takes an id and a load resets the count of cancels.
  latch_at(14, [&] {
    queue(9).request_num = 0;
    g->dispatch_L1_5[0] = {};
    open_bypass(14);
    load(0, 101, 1);
    load(1, 1, 1);
  });
  const StandIn& burn = stand_in(m::burn_L1_5_directory_gpsctrlx);
  ASSERT_EQ(burn.calls(), 1);
  EXPECT_EQ(burn.cycles[0], 14);
  EXPECT_EQ(burn.seen[0].o, id + 1);
  EXPECT_EQ(burn.seen[0].f, 4711);
  EXPECT_EQ(queue(9).request_num, 1);
  EXPECT_EQ(queue(9).request[0].request_id, id + 2);  // the load took the place the cancel left
  EXPECT_EQ(g->dispatch_L1_5[0].request_id, id + 2);
  EXPECT_EQ(g->gps_scroll_id, id + 3);
  EXPECT_EQ(g->cancel_load_cnt, 0);
}

TEST_F(Latch, FourCancelsInARowDelayTheLoadsThreeCyclesLaterAndCloseTheirBypass) {
  if (kFour) GTEST_SKIP() << "the four-thread build serves two ports";
  constexpr std::int64_t t = 20;
  latch_at(t, [&] {
    for (int p = 0; p < 4; ++p) load(p, 100, 1);
  });
  EXPECT_EQ(g->cancel_load_cnt, 4);
  latch_at(t + 1);
  EXPECT_EQ(k->fast_ld_bypass, 1);  // t + 2 is not touched
  latch_at(t + 2, [&] { load(0, 1, 1); });
  EXPECT_EQ(queue(9).request[0].ready_time, t + 3);  // one cycle after its intake
  latch_at(t + 3, [&] {
    queue(9).request_num = 0;
    load(0, 1, 1);
  });
  EXPECT_EQ(queue(9).request[0].ready_time, t + 6);
  EXPECT_EQ(k->fast_ld_bypass, 0);
}

TEST_F(Latch, TheBypassTestLooksAtTheNextCycleAndTheWaitingWork) {
  if (kFour) GTEST_SKIP() << "the four-thread test looks at this cycle";
  struct Case {
    const char* name;
    std::function<void(std::int64_t)> set;  // in cycle t
    std::int64_t answer;
  };
  const Case cases[] = {
      {"all quiet", [](std::int64_t) {}, 1},
      {"an RC machine free", [&](std::int64_t) { g->L1_5_rcq_num = 15; }, 1},
      {"every RC machine busy", [&](std::int64_t) { g->L1_5_rcq_num = 16; }, 0},
      {"a burst of cancels", [&](std::int64_t t) { g->cancel_load_delay[t % 10].cnt = 4; }, 0},
      {"three cancels", [&](std::int64_t t) { g->cancel_load_delay[t % 10].cnt = 3; }, 1},
      {"a request in queue 7", [&](std::int64_t) { queue(7).request_num = 1; }, 0},
      {"a request in queue 10", [&](std::int64_t) { queue(10).request_num = 1; }, 0},
      {"a request in queue 11", [&](std::int64_t) { queue(11).request_num = 1; }, 1},
      {"a dispatch pending", [&](std::int64_t) { g->dispatch_L1_5[0].cmd = 3; }, 0},
      {"the next cycle is the request time", [&](std::int64_t t) { g->ciu_request_time = t + 1; }, 1},
      {"before the request time", [&](std::int64_t t) { g->ciu_request_time = t + 2; }, 0},
  };
  std::int64_t t = 31;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t answer = call_at(t, m::check_bypass_gpsctrlx, [&](gpsctrlx&) {
      g->L1_5_rcq_num = g->ciu_request_time = 0;
      g->dispatch_L1_5[0].cmd = 0;
      for (auto& d : g->cancel_load_delay) d.cnt = 0;
      for (int q = 7; q <= 11; ++q) queue(q).request_num = 0;
      c.set(t);
    });
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(call_at(t + 1, m::check_bypass_gpsctrlx), 0) << "n odd";
    t += 10;
  }
}

TEST_F(Latch, AFourThreadBuildServesTwoPortsByThePreSelectedBypass) {
  if (!kFour) GTEST_SKIP() << "four-thread variant";
  constexpr std::int64_t t = 10;
  // No fast-path load issued two cycles ago: no grant is written.
  k->fast_ld_bypass = 5;
  latch_at(t - 1);
  EXPECT_EQ(k->fast_ld_bypass, 5);
  // Two fast-path loads: the bypass test looks at t itself, and only the
  // port equal to ciu_byp_flip may bypass.
  latch_at(t, [&] {
    for (int k = 0; k < 2; ++k) g->lsu_req[(t - 2) % 5][k] = {t - 2, 1, 0};
    g->pre_selected_bypass = t;
    g->ciu_byp_flip = 1;
    open_bypass(t);
    load(0, 1, 1, 0x1000);
    load(1, 1, 1, 0x2000);
    load(2, 1, 1, 0x3000);
  });
  EXPECT_EQ(g->lsu_requests, 2);
  EXPECT_EQ(k->fast_ld_bypass, 1);
  EXPECT_EQ(queue(9).request_num, 2);
  EXPECT_EQ(queue(9).request[0].addr, 0x2000);  // port 1 first
  EXPECT_EQ(queue(9).request[1].addr, 0x1000);
  EXPECT_EQ(g->dispatch_L1_5[0].addr, 0x2000);
  EXPECT_EQ(port(2).cmd, 1);  // ports 2 and 3 are not served
  EXPECT_EQ(g->ciu_byp_flip, 0);
  // Not the pre-selected cycle: no bypass.
  latch_at(t + 2, [&] {
    g->lsu_req[t % 5][0] = {t, 1, 0};
    g->dispatch_L1_5[0] = {};
    open_bypass(t + 2);
    load(0, 1, 1);
  });
  EXPECT_EQ(g->dispatch_L1_5[0].cmd, 0);
}

TEST_F(Latch, APrefetchEntersQueueEightOrElevenByItsCommand) {
  struct Case {
    std::int64_t cmd;
    int queue;
    std::int64_t entered, sub_cmd, l_flags;
  };
  const Case cases[] = {{4, 11, 5, 2, 1}, {5, 11, 5, 0, 1}, {6, 11, 5, 1, 5}, {7, 8, 7, 0, 0}, {2, 8, 2, 0, 0}};
  std::int64_t t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    const std::int64_t id = g->gps_scroll_id, b = queue(c.queue).request_num;
    latch_at(t, [&] {
      k->dpf_req = {c.cmd, 0x4000, 8, 12, 13, 14, 3, 1, 0};
    });
    const Request_tag& r = queue(c.queue).request[b];
    EXPECT_EQ(queue(c.queue).request_num, b + 1);
    EXPECT_EQ(r.cmd, c.entered);
    EXPECT_EQ(r.sub_cmd, c.sub_cmd);
    EXPECT_EQ(r.l_flags, c.l_flags);
    EXPECT_EQ(r.addr, 0x4000);
    EXPECT_EQ(r.lmqid, 12);
    EXPECT_EQ(r.xaddr, 3);
    EXPECT_EQ(r.ciu_queue, c.queue);
    EXPECT_EQ(r.request_id, id);
    EXPECT_EQ(r.ready_time, t + 3);
    EXPECT_EQ(g->gps_scroll_id, id + 1);
    EXPECT_EQ(k->dpf_req.cmd + k->dpf_req.flags, 0);
    t += 1;
  }
  EXPECT_EQ(out->OC_to_nest[0][2][0].count, 5);
}

TEST_F(Latch, AnInstructionRequestEntersQueueTenOrTwelveAfterTheSquash) {
  if (kFour) GTEST_SKIP() << "the four-thread intake replaces in place";
  struct Case {
    std::int64_t cmd;
    int queue;
    std::int64_t entered, sub_cmd, ready_after;
  };
  const Case cases[] = {{1, 10, 1, 0, 2}, {2, 12, 2, 0, 3}, {3, 12, 2, 1, 3}, {4, 10, 1, 3, 2}, {5, 12, 2, 3, 3}};
  std::int64_t t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    const std::int64_t id = g->gps_scroll_id, b = queue(c.queue).request_num;
    latch_at(t, [&] { k->ifu_req = {c.cmd, 0x8000, 1, 2, 3, 4, 0, 77, 5, 6}; });
    const Request_tag& r = queue(c.queue).request[b];
    EXPECT_EQ(r.cmd, c.entered);
    EXPECT_EQ(r.sub_cmd, c.sub_cmd);
    EXPECT_EQ(r.ready_time, t + c.ready_after);
    EXPECT_EQ(r.ciu_ptr, 77);
    EXPECT_EQ(r.itag, 5);
    EXPECT_EQ(r.clone, 6);
    EXPECT_EQ(r.request_id, id);
    EXPECT_EQ(k->ifu_req.cmd, 0);
    const StandIn& squash = stand_in(m::squash_gps_req_cosk_gpsctrlx);
    ASSERT_GT(squash.calls(), 0);
    EXPECT_EQ(squash.cycles.back(), t);
    EXPECT_EQ(squash.seen.back().c, 77);
    t += 1;
  }
  EXPECT_EQ(out->OC_to_nest[0][3][0].count, 5);
}

TEST_F(Latch, AFourThreadInstructionRequestReplacesTheWaitingOneOfItsKind) {
  if (!kFour) GTEST_SKIP() << "four-thread variant";
  auto waiting = [&](std::int64_t index, std::int64_t id, std::int64_t iid) {
    Request_tag& r = queue(10).request[index];
    r = {};
    r.cmd = 1;
    r.request_id = id;
    r.iid = iid;
    r.thread_id = 1;
  };
  latch_at(10, [&] {
    queue(10).request_num = 2;
    waiting(0, 50, (3 << 5) | 0x08);  // another fetch kind
    waiting(1, 51, (2 << 5) | 0x10);
    g->ifetch_itag[2].used = g->ifetch_itag[2].sectors = 1;
    k->ifu_req = {1, 0x8000, 0, 0, (1 << 5) | 0x10, 0, 1, 0, 0, 0};
  });
  EXPECT_EQ(queue(10).request_num, 2);
  EXPECT_EQ(queue(10).request[1].addr, 0x8000);
  EXPECT_EQ(queue(10).request[0].request_id, 50);
  EXPECT_EQ(out->POWER_L15_IFU_STATS[1][0].count, 1);
  EXPECT_EQ(g->ifetch_itag[2].used + g->ifetch_itag[2].sectors, 0);
  EXPECT_EQ(g->ifetch_itag[2].ready_t, 12);
  EXPECT_EQ(stand_in(m::squash_gps_req_cosk_gpsctrlx).calls(), 0);
  // The request the directory stage holds is not replaced: the new one is appended.
  latch_at(11, [&] {
    g->car34[0].cmd = 1;
    g->car34[0].request_id = queue(10).request[1].request_id;
    k->ifu_req = {1, 0x9000, 0, 0, (1 << 5) | 0x10, 0, 1, 0, 0, 0};
  });
  EXPECT_EQ(queue(10).request_num, 3);
  EXPECT_EQ(queue(10).request[2].addr, 0x9000);
}

TEST_F(Latch, AFourThreadReplacementOfAnUnknownFetchTagStops) {
  if (!kFour) GTEST_SKIP() << "four-thread variant";
  EXPECT_EXIT(latch_stops_at(10,
                             [&] {
                               queue(12).request_num = 1;
                               queue(12).request[0] = {};
                               queue(12).request[0].cmd = 2;
                               queue(12).request[0].iid = 4 << 5;
                               k->ifu_req = {2, 0x8000, 0, 0, 0, 0, 0, 0, 0, 0};
                             }),
              ::testing::ExitedWithCode(1), " cancel itag 4 trace 0 \\? t 10.000000 ");
}

// The dispatch takes a store-prefetch machine from the interleave of its
// line; the release the L2 signals gives it back to that interleave.
TEST_F(Latch, AReleasedStorePrefetchMachineReturnsToTheInterleaveOfItsLine) {
  std::int64_t t = 10;
  for (const std::int64_t line : {std::int64_t{0x1000}, std::int64_t{0x1080}}) {
    g->pf2_num_o = g->pf2_num_e = 4;
    start_at(t, m::drop_pf2_machine_gpsctrlx, [line](gpsctrlx& d) {
      d.f = 0;
      d.a = line;
    });
    reach(t + 1);
    latch_at(t + 1);
    const bool odd = model::l15::interleave(line) == 1;
    EXPECT_EQ(g->pf2_num_o, odd ? 5 : 4) << std::hex << line;
    EXPECT_EQ(g->pf2_num_e, odd ? 4 : 5) << std::hex << line;
    t += 10;
  }
}

TEST_F(Latch, StorePrefetchMachinesAndStorePrefetchesAreCounted) {
  latch_at(10, [&] {
    g->pf2_num = 3;
    g->pf2_num_o = g->pf2_num_e = 1;
    k->L2_L1_5_prefetch_done = 2;
  });
  EXPECT_EQ(g->pf2_num, 4);
  EXPECT_EQ(g->pf2_num_o, 1);
  EXPECT_EQ(g->pf2_num_e, 2);
  EXPECT_EQ(k->L2_L1_5_prefetch_done, 0);
  latch_at(11, [&] { k->L2_L1_5_prefetch_done = 1; });
  EXPECT_EQ(g->pf2_num_o, 2);
  latch_at(12, [&] {
    g->store_L2_prefetching = 3;
    g->store_L2_prefetch_on = 1;
    k->L2_L1_5_prefetch_done_stq_id = 2;
  });
  EXPECT_EQ(g->store_L2_prefetching, 1);
  EXPECT_EQ(g->store_L2_prefetch_on, 1);
  latch_at(13, [&] { k->L2_L1_5_prefetch_done_stq_id = 1; });
  EXPECT_EQ(g->store_L2_prefetching, 0);
  EXPECT_EQ(g->store_L2_prefetch_on, 0);
  latch_at(14, [&] { k->L2_L1_5_stq_id_to_mem = 1; });
  EXPECT_EQ(g->store_L2_prefetching, 1);
  EXPECT_EQ(k->L2_L1_5_stq_id_to_mem, 0);
}

TEST_F(Latch, AStoreQueueReleaseReachesTheCoreFourCyclesLater) {
  for (std::int64_t t = 10; t <= 14; ++t) {
    latch_at(t, [&] {
      if (t == 10) {
        g->L1_5_store_q_reld = 3;
        g->L1_5_store_q_reld_o = 1;
        g->L1_5_store_q_reld_e = 2;
      }
    });
    EXPECT_EQ(g->L1_5_store_q_reld, 0);
    EXPECT_EQ(k->retire_store_q_entry, t < 14 ? 0 : 3) << t;
  }
  EXPECT_EQ(k->retire_store_q_entry_o, 1);
  EXPECT_EQ(k->retire_store_q_entry_e, 2);
}

// A release crosses the end of the store-queue ring: made in its last slot,
// it reaches the core from its first.
TEST_F(Latch, AStoreQueueReleaseReachesTheCoreAcrossTheRingsEnd) {
  constexpr std::int64_t kRing = std::extent_v<decltype(g->store_q_nest)>;
  for (std::int64_t t = kRing - 2; t <= kRing + 2; ++t) {
    latch_at(t, [&] {
      if (t == kRing - 1) g->L1_5_store_q_reld = 5;
    });
    EXPECT_EQ(k->retire_store_q_entry, 0) << t;
  }
  latch_at(kRing + 3);
  EXPECT_EQ(k->retire_store_q_entry, 5);
}

// A cycle's ring slot is the ring index of the cycle and its offset, on both
// sides of a lap's end and, for a slot behind the cycle, of the first lap.
TEST(CycleSlot, IsTheRingIndexOfTheCycleAndItsOffset) {
  struct Case {
    std::int64_t n, t, d;
  };
  const Case cases[] = {{4, 2, 1},   {4, 3, 1},   {4, 3, 0},   {4, 4, 0},   {10, 6, 3},  {10, 7, 3},
                        {10, 9, 0},  {10, 10, 0}, {30, 0, -4}, {30, 3, -4}, {30, 4, -4}, {30, 33, -4},
                        {30, 34, -4}, {30, 29, 0}, {30, 30, 0}, {30, (std::int64_t{1} << 40) + 5, -4}};
  int four[4], ten[10], thirty[30];
  for (const Case& c : cases) {
    const std::int64_t slot = c.n == 4    ? &model::nest::cycle_slot(four, c.t, c.d) - four
                              : c.n == 10 ? &model::nest::cycle_slot(ten, c.t, c.d) - ten
                                          : &model::nest::cycle_slot(thirty, c.t, c.d) - thirty;
    EXPECT_EQ(slot, model::ring_index(c.t + c.d, c.n)) << c.n << " " << c.t << " " << c.d;
  }
}

TEST_F(Latch, TheStorePortsGoToTheNestStoreQueueInPortOrder) {
  latch_at(10, [&] {
    k->L1_5_store_req0.cmd = 4;
    k->L1_5_store_req0.addr = 0x100;
    k->L1_5_store_req1.cmd = 5;
    k->L1_5_store_req1.addr = 0x200;
  });
  EXPECT_EQ(stand_in(m::receive_store_gpsctrlx).calls(), 2);
  EXPECT_EQ(k->L1_5_store_req.addr, 0x200);
  EXPECT_EQ(k->L1_5_store_req0.cmd + k->L1_5_store_req1.cmd, 0);
}

TEST_F(Latch, TheSignalGroupsStartTheirReceiversAndAreCleared) {
  latch_at(10, [&] {
    k->FB_L1_5F_valid = k->FB_L1_5_valid = k->L1_5_L2_valid = k->L1_5C_L2_valid = 1;
    k->L2_L1_5C_valid = 2;
    k->L2_L1_5C_rc_id = 5;
    k->L1_5_FB_valid = 1;
    k->L1_5_FB_cmd = 3;
    k->L2_L1_5M_valid = 1;
    k->L2_L1_5M_rc_id = 4;
    g->rc_L1_5[4].missed_L15 = 2;
    g->rc_L1_5[4].request_id = 99;
  });
  for (model::MethodId id : {m::seltra_fb_final_reload_receive_gpsctrlx, m::seltra_fb_reload_receive_gpsctrlx,
                             m::seltra_receive_L1_5_to_L2_fetch_request_gpsctrlx,
                             m::seltra_receive_castout_request_Bren_gpsctrlx,
                             m::seltra_background_kill_receive_gpsctrlx, m::seltra_fb_request_gpsctrlx})
    EXPECT_EQ(stand_in(id).calls(), 1) << id.index;
  const gpsctrlx fb = stand_in(m::seltra_fb_request_gpsctrlx).seen[0];
  EXPECT_EQ(fb.o, 99);
  EXPECT_EQ(fb.cc, 0);
  EXPECT_EQ(g->rc_L1_5[4].missed_L15, 4);
  EXPECT_EQ(k->FB_L1_5F_valid + k->FB_L1_5_valid + k->L1_5_L2_valid + k->L1_5C_L2_valid + k->L2_L1_5C_valid +
                k->L1_5_FB_valid + k->L2_L1_5M_valid,
            0);
  // FB commands 5 and 6 stand until the memory fetch takes them; a castout
  // notice of value 1 is the castout sender's.
  reset_stand_ins();
  latch_at(11, [&] {
    k->L1_5_FB_valid = 1;
    k->L1_5_FB_cmd = 5;
    k->L2_L1_5C_valid = 1;
    k->L2_L1_5M_valid = 1;
    g->rc_L1_5[4].missed_L15 = 1;
  });
  EXPECT_EQ(k->L1_5_FB_valid, 1);
  EXPECT_EQ(k->L2_L1_5C_valid, 1);
  EXPECT_EQ(g->rc_L1_5[4].missed_L15, 3);
  EXPECT_EQ(calls_reached(), 1);  // the FB request of the L3-miss notice
}

// Each FB command the core hands the nest starts its own receiver and is
// taken from the interface.
TEST_F(Latch, EachFbCommandStartsItsReceiver) {
  const std::pair<std::int64_t, model::MethodId> cases[] = {{2, m::seltra_dcbz_receive_gpsctrlx},
                                                            {3, m::seltra_background_kill_receive_gpsctrlx},
                                                            {4, m::seltra_declaim_receive_gpsctrlx}};
  std::int64_t t = 10;
  for (const auto& [cmd, receiver] : cases) {
    SCOPED_TRACE(cmd);
    reset_stand_ins();
    latch_at(t++, [&] {
      k->L1_5_FB_valid = 1;
      k->L1_5_FB_cmd = cmd;
    });
    EXPECT_EQ(stand_in(receiver).calls(), 1);
    EXPECT_EQ(calls_reached(), 1);
    EXPECT_EQ(k->L1_5_FB_valid, 0);
  }
}

TEST_F(Latch, TheL2DirectoryAnswerActsOnlyOnADataCacheBlockZero) {
  struct Case {
    std::int64_t dcbz, hit;
    model::MethodId started;
    std::int64_t cc;
  };
  const Case cases[] = {{1, 0, m::seltra_fb_request_gpsctrlx, 1}, {1, 1, m::dcbz_L2_reload_gpsctrlx, 0}};
  std::int64_t t = 10;
  for (const Case& c : cases) {
    reset_stand_ins();
    call_at(t++, kLatch, [&](gpsctrlx& d) {
      k->L2_L1_5_valid = 1;
      k->L2_L1_5_rc_id = 6;
      k->L2_L1_5_hit = c.hit;
      k->L2_L1_5_line_state = 2;
      g->rc_L1_5[6] = {};
      g->rc_L1_5[6].request_id = 61;
      g->rc_L1_5[6].thread_id = 0;
      g->rc_L1_5[6].dcbz = c.dcbz;
      d.cc = 9;
    });
    const StandIn& r = stand_in(c.started);
    ASSERT_EQ(r.calls(), 1);
    EXPECT_EQ(r.seen[0].o, 61);
    EXPECT_EQ(r.seen[0].x, 6);
    EXPECT_EQ(r.seen[0].s, 2);
    EXPECT_EQ(r.seen[0].cc, c.dcbz == 1 && c.hit == 0 ? 1 : 9);
    EXPECT_EQ(k->L2_L1_5_valid, 0);
  }
  reset_stand_ins();
  latch_at(t, [&] {
    k->L2_L1_5_valid = 1;
    g->rc_L1_5[6].dcbz = 0;
  });
  EXPECT_EQ(calls_reached(), 0);
  EXPECT_EQ(k->L2_L1_5_valid, 0);
}

TEST_F(Latch, QueueElevenWithoutItsStorePrefetchesSetsTheL3PrefetchPermission) {
  struct Case {
    std::int64_t requests, to_l2, ok;
  };
  const Case cases[] = {{5, 2, 1}, {6, 2, 0}, {0, 0, 1}};
  std::int64_t t = 10;
  for (const Case& c : cases) {
    latch_at(t++, [&] {
      queue(11).request_num = c.requests;
      for (int k = 0; k < 50; ++k) {
        queue(11).request[k].cmd = k < c.requests ? 5 : 0;
        queue(11).request[k].sub_cmd = k < c.to_l2 ? 4 : 0;
      }
    });
    EXPECT_EQ(out->dq_prefetch_count, c.requests - c.to_l2);
    EXPECT_EQ(k->L3_prefetch_ok, c.ok);
  }
}

// An entry above the count, as a parameter file may leave one, is counted
// by every later cycle too once the first look at the queue has seen it.
TEST_F(Latch, AStorePrefetchAboveQueueElevensCountIsCountedInEveryCycle) {
  latch_at(10, [&] {
    queue(11).request_num = 0;
    queue(11).request[40].cmd = 5;
  });
  EXPECT_EQ(out->dq_prefetch_count, 0);
  for (std::int64_t t = 11; t <= 12; ++t) {
    latch_at(t, [&] {
      queue(11).request_num = 2;
      queue(11).request[0].cmd = queue(11).request[1].cmd = 5;
      queue(11).request[40].sub_cmd = 4;
    });
    EXPECT_EQ(out->dq_prefetch_count, 1) << t;
  }
}

TEST_F(Latch, TheQueueStatisticsCountEachThreadsEntries) {
  if (all() < 2) GTEST_SKIP() << "needs two threads";
  latch_at(10, [&] {
    queue(9).request_num = 3;
    for (int k = 0; k < 3; ++k) {
      queue(9).request[k].cmd = 1;
      queue(9).request[k].thread_id = k == 2 ? 1 : 0;
    }
    g->rc_L1_5[0].cmd = g->rc_L1_5[1].cmd = 3;
    g->rc_L1_5[0].ciu_queue = 9;
    g->rc_L1_5[1].ciu_queue = 0;
    g->rc_L1_5[1].PF = 1;
    g->L1_5_rcq_num = 2;
  });
  EXPECT_EQ(out->CLQ_RUVAN[all()][9][3].count, 1);
  EXPECT_EQ(out->CLQ_RUVAN[0][9][2].count, 1);
  EXPECT_EQ(out->CLQ_RUVAN[1][9][1].count, 1);
  EXPECT_EQ(out->L15_RC[0][2].count, 1);
  EXPECT_EQ(out->L15_RC[1][1].count, 1);
  EXPECT_EQ(out->L15_RC[2][1].count, 1);
  EXPECT_EQ(out->L15_RC[4][1].count, 1);
}

// Without an access code no report reads the occupancy rows: they are left
// alone, with queues, stores and other machines in use.
TEST_F(Latch, WithoutAnAccessCodeNothingIsSampled) {
  kernel::run_parameters.hide_stats = 0;
  latch_at(10, [&] {
    queue(9).request_num = 1;
    queue(9).request[0].cmd = 1;
    g->rc_L1_5[0].cmd = g->rc_L1_5[1].cmd = g->rc_L1_5[2].cmd = 3;
    g->rc_L1_5[0].ciu_queue = 9;
    g->rc_L1_5[1].ciu_queue = g->rc_L1_5[2].ciu_queue = 0;  // two stores
    g->rc_L1_5[3].ciu_queue = 0;                             // no command: not a store
    g->L1_5_rcq_num = 4;
  });
  EXPECT_EQ(out->CLQ_RUVAN[all()][9][1].count, 0);
  EXPECT_EQ(out->CLQ_RUVAN[all()][9][0].count, 0);
  EXPECT_EQ(out->L15_RC[0][3].count + out->L15_RC[0][0].count, 0);
  EXPECT_EQ(out->L15_RC[2][2].count + out->L15_RC[2][0].count, 0);
}

// The gathering records, the L1.5 store queue and the RC machines are walked
// only when an entry holds a command (or a machine a castout): an entry at
// the end of its table, a negative command and a castout without a command
// are counted; empty tables count every thread's row in bucket 0.
TEST_F(Latch, TheLastEntriesOfTheSampledTablesAreCounted) {
  enum Table { kNone, kGathering, kStoreQueue, kMachineCommand, kMachineCastout };
  struct Case {
    Table table;
    std::int64_t value;  // the command or the castout
    std::int64_t gathered, stored, busy, castouts;  // the thread-0 rows' and the machines' buckets
  };
  const Case cases[] = {
      {kNone, 0, 0, 0, 0, 0},           {kGathering, 4, 1, 0, 0, 0},         {kGathering, -1, 1, 0, 0, 0},
      {kStoreQueue, 10, 0, 1, 0, 0},    {kMachineCommand, 3, 0, 0, 1, 0},    {kMachineCastout, 1, 0, 0, 0, 1},
  };
  std::int64_t t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE("table " + std::to_string(c.table) + " value " + std::to_string(c.value));
    const std::int64_t gathered = out->CLQ_RUVAN[0][19][c.gathered].count, stored = out->CLQ_RUVAN[0][14][c.stored].count;
    const std::int64_t busy = out->L15_RC[0][c.busy].count, castouts = out->L15_RC[8][c.castouts].count;
    latch_at(t, [&] {
      for (Request_tag& r : g->gather_request) r = {};
      for (Request_tag& r : g->L1_5_store_q) r = {};
      for (Request_tag& r : g->rc_L1_5) r = {};
      if (c.table == kGathering) std::end(g->gather_request)[-1].cmd = c.value;
      if (c.table == kStoreQueue) std::end(g->L1_5_store_q)[-1].cmd = c.value;
      if (c.table == kMachineCommand) std::end(g->rc_L1_5)[-1].cmd = c.value;
      if (c.table == kMachineCastout) std::end(g->rc_L1_5)[-1].cast_out = c.value;
    });
    t += 2;
    EXPECT_EQ(out->CLQ_RUVAN[0][19][c.gathered].count, gathered + 1);
    EXPECT_EQ(out->CLQ_RUVAN[0][14][c.stored].count, stored + 1);
    EXPECT_EQ(out->L15_RC[0][c.busy].count, busy + 1);
    EXPECT_EQ(out->L15_RC[8][c.castouts].count, castouts + 1);
  }
}

// The RC request queue's requests count in kind 13 and, by command, in kinds
// 15 to 18; an empty entry below the count is not counted.
// Nothing in the model writes the gathering records: their count by thread
// is taken at a nest's first sample and after a cycle without one, and kept
// for the samples in the cycles that follow.
TEST_F(Latch, TheGatheringRecordsAreCountedAtTheFirstSampleAndAfterAGap) {
  const auto gathered = [this](std::int64_t n) { return out->CLQ_RUVAN[0][19][n].count; };
  const auto set_records = [this](int n) {
    for (Request_tag& r : g->gather_request) r = {};
    for (int k = 0; k < n; ++k) g->gather_request[k].cmd = 4;
  };
  latch_at(10, [&] { set_records(2); });
  EXPECT_EQ(gathered(2), 1);
  latch_at(11, [&] { set_records(3); });  // not a write the model makes: the kept count
  EXPECT_EQ(gathered(2), 2);
  latch_at(13, [] {});
  EXPECT_EQ(gathered(3), 1);
  latch_at(14, [] {});
  EXPECT_EQ(gathered(3), 2);
}

TEST_F(Latch, TheRcQueueCountsItsRequestsByCommand) {
  latch_at(10, [&] {
    g->rc_request_num = 4;
    const std::int64_t commands[] = {8, 14, 0, 14};
    for (int k = 0; k < 4; ++k) {
      g->rc_queue[k].cmd = commands[k];
      g->rc_queue[k].thread_id = 0;
    }
  });
  EXPECT_EQ(out->CLQ_RUVAN[all()][13][4].count, 1);  // the queue's count
  EXPECT_EQ(out->CLQ_RUVAN[0][13][3].count, 1);
  EXPECT_EQ(out->CLQ_RUVAN[all()][15][1].count, 1);
  EXPECT_EQ(out->CLQ_RUVAN[all()][16][0].count, 1);
  EXPECT_EQ(out->CLQ_RUVAN[all()][18][2].count, 1);
  EXPECT_EQ(out->CLQ_RUVAN[0][18][2].count, 1);
}

// The stops of the latch, each with its message and status 1.
TEST_F(Latch, StopsOnOverflowsAndImpossibleCounts) {
  struct Case {
    const char* name;
    std::function<void()> set;
    const char* message;
  };
  const Case cases[] = {
      {"a 51st load", [&] { queue(9).request_num = 50; load(0, 1, 1); },
       " overflow request_slots a 9 b 50  t 10.000000 "},
      {"a 51st prefetch", [&] { queue(11).request_num = 50; k->dpf_req.cmd = 6; },
       " overflow core_queue 11 index 50 request_num 51 x 0 t 10.000000 "},
      {"a finished store prefetch with none in flight", [&] { k->L2_L1_5_prefetch_done_stq_id = 1; },
       " store_L2_prefetching going neg tr 0 t 10.000000 "},
      {"more store prefetches finished than in flight",
       [&] { g->store_L2_prefetching = 1; k->L2_L1_5_prefetch_done_stq_id = 2; },
       " 1 store_L2_prefetching going neg level 1 delta 2 t 10.000000 "},
      {"an L3-miss notice for a machine that did not miss",
       [&] { k->L2_L1_5M_valid = 1; k->L2_L1_5M_rc_id = 2; g->rc_L1_5[2].request_id = 8; },
       " id 8 rc 2 L2_L1_valid miss 0\\? t 10.000000 "},
      {"more store prefetches than requests",
       [&] { queue(11).request[0].cmd = 5; queue(11).request[0].sub_cmd = 4; },
       " store_l2_prefetch requests 1 execeeds total t 10.000000 "},
      {"a load kind no rule handles", [&] { load(0, 1, 9); }, "RUNTIME_CODE_ERROR\\) code 15 at line"},
      {"an instruction command beyond 5", [&] { k->ifu_req.cmd = 6; }, "RUNTIME_CODE_ERROR\\) code 15 at line"},
      {"an FB command beyond 6", [&] { k->L1_5_FB_valid = 1; k->L1_5_FB_cmd = 7; },
       "RUNTIME_CODE_ERROR\\) code 15 at line"},
      {"an L3-miss notice for a machine in an unknown state",
       [&] { k->L2_L1_5M_valid = 1; g->rc_L1_5[0].missed_L15 = 3; }, "RUNTIME_CODE_ERROR\\) code 15 at line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(latch_stops_at(10, c.set), ::testing::ExitedWithCode(1), c.message);
  }
}

}  // namespace
}  // namespace nest_test
