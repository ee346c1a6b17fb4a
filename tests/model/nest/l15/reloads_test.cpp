// Reloads into the L1.5 and the L1.5 hit bus: a reload waits for its
// machine's castout and queues its install, a dcbz reload marks its way
// first; an L1.5 hit books its beats and data records on return bus 2 with
// the sectors of the L15_reload_opt table, which is checked first.
#include <set>

#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

using model::l15::kFourThreads;
using model::Recycle_queue_tag;

constexpr auto kReload = m::L1_5_reload_gpsctrlx;
constexpr auto kDcbzReload = m::dcbz_L2_reload_gpsctrlx;
constexpr auto kHitBus = m::set_L1_5_reload_bus_gpsctrlx;

// The shift gives 0x247 and the mask drops bit 9, so the set is 0x47 as long as kSets is a power
// of two from 128 to 512.
constexpr std::int64_t kLine = 0x12380;  // set 0x47 in every build
constexpr int kSet = (kLine >> 7) & (model::l15::kSets - 1);

class Reloads : public DriverStepTest {
 protected:
  Request_tag& machine(int m, std::int64_t id) {
    Request_tag& rc = g->rc_L1_5[m];
    rc = request(3, id, kLine, 1);
    rc.op_count = 3;
    return rc;
  }
};

// The reload first waits three cycles, then looks at its machine in each cycle until cast_out is
// 0. Started at 10 it could queue at 13, but the castout holds it to 16; the second reload, with
// no castout, goes from 20 to 23.
TEST_F(Reloads, AReloadWaitsForItsMachinesCastoutThenQueuesItsInstall) {
  Request_tag& rc = machine(5, 30);
  rc.cast_out = 1;
  g->rc_request_num = 1;
  start_at(10, kReload, [](gpsctrlx& d) { d.o = 30; });
  run_through(15);
  EXPECT_EQ(g->rc_request_num, 1) << "the castout still runs";
  // Cycle 15 has already run with cast_out set, so cycle 16 is the first that can see the cleared
  // flag.
  rc.cast_out = 0;
  run_through(15);
  EXPECT_EQ(g->rc_request_num, 1);
  run_through(16);
  ASSERT_EQ(g->rc_request_num, 2) << "in the first cycle after the castout";
  const Request_tag& e = g->rc_queue[1];
  EXPECT_EQ(e.cmd, 9);
  EXPECT_EQ(e.request_id, 30);
  EXPECT_EQ(e.op_count, 4);
  EXPECT_EQ(e.state, 0);
  EXPECT_EQ(e.thread_id, 1);
  // The maintenance time is taken when the install is queued, not when the reload starts at 10.
  EXPECT_EQ(rc.maintenance_start, 16);

  machine(2, 31);
  start_at(20, kReload, [](gpsctrlx& d) { d.o = 31; });
  run_through(22);
  EXPECT_EQ(g->rc_request_num, 2);
  run_through(23);
  EXPECT_EQ(g->rc_request_num, 3) << "three cycles after its start without a castout";
}

TEST_F(Reloads, AReloadStops) {
  start_at(10, kReload, [](gpsctrlx& d) { d.o = 30; });
  EXPECT_EXIT(run_through(13), testing::ExitedWithCode(1), " 5rc disappeared id 30 t 13.000000 ");
  // The exit above happened in a child process, so in this process cycle 13 hasn't run and the
  // same reload is still waiting. It now finds its machine and goes on to the full queue.
  machine(0, 30);
  g->rc_request_num = model::l15::kRcQueue;
  EXPECT_EXIT(run_through(13), testing::ExitedWithCode(1),
              "ERROR: the RC request queue is full \\(70 entries\\) for request id 30 t 13.000000");
}

// The way is marked one cycle after the start, at 11, and the reload started then needs its own
// three cycles, so the install is queued at 11 + 3 = 14.
TEST_F(Reloads, ADcbzReloadMarksItsWayThenReloads) {
  Request_tag& rc = machine(3, 40);
  rc.dcbz = 1;
  rc.replace = 6;
  start_at(10, kDcbzReload, [](gpsctrlx& d) { d.x = 3; });
  run_through(10);
  EXPECT_EQ(g->L1_5_dir[kSet][6].pending, 0);
  run_through(11);
  EXPECT_EQ(g->L1_5_dir[kSet][6].pending, 40);
  EXPECT_EQ(g->L1_5_dir[kSet][6].from, 1);
  EXPECT_EQ(rc.modified, 1);
  EXPECT_EQ(rc.line_state, 2);
  run_through(14);
  ASSERT_EQ(g->rc_request_num, 1) << "the reload it starts";
  EXPECT_EQ(g->rc_queue[0].request_id, 40);

  // The slot is rewritten without the dcbz flag, which the method checks in the cycle in which it
  // would mark the way.
  machine(4, 41);
  start_at(20, kDcbzReload, [](gpsctrlx& d) { d.x = 4; });
  EXPECT_EXIT(run_through(21), testing::ExitedWithCode(1), " L2 .. dcbz id 41 reload but rc not marked t 21.000000 ");
}

class HitBus : public DriverStepTest {
 protected:
  // The request in dispatch, with the directory stage's hit or miss.
  Request_tag& hit(std::int64_t cmd, std::int64_t addr, std::int64_t queue, bool is_hit = true) {
    // The directory stage doesn't run in these tests, so its answer is written straight to
    // car34[0].state: 1 for a hit, 2 for a miss.
    Request_tag& d = g->dispatch_L1_5[0];
    d = request(cmd, 50, addr, 1);
    d.Haddr = 2;
    d.lmqid = 3;
    d.iid = 4;
    d.ciu_queue = queue;
    g->car34[0].state = is_hit ? 1 : 2;
    return d;
  }
  // The bus records form a ring of 50 cycles: cycle 103 uses index 3, as cycles 53 and 153 do. A
  // record may be left from an earlier round, so it counts as booked for a cycle only when its
  // xtime equals that cycle.
  const Recycle_queue_tag& coming(Cycle t) { return g->reload_bus[2].coming[t % 50]; }
  const Recycle_queue_tag& valid(Cycle t) { return g->reload_bus[2].valid[t % 50]; }
};

constexpr Cycle kBooked = kFourThreads ? 1 : 0;    // coming records stand one cycle early with four threads
// Together with kBooked this makes four cycles from a beat's coming record to its data record in
// both builds: 3 + 1 or 4 + 0.
constexpr Cycle kDataLead = kFourThreads ? 3 : 4;  // the data record after the tested cycle
// A line has four 32-byte sectors, carried one per beat with four threads and two per beat
// otherwise.
constexpr int kBeats = kFourThreads ? 4 : 2;

TEST_F(HitBus, AHitBooksItsBeatsAndTheirDataWithTheSectorsOfTheTable) {
  for (const std::int64_t sector : {0, 1, 2, 3}) {
    SCOPED_TRACE("sector " + std::to_string(sector));
    const Cycle t = 100 + 10 * static_cast<Cycle>(sector);
    // The extra 8 bytes put the request inside its sector, so the beat addresses show that the
    // offset is dropped. For sector 2 the request is 0x123c8 and the first beat is 0x123c0.
    hit(3, 0x12380 + 32 * sector + 8, 9);
    const std::int64_t hits = out->gps_source[1][5].count;
    run_at(t, {kHitBus}, [&] { words().i = 7; });
    std::set<std::int64_t> sectors;
    for (int n = 0; n < kBeats; ++n) {
      const Cycle b = t + static_cast<Cycle>(n);
      // Two-sector beats stand at positions 0 and 2. Sector 1 then gives 1 ^ 0 = 1 and 1 ^ 2 = 3,
      // while four beats give 1, 0, 3, 2.
      const std::int64_t position = kFourThreads ? n : 2 * n;
      const Recycle_queue_tag& r = coming(b - kBooked);
      EXPECT_EQ(r.xtime, static_cast<std::int64_t>(b - kBooked)) << "beat " << n;
      EXPECT_EQ(r.request_id, 50);
      EXPECT_EQ(r.addr & 0x7f, 32 * (sector ^ position)) << "row s is s, s^1, s^2, s^3";
      EXPECT_EQ(r.addr & ~std::int64_t{0x7f}, 0x12380);
      EXPECT_EQ(r.beat, position);
      EXPECT_EQ(r.Haddr, 2);
      EXPECT_EQ(r.lmqid, 3);
      EXPECT_EQ(r.iid, 4);
      EXPECT_EQ(r.thread_id, 1);
      EXPECT_EQ(r.cmd, 3);
      EXPECT_EQ(r.ciu_queue, 9);
      EXPECT_EQ(r.slice, 7);
      EXPECT_EQ(r.stat_source, 5);
      EXPECT_EQ(r.bus, 1);
      EXPECT_EQ(r.demand, n == 0 ? 1 : 0);
      EXPECT_EQ(g->dispatch_L1_5[0].sector[position].ok, 1);
      const Recycle_queue_tag& v = valid(b + kDataLead);
      EXPECT_EQ(v.xtime, static_cast<std::int64_t>(b + kDataLead));
      EXPECT_EQ(v.addr, r.addr);
      EXPECT_EQ(v.beat, position);
      sectors.insert((r.addr >> 5) & 3);
    }
    EXPECT_EQ(static_cast<int>(sectors.size()), kBeats) << "no sector twice";
    EXPECT_EQ(out->gps_source[1][5].count, hits + 1) << "one hit";
    EXPECT_EQ(g->reload_bus_width, kFourThreads ? 1 : 2);
    EXPECT_EQ(g->request_grup, 1);
  }
}

// Commands 1 and 2 share their source row, group and bus but differ in the demand mark, so the
// mark can't be derived from the class alone. The second beat is unmarked in every case.
TEST_F(HitBus, TheClassOfTheRequestAndItsDemandBeat) {
  struct Case {
    std::int64_t cmd, queue;
    int source_row, grup;
    std::int64_t bus, demand;
  } cases[] = {{1, 8, 0, 2, 0, 0}, {2, 10, 0, 2, 0, 1}, {6, 9, 1, 1, 1, 1}, {7, 12, 2, 0, 1, 0}};
  Cycle t = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE("command " + std::to_string(c.cmd));
    hit(c.cmd, kLine, c.queue);
    const std::int64_t hits = out->gps_source[c.source_row][5].count;
    run_at(t, {kHitBus});
    EXPECT_EQ(out->gps_source[c.source_row][5].count, hits + 1);
    EXPECT_EQ(g->request_grup, c.grup);
    EXPECT_EQ(coming(t - kBooked).bus, c.bus);
    EXPECT_EQ(coming(t - kBooked).demand, c.demand);
    EXPECT_EQ(coming(t + 1 - kBooked).demand, 0);
    t += 10;
  }
}

TEST_F(HitBus, AMissBooksTheBeatsWithoutData) {
  hit(3, kLine, 9, false);
  const std::int64_t hits = out->gps_source[1][5].count;
  run_at(100, {kHitBus});
  EXPECT_EQ(coming(100 - kBooked).xtime, static_cast<std::int64_t>(100 - kBooked));
  // The slot may hold an older record, so the check is that its xtime isn't this cycle, not that
  // it is empty.
  for (Cycle b = 100; b < 100 + kBeats; ++b) EXPECT_NE(valid(b + kDataLead).xtime, static_cast<std::int64_t>(b + kDataLead));
  EXPECT_EQ(out->gps_source[1][5].count, hits);
}

TEST_F(HitBus, TwoHitsInTheSameCycleCollide) {
  hit(3, kLine, 9);
  run_at(100, {kHitBus});
  // The last cycle whose beats meet the first hit's, and the first free one.
  const Cycle last = 100 + static_cast<Cycle>(kBeats) - 1 - kBooked;
  EXPECT_EXIT(run_at(last, {kHitBus}), testing::ExitedWithCode(1), " reload bus collission bus 2 \\? id 50 t ");
  run_at(last + 1, {kHitBus});
}

TEST_F(HitBus, ATableThatLeavesPartOfTheLineUndeliveredIsRefused) {
  auto set_row = [&](int row, std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    const std::int64_t v[] = {a, b, c, d};
    for (int j = 0; j < 4; ++j) g->L15_reload_opt[row][j].num = v[j];
  };
  // Two-sector beats read columns 0 and 2 of a row, which is why the builds disagree on some
  // cases. Row (3 0 2 1) then carries 3 and 2, both in the upper half, and is refused, though four
  // beats deliver every sector. Row (1 0 3 1) lacks sector 2 for four beats, but its 1 and 3 cover
  // both halves.
  struct Case {
    const char* what;
    std::function<void()> set;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"the table left at zero", [&] { for (int r = 0; r < 4; ++r) set_row(r, 0, 0, 0, 0); },
       kFourThreads ? "ERROR: L15_reload_opt row 0 \\(0 0 0 0\\) leaves sector 1 of the line undelivered"
                    : "ERROR: L15_reload_opt row 0 \\(0 0 0 0\\) leaves half 1 of the line undelivered"},
      {"a sector beyond 3", [&] { g->L15_reload_opt[2][2].num = 4; },
       "ERROR: L15_reload_opt\\[2\\]\\[2\\].num is 4; a sector position holds 0 to 3"},
      {"a negative sector", [&] { g->L15_reload_opt[3][0].num = -1; },
       "ERROR: L15_reload_opt\\[3\\]\\[0\\].num is -1; a sector position holds 0 to 3"},
      {"a sector beyond 3 where two-sector beats read none", [&] { g->L15_reload_opt[2][1].num = 4; },
       kFourThreads ? "ERROR: L15_reload_opt\\[2\\]\\[1\\].num is 4; a sector position holds 0 to 3" : nullptr},
      {"a negative sector where two-sector beats read none", [&] { g->L15_reload_opt[3][3].num = -1; },
       kFourThreads ? "ERROR: L15_reload_opt\\[3\\]\\[3\\].num is -1; a sector position holds 0 to 3" : nullptr},
      {"both carried sectors in one half", [&] { set_row(3, 3, 0, 2, 1); },
       kFourThreads ? nullptr : "ERROR: L15_reload_opt row 3 \\(3 0 2 1\\) leaves half 0 of the line undelivered"},
      {"a sector twice in four beats", [&] { set_row(1, 1, 0, 3, 1); },
       kFourThreads ? "ERROR: L15_reload_opt row 1 \\(1 0 3 1\\) leaves sector 2 of the line undelivered" : nullptr},
      {"the other half first", [&] { set_row(0, 2, 3, 0, 1); }, nullptr},
      {"the second beat not two sectors after the first", [&] { set_row(0, 2, 3, 1, 0); },
       kFourThreads ? nullptr
                    : "ERROR: L15_reload_opt row 0 \\(2 3 1 0\\) leaves sectors 1 and 3 of a back-to-back "
                      "instruction return unwritten"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This request is for sector 0, yet bad entries in rows 2 and 3 stop it too: the whole table
    // is checked, not just the row in use.
    hit(3, kLine, 9);
    // An accepted case changes the table in this process and its row stays for the cases after it,
    // while a refused one changes it in the child alone. The order of the cases therefore matters.
    if (c.message == nullptr) {
      c.set();
      const std::int64_t hits = out->gps_source[1][5].count;
      run_at(static_cast<Cycle>(now()) + 10, {kHitBus});
      EXPECT_EQ(out->gps_source[1][5].count, hits + 1);
      continue;
    }
    EXPECT_EXIT(
        {
          c.set();
          run_at(static_cast<Cycle>(now()) + 10, {kHitBus});
        },
        testing::ExitedWithCode(1), c.message);
  }
}

}  // namespace
}  // namespace nest_test
