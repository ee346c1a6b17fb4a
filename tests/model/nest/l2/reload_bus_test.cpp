// The L2 reload bus: the test of a read's beat cycles, the booking that
// announces the beats on bus 1 and the packing of their data records, the
// sectors the beats carry, and the refusal of unusable reload tables at the
// first L2 cycle.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "model/nest/l2/array_side.hpp"
#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

constexpr bool kFour = CORVANE_THREADS == 4;
constexpr std::int64_t kId = 4321;
constexpr int kMachine = 7;
constexpr int kL15Machine = 5;

class ReloadBus : public NestTest {
 protected:
  void SetUp() override {
    NestTest::SetUp();
    // Another command of the same request, which the searches pass over.
    g->L2_slice[0].rc[3] = {};
    g->L2_slice[0].rc[3].cmd = 7;
    g->L2_slice[0].rc[3].request_id = kId;
  }
  void pattern(const std::vector<int>& values) {
    for (auto& entry : g->reload_bus_req) entry.use = 0;
    for (std::size_t j = 0; j < values.size(); ++j) g->reload_bus_req[j].use = values[j];
  }
  // The first L2 cycle's check of the tables passes, or, with a refusal,
  // stops with status 1 and that message.
  void expect_checked(const char* refusal) {
    if (refusal == nullptr)
      model::nest::refuse_unusable_reload_tables(*g);
    else
      EXPECT_EXIT(model::nest::refuse_unusable_reload_tables(*g), testing::ExitedWithCode(1), refusal);
  }
  // The read of L2 machine kMachine under test, its L1.5 machine waiting.
  model::Request_tag& read(std::int64_t cmd, std::int64_t addr, std::int64_t ciu_queue) {
    model::Request_tag& m = g->L2_slice[0].rc[kMachine];
    m = {};
    m.cmd = cmd;
    m.request_id = kId;
    m.addr = addr;
    m.Haddr = 0x77;
    m.lmqid = 9;
    m.iid = 1234;
    m.thread_id = 1;
    m.ciu_queue = ciu_queue;
    m.modified = 1;
    g->rc_L1_5[kL15Machine].request_id = kId;
    g->L2_cac_test[0] = {};
    g->L2_cac_test[0].cmd = cmd;
    g->L2_cac_test[0].request_id = kId;
    return m;
  }
  std::int64_t test_bus(std::int64_t t) { return call_at(t, m::test_reload_bus_gpsctrlx); }
  void book(std::int64_t t) {
    call_at(t, m::set_reload_bus_gpsctrlx, [](model::gpsctrlx& d) { d.o = kId; });
  }
  model::Recycle_queue_tag& coming(std::int64_t b) { return g->reload_bus[1].coming[b % 50]; }
  model::Recycle_queue_tag& valid(std::int64_t b) { return g->reload_bus[1].valid[b % 50]; }
};

TEST_F(ReloadBus, TheTestAsksForEveryBeatCycleOfThePattern) {
  struct Case {
    std::string name;
    std::vector<int> values;
    std::int64_t taken;  // offset of the cycle booked on bus 1 from t
    std::int64_t answer;
  };
  const std::vector<Case> cases = {
      {"an all-zero pattern", {}, 0, 1},
      {"a beat at t", {1, 0, 1, 9}, 0, 0},
      {"a beat at t + 2j", {1, 0, 1, 9}, 4, 0},
      {"a cycle without a beat", {1, 0, 1, 9}, 2, 1},
      {"a booking untested", {2, 1, 9}, 0, 1},
      {"after the end mark", {1, 9, 1}, 4, 1},
      {"the slot of another cycle", {1, 9}, -50, 1},
      {"entry 25 shares the slot of entry 0", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 9}, 0, 1},
  };
  read(6, 0x1000, 9);
  std::int64_t t = 100;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    t += 100;
    pattern(k.values);
    coming(t + k.taken).xtime = t + k.taken;
    EXPECT_EQ(test_bus(t), k.answer);
    EXPECT_EQ(context().o, kId);
    EXPECT_EQ(context().y, 1);
  }
  pattern({0, 3, 9});
  EXPECT_EXIT((stdout_to_stderr(), test_bus(t + 100)), testing::ExitedWithCode(1), "code 15");
}

TEST_F(ReloadBus, TheBookingAnnouncesEachBeatAndItsDataFollowFourCyclesLater) {
  pattern({1, 2, 1, 9});
  read(6, 0x2468, 9);
  coming(102) = {};
  coming(102).addr = 0xdead;
  book(100);
  EXPECT_EQ(context().x, kMachine);
  EXPECT_EQ(context().n, 0);
  const std::int64_t first = kFour ? 0 : 1, step = kFour ? 1 : 2;
  for (const std::int64_t b : {100, 104}) {
    SCOPED_TRACE(b);
    const std::int64_t beat = first + (b - 100) / 4 * step;
    for (model::Recycle_queue_tag* r : {&coming(b), &valid(b + 4)}) {
      EXPECT_EQ(r->xtime, r == &coming(b) ? b : b + 4);
      EXPECT_EQ(r->request_id, kId);
      EXPECT_EQ(r->beat, beat);
      EXPECT_EQ(r->addr & ~127, 0x2400);
      EXPECT_EQ(r->Haddr, 0x77);
      EXPECT_EQ(r->lmqid, 9);
      EXPECT_EQ(r->iid, 1234);
      EXPECT_EQ(r->thread_id, 1);
      EXPECT_EQ(r->cmd, 6);
      EXPECT_EQ(r->ciu_queue, 9);
      EXPECT_EQ(r->slice, 0);
      EXPECT_EQ(r->stat_source, 1);
      EXPECT_EQ(r->bus, 1);
    }
    EXPECT_EQ(coming(b).request_id_cc, 20);
    EXPECT_EQ(valid(b + 4).request_id_cc, 0);
    EXPECT_EQ(valid(b + 4).modified, 1);
    EXPECT_EQ(coming(b).modified, 0);
  }
  // Value 2 takes its cycle with the request's id only, and has no data.
  EXPECT_EQ(coming(102).xtime, 102);
  EXPECT_EQ(coming(102).request_id, kId);
  EXPECT_EQ(coming(102).addr, 0xdead);
  EXPECT_NE(valid(106).xtime, 106);
  EXPECT_NE(coming(106).xtime, 106);

  // A second read overlapping the first's beat at 104 waits; one past it
  // does not.
  EXPECT_EQ(test_bus(104), 0);
  EXPECT_EQ(test_bus(106), 1);
}

TEST_F(ReloadBus, TheBeatsCarryTheSectorsOfTheLinesOrder) {
  struct Case {
    std::string name;
    std::int64_t cmd, addr, ciu_queue;
    std::vector<std::int64_t> sectors;  // by beat
    int demand;                         // the beat with the demand mark, -1: none
    std::int64_t bus;
  };
  const std::vector<Case> cases =
      kFour ? std::vector<Case>{
                  {"an odd critical sector", 6, 0x1060, 9, {1, 0, 3, 2}, 2, 1},
                  {"an even critical sector", 6, 0x1040, 10, {0, 1, 2, 3}, 2, 1},
                  {"not a load queue", 6, 0x1020, 11, {1, 0, 3, 2}, -1, 1},
                  {"an instruction fetch", 2, 0x1000, 12, {0, 1, 2, 3}, -1, 0},
              }
            : std::vector<Case>{
                  {"the order's row of the critical sector", 6, 0x1040, 9, {2, 3}, 0, 1},
                  {"a shipped row", 6, 0x1020, 10, {1, 3}, 0, 1},
                  {"not a load queue", 6, 0x1000, 11, {0, 2}, -1, 1},
                  {"a store", 3, 0x1060, 2, {3, 1}, -1, 1},
                  {"an instruction fetch", 1, 0x1000, 12, {0, 2}, -1, 0},
              };
  // Row 2 of the order as a table of its own: 0, 2, 1, 3.
  const std::int64_t row2[4] = {0, 2, 1, 3};
  for (int z = 0; z < 4; ++z) g->L2_reload_opt3[2][z].num = row2[z];
  pattern(kFour ? std::vector<int>{1, 1, 1, 1, 9} : std::vector<int>{1, 0, 1, 9});
  std::int64_t t = 100;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    t += 100;
    read(k.cmd, k.addr, k.ciu_queue);
    book(t);
    const std::int64_t gap = kFour ? 2 : 4;
    for (std::size_t beat = 0; beat < k.sectors.size(); ++beat) {
      SCOPED_TRACE(beat);
      const model::Recycle_queue_tag& r = valid(t + 4 + gap * static_cast<std::int64_t>(beat));
      EXPECT_EQ(r.addr, 0x1000 + 32 * k.sectors[beat]);
      EXPECT_EQ(r.demand, static_cast<int>(beat) == k.demand ? 1 : 0);
      EXPECT_EQ(r.bus, k.bus);
      EXPECT_EQ(coming(t + gap * static_cast<std::int64_t>(beat)).addr, r.addr);
    }
  }
}

TEST_F(ReloadBus, ABeatBeyondTheLastIsRuntimeError15AndAMissingMachineStopsTheRun) {
  pattern(kFour ? std::vector<int>{1, 1, 1, 1, 1, 9} : std::vector<int>{1, 1, 1, 9});
  read(6, 0x1000, 9);
  EXPECT_EXIT((stdout_to_stderr(), book(100)), testing::ExitedWithCode(1), "code 15");

  pattern({1, 9});
  read(6, 0x1000, 9);
  g->L2_cac_test[0].cmd = 1;
  EXPECT_EXIT(book(100), testing::ExitedWithCode(1), " cac couldnt find rc id 4321 t 100.000000 \n rc list");

  read(6, 0x1000, 9);
  g->rc_L1_5[kL15Machine].request_id = kId + 1;
  EXPECT_EXIT(book(100), testing::ExitedWithCode(1), "pack_reload_bus couldnt find rc id 4321 t 100.000000 \n rc list");
}

TEST_F(ReloadBus, TheFirstL2CycleRefusesUnusableReloadTables) {
  const auto refuse = [this] { model::nest::refuse_unusable_reload_tables(*g); };
  refuse();  // the shipped tables pass
  pattern(kFour ? std::vector<int>{0, 1, 2, 1, 1, 1, 0, 1, 9} : std::vector<int>{0, 1, 0, 1, 2, 1, 9});
  EXPECT_EXIT(call_at(0, m::dispatch_L2_cac_gpsctrlx), testing::ExitedWithCode(1),
              kFour ? "ERROR: reload_bus_req holds 5 data beats \\(entries 1\\) before its end; an L2 read sends 4"
                    : "ERROR: reload_bus_req holds 3 data beats \\(entries 1\\) before its end; an L2 read sends 2");
  // The beats after the end mark do not count.
  pattern(kFour ? std::vector<int>{0, 1, 1, 1, 1, 9, 1, 1} : std::vector<int>{0, 1, 0, 1, 9, 1, 1, 1});
  refuse();
  // Fewer beats than a read sends leave its load waiting for the last sector.
  pattern({0, 1, 9, 1, 1, 1, 1, 1});
  EXPECT_EXIT(refuse(), testing::ExitedWithCode(1),
              kFour ? "ERROR: reload_bus_req holds 1 data beats \\(entries 1\\) before its end; an L2 read sends 4"
                    : "ERROR: reload_bus_req holds 1 data beats \\(entries 1\\) before its end; an L2 read sends 2");
  // A booking without a beat in the read's own cycle is announced by nothing.
  pattern(kFour ? std::vector<int>{2, 1, 1, 1, 1, 9} : std::vector<int>{2, 1, 0, 1, 9});
  refuse();
  pattern({1, 9});  // a beat in the read's own cycle: its cycle's return path has run
  EXPECT_EXIT(refuse(), testing::ExitedWithCode(1),
              "ERROR: reload_bus_req\\[0\\].use is 1, a beat in the read's own cycle, which the return path has "
              "already passed; the first beat is entry 1 or later");
  pattern(kFour ? std::vector<int>{0, 1, 1, 1, 1, 9} : std::vector<int>{0, 1, 0, 1, 9});
  if (kFour) {
    for (auto& row : g->L2_reload_opt3)
      for (auto& e : row) e.num = 7;  // four threads do not read the order
    refuse();
    return;
  }
  g->L2_reload_opt3[3][0].num = 4;
  EXPECT_EXIT(refuse(), testing::ExitedWithCode(1), "ERROR: L2_reload_opt3\\[3\\]\\[0\\].num is 4; a sector is 0 to 3");
  g->L2_reload_opt3[3][0].num = -1;
  EXPECT_EXIT(refuse(), testing::ExitedWithCode(1), "L2_reload_opt3\\[3\\]\\[0\\].num is -1");
  g->L2_reload_opt3[3][0].num = 2;
  g->L2_reload_opt3[1][3].num = 0;  // beats 1 and 3 of row 1 carry sectors 1 and 0
  EXPECT_EXIT(refuse(), testing::ExitedWithCode(1),
              "ERROR: L2_reload_opt3 row 1 sends sectors 1 and 0 in beats 1 and 3, one 64-byte half of the line "
              "twice and the other never");
  g->L2_reload_opt3[1][3].num = 3;  // sectors 1 and 3: one of each half
  refuse();
  for (auto& row : g->L2_reload_opt3)
    for (auto& e : row) e.num = 0;  // the values at creation
  EXPECT_EXIT(refuse(), testing::ExitedWithCode(1), "L2_reload_opt3 row 0 sends sectors 0 and 0");
}

// The bus's rings hold 50 cycles: a booking held longer (a beat's data record
// four cycles past its beat) would be overwritten by a read 50 cycles later.
TEST_F(ReloadBus, TheFirstL2CycleRefusesABookingHeldPastTheRings) {
  const int beats = kFour ? 4 : 2, step = kFour ? 1 : 2;
  const struct {
    const char* name;
    int last_beat;  // the pattern's last data beat
    int booking;    // an entry booked without a beat (2) after it, or 0
    int after_end;  // an entry set after the end mark, or 0
    const char* refusal;  // nullptr: the pattern passes
  } cases[] = {
      {"last beat whose data record is held 48 cycles", 22, 0, 0, nullptr},
      {"last beat whose data record is held 50 cycles", 23, 0, 0,
       "ERROR: reload_bus_req\\[23\\]\\.use is 1, held 50 cycles after the read in the reload bus's 50-cycle rings, "
       "where a read 50 cycles later overwrites it; a beat is entry 22 or earlier, a booking without one entry 24 or "
       "earlier"},
      {"booking held 48 cycles", 22, 24, 0, nullptr},
      {"booking held 50 cycles", 5, 25, 0, "ERROR: reload_bus_req\\[25\\]\\.use is 2, held 50 cycles"},
      {"beat past the end mark", 5, 0, 40, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> values(50, 0);
    for (int b = 0; b < beats; ++b) values[c.last_beat - b * step] = 1;
    if (c.booking != 0) values[c.booking] = 2;
    values[std::max(c.last_beat, c.booking) + 1] = 9;
    if (c.after_end != 0) values[c.after_end] = 1;
    pattern(values);
    expect_checked(c.refusal);
  }
}

// A read's test looks at its beats only: an untested booking (2) of a read
// that starts after another, whose beats the test lets pass, lands on the
// other read's beat. Reads start one L2 cycle apart with four threads, two
// with the others' read flow.
TEST_F(ReloadBus, TheFirstL2CycleRefusesABookingALaterReadPutsOnABeat) {
  const struct {
    const char* name;
    std::vector<int> four, other;  // the pattern's entries up to its end mark
    const char* refusal;           // nullptr: the pattern passes
  } cases[] = {
      {"booking before a beat that a later read's test lets pass", {0, 2, 1, 0, 1, 0, 1, 0, 1, 9},
       {0, 2, 2, 1, 1, 9},
       kFour ? "ERROR: reload_bus_req\\[1\\]\\.use is 2, an untested booking, which a read started 2 cycles later "
               "puts on the beat at entry 2 of this read without testing it"
             : "ERROR: reload_bus_req\\[1\\]\\.use is 2, an untested booking, which a read started 4 cycles later "
               "puts on the beat at entry 3 of this read without testing it"},
      {"booking before a beat, where every later read meets a booking", {0, 1, 2, 1, 1, 1, 9}, {0, 1, 2, 1, 9},
       nullptr},
      {"booking of the read's own cycle", {2, 1, 1, 1, 1, 9}, {2, 1, 0, 1, 9}, nullptr},
      {"booking after the last beat", {0, 1, 1, 1, 1, 2, 9}, {0, 1, 0, 1, 2, 9}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> values(50, 0);
    std::ranges::copy(kFour ? c.four : c.other, values.begin());
    pattern(values);
    expect_checked(c.refusal);
  }
}

// A booking writes only its cycle and request id: at its cycle the return
// path looks for the read's L1.5 machine, which may have ended once the data
// record of the read's last beat has reached the core.
TEST_F(ReloadBus, TheFirstL2CycleRefusesABookingAfterTheLastDataRecord) {
  const int beats = kFour ? 4 : 2, step = kFour ? 1 : 2;
  const struct {
    const char* name;
    int last_beat;
    int booking;
    const char* refusal;  // nullptr: the pattern passes
  } cases[] = {
      {"booking in the cycle of the last data record", 4, 6, nullptr},
      {"booking one L2 cycle after the last data record", 4, 7,
       "ERROR: reload_bus_req\\[7\\]\\.use is 2, a booking 14 cycles after the read, past the data record of its "
       "last beat \\(entry 4\\) 12 cycles after the read; the read's L1.5 machine may have ended by then, and the "
       "return path would stop the run finding none; a booking is entry 6 or earlier"},
      {"booking held 48 cycles, its last data record 14", 5, 24,
       "ERROR: reload_bus_req\\[24\\]\\.use is 2, a booking 48 cycles after the read, past the data record of its "
       "last beat \\(entry 5\\) 14 cycles after the read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> values(50, 0);
    for (int b = 0; b < beats; ++b) values[c.last_beat - b * step] = 1;
    values[c.booking] = 2;
    values[std::max(c.last_beat, c.booking) + 1] = 9;
    pattern(values);
    expect_checked(c.refusal);
  }
}

}  // namespace
}  // namespace nest_test
