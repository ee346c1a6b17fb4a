// Castouts to memory: the write record in the in-transit write ring (its
// count also across the ring's wrap, the overflow stop, the L4's castout
// lookup first when the L4 is on), the release of the castout machine with
// its stops, and the write's completion on the memory write bus with the
// release of the L3's victim castout machine. The L4 lookup is a stand-in.
#include <cstdint>

#include "model/nest/memory/memory_words.hpp"
#include "tests/model/nest/memory/memory_fixture.hpp"

namespace nest_test {
namespace {

// The thread count of the build sets the last machine index the tests use: 39 or 79 in the L2's
// rc, 31 or 39 in the L3's castout_L3.
constexpr bool kFour = CORVANE_THREADS == 4;

const bool replaced = stand_ins_for<m::lookup_L4_castout_gpsctrlx>();

// send() and complete() start an activity on the simulated clock, while drop() makes its call at
// once and returns the result. A call inside EXPECT_EXIT runs in a child process, so it moves
// neither the clock nor the state of the test around it.
class CastoutToMemory : public MemoryTest {
 protected:
  model::Mem_req_write_buf_tag& ring() { return g->mem_req_write_buf[0]; }
  // Runs to t + 1, so the record is written and top has moved on return. In the record, a becomes
  // addr, o request_id, d dcbz, zz tot_sec, n slice and core other_core; g goes to the L4 lookup.
  void send(std::int64_t t, std::int64_t core = 0, std::int64_t command = model::nest::kCastoutWrite) {
    start_at(t, m::send_castout_to_mem_gpsctrlx, [core, command](model::gpsctrlx& d) {
      d.c = command;
      d.a = 0x4480;
      d.g = 3;
      d.o = 71;
      d.d = 1;
      d.zz = 2;
      d.n = 1;
      d.core = core;
    });
    reach(t + 1);
  }
  std::int64_t drop(std::int64_t t, std::int64_t core) {
    return call_at(t, m::drop_L2_cico_gpsctrlx, [core](model::gpsctrlx& d) { d.core = core; });
  }
  void complete(std::int64_t t, std::int64_t i = 0) {
    // The bus has to carry the write's own id, the 71 of d.o, before the completion runs. Bus 0
    // gets it whatever i says.
    g->mem_write_bus[0].iid_busy = 71;
    start_at(t, m::complete_castout_to_mem_gpsctrlx, [i](model::gpsctrlx& d) {
      d.o = 71;
      d.n = 1;
      d.i = i;
    });
  }
};

TEST_F(CastoutToMemory, TheCastoutWritesItsRecordAtTheRingsTopAndCountsTheRing) {
  // Eight slots short of the ring's end at 2048, so nine sends cross it: 2040 + 9 = 2049 wraps to
  // top 1. The count must still be 9 although top then lies below bottom.
  ring().bottom = ring().top = 2040;
  send(100);
  const model::Request2_tag& e = ring().request[2040];
  EXPECT_EQ(e.cmd, 1);
  EXPECT_EQ(e.addr, 0x4480);
  EXPECT_EQ(e.request_id, 71);
  EXPECT_EQ(e.dcbz, 1);
  EXPECT_EQ(e.tot_sec, 2);
  EXPECT_EQ(e.slice, 1);
  EXPECT_EQ(e.other_core, 0);
  EXPECT_EQ(e.ready_time, 222);
  EXPECT_EQ(ring().total, 1);
  EXPECT_EQ(ring().top, 2041);
  for (int n = 0; n < 8; ++n) send(102 + n);
  EXPECT_EQ(ring().top, 1);  // wrapped
  EXPECT_EQ(ring().total, 9);
  EXPECT_EQ(stand_in(m::lookup_L4_castout_gpsctrlx).calls(), 0);
  // The tenth record lands in slot 1 and keeps the command it was sent with.
  send(120, 0, model::nest::kL3VictimWrite);
  EXPECT_EQ(ring().request[1].cmd, model::nest::kL3VictimWrite);
}

TEST_F(CastoutToMemory, AFullRingStopsTheRunNamingBothWrites) {
  // A nonzero cmd in the slot at top marks it as taken, so this one entry is enough for the stop;
  // the test does not raise the ring's total.
  ring().request[5].cmd = 1;
  ring().request[5].request_id = 33;
  ring().top = 5;
  EXPECT_EXIT(send(100), testing::ExitedWithCode(1), " overflow on mem write requests id 71 on top of 33 t 100");
}

TEST_F(CastoutToMemory, WithTheL4OnTheCastoutLooksItUpFirst) {
  g->use_L4_cache = 1;
  // Core 0 looks up the L4 in any case, core 1 only with use_L4_OC at 1, so the middle case goes
  // to the ring without a lookup.
  struct Case {
    std::int64_t use_L4_OC, core;
    int lookups;
  } cases[] = {{0, 0, 1}, {0, 1, 0}, {1, 1, 1}};
  std::int64_t t = 100;
  for (const Case& c : cases) {
    reset_stand_ins();
    // The lookup changes d in place. Its new a must reach the record, but c, which carried the
    // command, now holds a way, so the record needs the command from before the lookup.
    stand_in(m::lookup_L4_castout_gpsctrlx).effect = [](model::gpsctrlx& d) {
      d.a = 0x4483;
      d.c = 5;  // the L4 way the line went to
    };
    g->use_L4_OC = c.use_L4_OC;
    const std::int64_t slot = ring().top;
    send(t += 10, c.core);
    EXPECT_EQ(stand_in(m::lookup_L4_castout_gpsctrlx).calls(), c.lookups) << c.use_L4_OC << c.core;
    EXPECT_EQ(ring().request[slot].addr, c.lookups == 1 ? 0x4483 : 0x4480);  // the L4's bookkeeping bits
    EXPECT_EQ(ring().request[slot].cmd, model::nest::kCastoutWrite);
    if (c.lookups == 1) EXPECT_EQ(stand_in(m::lookup_L4_castout_gpsctrlx).seen[0].g, 3);
  }
}

TEST_F(CastoutToMemory, TheReleaseGivesBackTheCastoutMachineOfItsPool) {
  model::L2_slice_tag& slice = g->L2_slice[0];
  // One release lowers the count by one, from 2 to 1, yet both machines in state 11 go back to 0;
  // the machine in state 3 stays.
  slice.castout_L2_num = 2;
  slice.rc[4].state = 11;
  slice.rc[kFour ? 39 : 79].state = 11;
  slice.rc[5].state = 3;
  EXPECT_EQ(drop(100, 0), 1);
  EXPECT_EQ(slice.castout_L2_num, 1);
  EXPECT_EQ(slice.rc[4].state, 0);
  EXPECT_EQ(slice.rc[kFour ? 39 : 79].state, 0);  // the last machine of the build
  EXPECT_EQ(slice.rc[5].state, 3);
  // Core 1 gives back to co_machines of OC_cast instead. Machine 4 returns to state 11 to show
  // that this path leaves the L2 slice alone.
  g->OC_cast[0].co_machines = 1;
  slice.rc[4].state = 11;
  EXPECT_EQ(drop(102, 1), 1);
  EXPECT_EQ(g->OC_cast[0].co_machines, 0);
  EXPECT_EQ(slice.castout_L2_num, 1);
  EXPECT_EQ(slice.rc[4].state, 11);
  EXPECT_EXIT(drop(104, 1), testing::ExitedWithCode(1), " OC castout no co machine to release t 104");
  slice.castout_L2_num = 0;
  EXPECT_EXIT(drop(104, 0), testing::ExitedWithCode(1), " castout no co machine to release t 104");
  // Core 2 has no pool here and ends in a runtime error. EXPECT_EXIT matches stderr only, so
  // stdout is redirected first.
  EXPECT_EXIT((stdout_to_stderr(), drop(104, 2)), testing::ExitedWithCode(1), "code 15");
}

TEST_F(CastoutToMemory, TheWriteHoldsTheBusByTheCycleAndGivesBackTheL3sVictimMachine) {
  // The release falls in cycle start + hold and shows one cycle later: a write started at 1000
  // still has the bus at 1014 and has freed it at 1015.
  struct Case {
    std::int64_t start, hold;
  } cases[] = {{1000, 14}, {1166, 14}, {1267, 10}, {1399, 10}};
  model::L3_slice_tag& s = g->L3_slice[1];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    s.co3_machines = 2;
    s.castout_L3[0].state = 11;
    s.castout_L3[kFour ? 31 : 39].state = 11;
    s.castout_L3[1].state = 12;
    // The counters run on from case to case, so each case compares with its own starting values.
    const std::int64_t writes = out->RUVAN_GPS_MISC[2].count, own = out->RUVAN_GPS_MISC[24].count;
    complete(c.start);
    reach(c.start + c.hold);
    EXPECT_EQ(g->mem_write_bus[0].iid_busy, 71);
    EXPECT_EQ(s.co3_machines, 2);
    reach(c.start + c.hold + 1);
    EXPECT_EQ(g->mem_write_bus[0].iid_busy, 0);
    EXPECT_EQ(s.co3_machines, 1);
    EXPECT_EQ(s.castout_L3[0].state, 0);
    EXPECT_EQ(s.castout_L3[kFour ? 31 : 39].state, 0);
    EXPECT_EQ(s.castout_L3[1].state, 12);
    EXPECT_EQ(g->L3_slice[0].co3_machines, 0);
    EXPECT_EQ(out->RUVAN_GPS_MISC[2].count, writes + 1);
    EXPECT_EQ(out->RUVAN_GPS_MISC[24].count, own + 1);
  }
}

TEST_F(CastoutToMemory, TheWriteReportsAMissingVictimMachineAndStopsOnABusyBusWord) {
  model::L3_slice_tag& s = g->L3_slice[1];
  testing::internal::CaptureStderr();
  complete(1000);
  reach(1020);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " FAILEDcastout co3 == 0 iid 71 t 1014.000000 \n");
  EXPECT_EQ(s.co3_machines, -1);  // lowered all the same
  // With this switch the bus is still freed, but the count of 1 and the state 11 set below must
  // survive.
  out->no_L2_L3 = 1;
  s.co3_machines = 1;
  s.castout_L3[0].state = 11;
  complete(1100);
  reach(1200);
  EXPECT_EQ(g->mem_write_bus[0].iid_busy, 0);
  EXPECT_EQ(s.co3_machines, 1);  // no L3 count with the L3 switched off
  EXPECT_EQ(s.castout_L3[0].state, 11);
  // Only bus 0 was given id 71, so the completion for bus 2 stops the run when its hold ends, at
  // 1300 + 14 = 1314.
  EXPECT_EXIT((complete(1300, 2), reach(1320)), testing::ExitedWithCode(1), " write bus i 2 t 1314");
}

}  // namespace
}  // namespace nest_test
