// The beats of an other-core read: data from the L3 free the L3-to-L2 bus
// flag after four waits of 4 cycles; a memory read holds the memory read bus
// by the L4's presence test, looks the line up in the L4 when the L4 serves
// the other-core path and paces its beats as memory or, on a full L4 hit, as
// L3 data; a command-8 read fills two L4 lines. The L4 methods and the bus
// hold are stand-ins.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

constexpr bool kFour = CORVANE_THREADS == 4;

const bool replaced = stand_ins_for<m::soft_L4_test_gpsctrlx, m::lookup_L4_read_gpsctrlx, m::write_to_L4_gpsctrlx,
                                    m::direct_hit_L4_gpsctrlx, m::alias_hit_L4_gpsctrlx,
                                    m::drop_mem_read_bus_gpsctrlx>();

constexpr std::int64_t kLine = 0x00a41000;  // an even line
constexpr std::int64_t kHigh = 3;
// The four beat waits of a memory read add up to 24 cycles with four threads and 78 otherwise, so
// a read started at cycle 300 ends its last wait at 324 or 378.
constexpr std::int64_t kMemoryBeats = kFour ? 4 + 8 + 6 + 6 : 60 + 6 + 6 + 6;

class OtherCoreBeats : public NestTest {
 protected:
  // Only injects the reader; the caller's reach runs its beats. `from` is 4 for the L3 and 7 for
  // memory, and an `i` of 2 makes visible whether the memory bus check after the beats is reached,
  // since that check then stops the run.
  model::gpsctrlx* start(std::int64_t t, std::int64_t from, std::int64_t cmd, std::int64_t addr = kLine,
                         std::int64_t a = 0, std::int64_t i = 0) {
    return start_at(t, m::send_beats_to_OC_L2_gpsctrlx, [=](model::gpsctrlx& d) {
      d.from = from;
      d.c = cmd;
      d.x = addr;
      d.y = kHigh;
      d.o = 61;
      d.zz = 4;
      d.a = a;
      d.i = i;
      d.b = 0xf;
      d.core = 2;
    });
  }
  // Leaves the bus hold out of the sum, since a memory read makes that call even without the L4
  // and a test expects 0 here beside one hold.
  int l4_calls() {
    int n = 0;
    for (const model::MethodId id : {m::soft_L4_test_gpsctrlx, m::lookup_L4_read_gpsctrlx, m::write_to_L4_gpsctrlx,
                                     m::direct_hit_L4_gpsctrlx, m::alias_hit_L4_gpsctrlx})
      n += stand_in(id).calls();
    return n;
  }
  void l4_on(std::int64_t other_core) {
    g->use_L4_cache = g->use_L4_prefetch = 1;
    g->use_L4_OC = other_core;
  }
};

TEST_F(OtherCoreBeats, TheL3sDataClearTheBusFlagAfterFourWaitsOfFourCycles) {
  l4_on(1);
  g->one_L3_bus_to_L2 = 1;
  start(100, 4, 6);
  // reach stops before the work of its cycle, so 116 = 100 + 4 * 4 still shows the flag set and
  // 117 shows the end of the last wait.
  reach(116);
  EXPECT_EQ(g->one_L3_bus_to_L2, 1);
  reach(117);
  EXPECT_EQ(g->one_L3_bus_to_L2, 0);
  EXPECT_EQ(l4_calls(), 0);
  EXPECT_EQ(stand_in(m::drop_mem_read_bus_gpsctrlx).calls(), 0);
}

TEST_F(OtherCoreBeats, AMemoryReadHoldsTheBusAndEndsAfterItsBeatWaitsWithoutTheL4) {
  struct Case {
    std::int64_t cmd, a;  // `a`: the controller's read-queue count, no flag of the read
  } cases[] = {{6, 0}, {6, 5}, {5, 1}, {5, 3}};
  std::int64_t t = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cmd " << c.cmd << " a " << c.a);
    reset_stand_ins();
    const model::gpsctrlx* d = start(t += 200, 7, c.cmd, kLine, c.a);
    reach(t + kMemoryBeats);
    // The beats overwrite the record's `a`, whatever count it started with: it is 3 during the
    // last wait and 4 once that is over.
    EXPECT_EQ(d->a, 3);
    reach(t + kMemoryBeats + 1);
    EXPECT_EQ(d->a, 4);
    EXPECT_EQ(d->from, 7);
    const StandIn& hold = stand_in(m::drop_mem_read_bus_gpsctrlx);
    ASSERT_EQ(hold.calls(), 1);
    EXPECT_EQ(hold.cycles[0], t);
    EXPECT_EQ(hold.seen[0].c, 1);
    EXPECT_EQ(hold.seen[0].o, 61);
    EXPECT_EQ(l4_calls(), 0);
  }
  // With `i` at 2 the read stops the run only after its last wait, at cycle 2024 or 2078.
  EXPECT_EXIT((start(2000, 7, 6, kLine, 0, 2), reach(2100)), testing::ExitedWithCode(1),
              " mem bus i 2 t " + std::to_string(2000 + kMemoryBeats) + ".000000 \n");
}

// Bit 0x80 of the address decides whether the line is tested: kLine + 0x40 still lies in the even
// line, kLine + 0x80 does not. Only a tested and absent line gets a hold of 11, the others get 1,
// while the lookup follows use_L4_OC alone.
TEST_F(OtherCoreBeats, ThePresenceTestSetsTheBusHoldAndTheL4OfTheOtherCorePathLooksTheLineUp) {
  struct Case {
    const char* what;
    std::int64_t other_core, addr, present;
    int tests, lookups;
    std::int64_t hold;
  } cases[] = {
      {"absent", 0, kLine, 0, 1, 0, 11},
      {"present", 0, kLine + 0x40, 1, 1, 0, 1},
      {"odd line", 0, kLine + 0x80, 0, 0, 0, 1},
      {"absent, looked up", 1, kLine, 0, 1, 1, 11},
      {"odd line, looked up", 1, kLine + 0x80, 0, 0, 1, 1},
  };
  l4_on(0);
  std::int64_t t = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_stand_ins();
    g->use_L4_OC = c.other_core;
    stand_in(m::soft_L4_test_gpsctrlx).answer = c.present;
    // Zeroed so that the index checked below must come from this case: 0xa41000 >> 7 is 0x14820,
    // which the mask cuts to 0x4820, and the odd line gives 0x4821.
    out->tempa = 0;
    start(t += 200, 7, 6, c.addr);
    reach(t + 1);
    const StandIn& test = stand_in(m::soft_L4_test_gpsctrlx);
    ASSERT_EQ(test.calls(), c.tests);
    if (c.tests == 1) {
      EXPECT_EQ(test.seen[0].a, c.addr);
      EXPECT_EQ(test.seen[0].o, kHigh);
    }
    const StandIn& hold = stand_in(m::drop_mem_read_bus_gpsctrlx);
    ASSERT_EQ(hold.calls(), 1);
    EXPECT_EQ(hold.seen[0].c, c.hold);
    EXPECT_EQ(hold.seen[0].o, 61);
    const StandIn& lookup = stand_in(m::lookup_L4_read_gpsctrlx);
    ASSERT_EQ(lookup.calls(), c.lookups);
    if (c.lookups == 1) {
      EXPECT_EQ(lookup.seen[0].a, c.addr);
      EXPECT_EQ(lookup.seen[0].o, kHigh);
      EXPECT_EQ(lookup.seen[0].zz, 4);
      EXPECT_EQ(out->tempa, (c.addr >> 7) & 0xffff);
    }
    EXPECT_EQ(stand_in(m::direct_hit_L4_gpsctrlx).calls() + stand_in(m::alias_hit_L4_gpsctrlx).calls(), 0);
  }
}

TEST_F(OtherCoreBeats, AFullL4HitIsPacedAsL3DataAndClearsTheBusFlag) {
  l4_on(1);
  // The lookup changes the source in the reader's own record, and the beats go by the new value:
  // four waits of 4 cycles instead of the memory's, and no stop on an `i` of 2.
  stand_in(m::lookup_L4_read_gpsctrlx).effect = [](model::gpsctrlx& d) { d.from = 4; };
  g->one_L3_bus_to_L2 = 1;
  const model::gpsctrlx* d = start(100, 7, 6, kLine, 0, 2);  // no memory-bus check for L3 data
  reach(116);
  EXPECT_EQ(d->a, 3);
  EXPECT_EQ(g->one_L3_bus_to_L2, 1);
  reach(117);
  EXPECT_EQ(d->a, 4);
  EXPECT_EQ(g->one_L3_bus_to_L2, 0);
}

TEST_F(OtherCoreBeats, ACommand8ReadFillsTheLineAndTheNextAfterTheLatency) {
  // Puts the fill at 100 + 30; reach(130) ends just before that cycle's work, so no fill is seen
  // there yet.
  g->mem_to_L4_latency = 30;
  start(100, 7, 8, kLine, 0, 2);  // ends after the fill, without the beats' check
  reach(130);
  const StandIn& hold = stand_in(m::drop_mem_read_bus_gpsctrlx);
  ASSERT_EQ(hold.calls(), 1);
  EXPECT_EQ(hold.seen[0].c, 12);
  const StandIn& fill = stand_in(m::write_to_L4_gpsctrlx);
  EXPECT_EQ(fill.calls(), 0);
  reach(200);
  ASSERT_EQ(fill.calls(), 2);
  EXPECT_EQ(fill.cycles, (std::vector<std::int64_t>{130, 130}));
  for (int n = 0; n < 2; ++n) {
    EXPECT_EQ(fill.seen[n].x, kLine + 128 * n);
    EXPECT_EQ(fill.seen[n].y, kHigh);
    EXPECT_EQ(fill.seen[n].b, 0xf);
    EXPECT_EQ(fill.seen[n].c, 1);
  }
  EXPECT_EQ(stand_in(m::soft_L4_test_gpsctrlx).calls() + stand_in(m::lookup_L4_read_gpsctrlx).calls(), 0);
}

TEST_F(OtherCoreBeats, ASourceOtherThanTheL3OrMemoryIsARuntimeError) {
  // EXPECT_EXIT matches only stderr, so stdout is turned to it first, inside the child process.
  EXPECT_EXIT((stdout_to_stderr(), start(100, 5, 6), reach(200)), testing::ExitedWithCode(1), "code 15");
}

}  // namespace
}  // namespace nest_test
