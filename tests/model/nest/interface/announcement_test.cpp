// The nest's early announcements of coming data, the four-thread first-beat
// announcement of a pre-selected request, and the other-core traffic.
#include <cstdint>

#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

using model::gpsctrlx;
using model::Request_tag;

constexpr bool kFour = CORVANE_THREADS == 4;
// Number of busy machines at which the early announcement stops, 8 with four threads and 16
// otherwise; one machine fewer still lets it through.
constexpr std::int64_t kMachines = kFour ? 8 : 16;

class Announcement : public NestTest {
 protected:
  model::Core_queue_tag& queue(int q) { return g->core_queue[q]; }
};

// Each case spoils one condition of the quiet case and runs in a later cycle than the one before.
// The quiet case sits just inside two bounds, one machine free and 3 cancels; a full set of
// machines or 4 cancels turns the answer to 0.
TEST_F(Announcement, TheNestAnnouncesInAQuietOddCycle) {
  struct Case {
    const char* name;
    std::int64_t t, busy_machines, cancels;
    int waiting_queue;  // 0: none
    std::int64_t answer;
  };
  const Case cases[] = {
      {"quiet", 11, kMachines - 1, 3, 0, 1},
      {"every machine busy", 13, kMachines, 3, 0, 0},
      {"a request in queue 8", 15, 0, 0, 8, 0},
      {"a request in queue 10", 17, 0, 0, 10, 0},
      {"a request in queue 11", 19, 0, 0, 11, 1},
      {"a burst of cancels", 21, 0, 4, 0, 0},
      {"an even cycle", 22, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t answer = call_at(c.t, m::auto_generate_coming_nest_gpsctrlx, [&](gpsctrlx&) {
      g->L1_5_rcq_num = c.busy_machines;
      // The cancel counts form a ring of ten cycles, so the count must go into the slot of the
      // calling cycle: cycle 21 uses slot 1, which still holds the 3 from cycle 11.
      g->cancel_load_delay[c.t % 10].cnt = c.cancels;
      // Rewrites the whole range, so the request of the previous case is gone; 0 matches no queue
      // here and empties them all.
      for (int q = 7; q <= 11; ++q) queue(q).request_num = q == c.waiting_queue ? 1 : 0;
    });
    EXPECT_EQ(answer, c.answer);
  }
}

// The cases at cycles 12 and 14 pin the age limit: a request born in cycle 10 is 2 old and passes,
// one born in 11 is 3 old and does not.
TEST_F(Announcement, ThePerLoadTestFollowsTheAgeOfTheOldestWaitingRequest) {
  struct Case {
    const char* name;
    std::int64_t t, h, a, born_before;  // born_before 0: queue 9 empty
    std::int64_t answer;
  };
  const Case cases[] = {
      {"the latch's loads (no bypass)", 10, 0, 9, 0, 0},
      {"an odd cycle", 11, 1, 9, 0, 0},
      {"oldest entered at t - 2", 12, 1, 9, 2, 1},
      {"oldest entered at t - 3", 14, 1, 9, 3, 0},
      {"a queue above 10", 16, 1, 11, 0, 0},
      {"nothing waits", 18, 1, 9, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t answer = call_at(c.t, m::check_auto_generate_gpsctrlx, [&](gpsctrlx& d) {
      d.h = c.h;
      d.a = c.a;
      queue(9).request_num = c.born_before != 0 ? 1 : 0;
      queue(9).request[0].birth_t = c.t - c.born_before;
    });
    EXPECT_EQ(answer, c.answer);
  }
  // Read once after the loop, so it holds for the last case, in which queue 9 was empty.
  EXPECT_EQ(context().g, 11);
}

TEST_F(Announcement, AFourThreadPreSelectedRequestBooksItsFirstBeatOnBusTwo) {
  if (!kFour) GTEST_SKIP() << "four-thread variant";
  constexpr std::int64_t t = 21;
  auto preselect = [&](gpsctrlx& d, std::int64_t cmd) {
    d.i = 9;
    d.j = 2;
    Request_tag& r = queue(9).request[2];
    r = {};
    r.cmd = cmd;
    r.request_id = 77;
    // Gives 0x12365, whose bits 0x60 select the last 32-byte sector of its 128-byte line.
    r.addr = 0x12345 | 0x60;  // sector 3
    r.lmqid = 4;
    r.thread_id = 1;
    r.ciu_queue = 9;
    g->L15_reload_opt[3][0].num = 2;
  };
  call_at(t, m::send_first_coming_gpsctrlx, [&](gpsctrlx& d) { preselect(d, 3); });
  const model::Recycle_queue_tag& beat = g->reload_bus[2].coming[t % 50];
  EXPECT_EQ(beat.xtime, t);
  EXPECT_EQ(beat.request_id, 77);
  // The beat names the start of the line's upper half, not the requested sector: 0x12365 drops to
  // 0x12300, and 64 more makes 0x12340.
  EXPECT_EQ(beat.addr, (0x12365 & ~0x7f) + 64);
  EXPECT_EQ(beat.slice, 9);
  EXPECT_EQ(beat.stat_source, 5);
  EXPECT_EQ(beat.bus, 1);
  EXPECT_EQ(beat.demand, 0);
  EXPECT_EQ(g->request_grup, 1);
  EXPECT_EQ(g->dispatch_car0[0].sector[0].ok, 1);
  // A prefetch is not announced.
  call_at(t + 50 + 2, m::send_first_coming_gpsctrlx, [&](gpsctrlx& d) { preselect(d, 5); });
  // Cycle 73 maps to slot 23, apart from slot 21 of the first beat, so a zero here shows that
  // nothing was booked.
  EXPECT_EQ(g->reload_bus[2].coming[(t + 52) % 50].xtime, 0);
  // A slot that already holds a beat of this cycle stops the run.
  EXPECT_EXIT(call_at(t + 100, m::send_first_coming_gpsctrlx,
                      [&](gpsctrlx& d) {
                        preselect(d, 3);
                        // Cycle 121 falls on slot 21 again, where the first beat left time 21. The
                        // time must equal the current cycle to count as a collision, hence the
                        // overwrite. The exit check runs in a child process, so the test's own
                        // nest keeps its state.
                        g->reload_bus[2].coming[(t + 100) % 50].xtime = t + 100;
                      }),
              ::testing::ExitedWithCode(1), " reload bus collission bus 2 \\? id 77 t 121.000000 ");
}

TEST_F(Announcement, AnotherCoresLoadIsRecordedAndSentBackFiftyCyclesLater) {
  out->the_real_number_of_traces = 1;
  auto record = [&](gpsctrlx& d) {
    d.a = 9;
    d.b = 0;
    d.from = 1;
    Request_tag& r = queue(9).request[0];
    r = {};
    r.cmd = 1;
    r.addr = 0x1000;
    r.iid = 5;
    r.thread_id = 0;
    k->lsu1_req.demand = 1;
  };
  call_at(10, m::record_other_load_gpsctrlx, record);
  const model::OC_load_tag& ring = g->OC_load[1];
  EXPECT_EQ(ring.top, 1);
  // The load returns under another identity: from port 1 its address moves up 4096 to 0x2000 and
  // thread 0 becomes thread 1.
  EXPECT_EQ(ring.request[0].addr, 0x1000 + 4096);
  EXPECT_EQ(ring.request[0].thread_id, 1);
  // The entry at top is in use: dropped and counted.
  call_at(11, m::record_other_load_gpsctrlx, [&](gpsctrlx& d) {
    record(d);
    // Points top back at entry 0, which still holds the load of cycle 10; top staying at 0
    // afterwards shows that the second load was not stored.
    g->OC_load[1].top = 0;
  });
  EXPECT_EQ(g->OC_load[1].top, 0);
  EXPECT_EQ(out->OC_to_nest[0][1][1].count, 1);
  // Not due before cycle 60; then it enters queue 9 through port 1.
  const auto from_port_1 = [](gpsctrlx& d) { d.from = 1; };
  // The load was recorded in cycle 10, so 59 is the last cycle that must leave it in the ring.
  call_at(59, m::send_other_load_gpsctrlx, from_port_1);
  EXPECT_EQ(queue(9).request_num, 0);
  call_at(60, m::send_other_load_gpsctrlx, from_port_1);
  EXPECT_EQ(queue(9).request_num, 1);
  EXPECT_EQ(queue(9).request[0].addr, 0x1000 + 4096);
  // Sending frees the entry: bottom moves past it and its iid is cleared, and the port's request
  // word ends empty as well.
  EXPECT_EQ(g->OC_load[1].bottom, 1);
  EXPECT_EQ(g->OC_load[1].request[0].iid, 0);
  EXPECT_EQ(k->lsu1_req.cmd, 0);
}

}  // namespace
}  // namespace nest_test
