// The L3 directory: the directory agent's turns, the read scan and lookup
// (hits take the line out, misses start the memory fetch) and the memory
// fetch into the memory controller's in-transit ring. The load-miss-queue
// report, the FB methods and the machine list are stand-ins.
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "tests/model/nest/l3/l3_fixture.hpp"

namespace nest_test {
namespace {

// The delay before a memory request becomes ready differs with the thread count of the build, so
// tests compare ready_time with 100 + kTransit: 204 when CORVANE_THREADS is 4, 116 otherwise.
constexpr bool kFour = CORVANE_THREADS == 4;
constexpr std::int64_t kTransit = kFour ? 104 : 16;
// Bits 7 to 18 give the class and bits 7 to 31 the tag, so 0x4080 has 0x81 for both. Adding
// 0x80000 adds 0x1000 after the shift: the class stays 0x81 and the tag becomes 0x1081, which is
// how the tests below get another line of the same class.
constexpr std::int64_t kAddr = 0x4080;  // class 0x81
namespace l1d = model::methods::L1Dcache;

const bool replaced = stand_in_for<l1d::report_L1_5_lmq_gpsctrlx>() && stand_in_for<m::look_at_rcs_gpsctrlx>() &&
                      stand_in_for<m::seltra_L3_miss_ack_to_L1_5_send_gpsctrlx>() &&
                      stand_in_for<m::seltra_L3_miss_fetch_to_mem_receive_gpsctrlx>();

class L3Directory : public L3Test {
 protected:
  // Runs one read scan directly, without the agent. It answers 1 when a read was served and 0 when
  // none was, and it leaves the served entry queued, so tests that scan again reset read_L3_num
  // themselves or meet the same read again.
  std::int64_t scan(std::int64_t t, int n = 0) { return on_slice(t, m::test_read_from_L3_gpsctrlx, n); }
  const model::Request3_tag& ring_entry(std::int64_t index) const { return g->mem_req_buf[0].in_transit[index]; }
};

TEST_F(L3Directory, AHitTakesTheLineOutQueuesItsBankReadAndHandsItsAttributesToTheMachines) {
  for (auto& beat : g->reload_bus_req) beat.use = 0;
  // With beat 3 the only one in use, the report's h of 3 further down can only come from this
  // pattern.
  g->reload_bus_req[3].use = 1;
  read(0, 6, kAddr, 21);
  model::L3_dir_tag& way = line(kAddr, 5, 1);
  // A non-zero stamp, so that the hit's reset to 0 shows.
  way.tstamp = 40;
  model::Request_tag& rc = machine(3, 21, 6);
  g->rc_L1_5[2].request_id = 21;
  EXPECT_EQ(scan(100), 1);
  EXPECT_EQ(context().a, 1);
  EXPECT_EQ(context().i, 0);
  EXPECT_EQ(context().y, 5);
  // dir_used is indexed by the cycle modulo 50, and 100 % 50 is slot 0.
  EXPECT_EQ(slice(0).dir_used[0].xtime, 100);
  EXPECT_EQ(way.sector[0].valid, 0);
  EXPECT_EQ(way.tstamp, 0);
  EXPECT_EQ(way.sector[0].modified, 0);
  EXPECT_EQ(way.addrx, tag(kAddr));
  const model::L3_dir_fetch_tag& fetch = g->L3_dir_fetch[klass(kAddr)];
  // The class stays marked with the departed line until its bank read starts, which is what clears
  // bbusy; until then the mark holds back reads of other lines of the class.
  EXPECT_EQ(fetch.bbusy, 1);
  EXPECT_EQ(fetch.addrx, tag(kAddr));
  EXPECT_EQ(fetch.Haddrx, 3);
  ASSERT_EQ(slice(0).command_L3_num, 1);
  EXPECT_EQ(slice(0).command[0].request_id, 21);
  EXPECT_EQ(slice(0).command[0].ready_time, 104);
  EXPECT_EQ(slice(0).command[0].L3_far, 0);
  EXPECT_EQ(rc.modified, 1);
  for (const model::Request_tag* m : {&rc, &g->rc_L1_5[2]}) {
    EXPECT_EQ(m->l_flags, 0x11);
    EXPECT_EQ(m->re_use, 2);
    EXPECT_EQ(m->line_state, 7);
  }
  EXPECT_EQ(out->POWER_GPS[3].count, 1);
  const StandIn& report = stand_in(l1d::report_L1_5_lmq_gpsctrlx);
  ASSERT_EQ(report.calls(), 1);
  EXPECT_EQ(report.seen[0].h, 3);
  // This is the L2 machine's lmqid as machine() sets it; the queue entry's own is 0.
  EXPECT_EQ(report.seen[0].s, 9);
  EXPECT_EQ(report.seen[0].k, 6);
  EXPECT_EQ(slice(0).read_L3_num, 1);  // the agent removes the served entry
}

TEST_F(L3Directory, TheLookupHitsOnlyAValidLineOfItsTagUnlessTheL3IsInfiniteAndMissesWithoutExamination) {
  struct Case {
    std::string name;
    std::int64_t examine, infinite;
    std::int64_t way_tag_addr;  // the line the way holds
    std::int64_t valid;
    bool hit;
  };
  const std::vector<Case> cases = {
      {"a valid line of the tag", 1, 0, kAddr, 1, true},
      {"any non-zero setting looks up", 2, 0, kAddr, 1, true},
      {"an invalid line of the tag", 1, 0, kAddr, 0, false},
      {"another line", 1, 0, kAddr + 0x80000, 1, false},
      {"no lookup", 0, 0, kAddr, 1, false},
      {"infinite: way 0 of the class", 1, 1, kAddr + 0x80000, 0, true},
  };
  std::int64_t t = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a cycle of its own, because a slice's directory serves one read a cycle and
    // would answer 0 to a second scan in the same one.
    t += 2;
    out->examine_L3 = c.examine;
    out->inf_L3 = c.infinite;
    slice(0).read_L3_num = slice(0).command_L3_num = 0;
    g->L3_dir_fetch[klass(kAddr)].bbusy = 0;
    // A read of another core needs no L2 or L1.5 machine here; an own-core read without one would
    // stop the run.
    read(0, 6, kAddr, 21).other_core = 1;
    line(c.way_tag_addr, 0).sector[0].valid = c.valid;
    // The ring is not emptied between cases, so a miss is seen as mem_top moving on by one from
    // its value before the scan.
    const std::int64_t top = g->mem_req_buf[0].mem_top;
    EXPECT_EQ(scan(t), 1);
    EXPECT_EQ(slice(0).command_L3_num, c.hit ? 1 : 0);
    EXPECT_EQ(g->mem_req_buf[0].mem_top, c.hit ? top : top + 1);
    EXPECT_EQ(g->L3_dir[klass(kAddr)][0].sector[0].valid, c.hit ? 0 : c.valid);
  }
}

// An infinite L3 serves every read from way 0 of its class: a way that never
// held a line has no state to hand over, and its line comes in fresh, as from
// memory; a way that held a line hands over that line's state.
TEST_F(L3Directory, AnInfiniteHitOnAWayThatNeverHeldALineHandsTheMachinesAFreshLineState) {
  struct Case {
    std::string name;
    std::int64_t infinite;
    std::int64_t way_tag_addr;  // the line way 0 holds; 0: none ever
    std::int64_t valid, state;
    std::int64_t handed;
  };
  // The first case alone swaps the state: 0 becomes 1. The third shows that an invalid way still
  // hands over its state once it has held a line, and the last that a finite L3 passes on even a
  // state of 0.
  const std::vector<Case> cases = {
      {"infinite: a way that never held a line", 1, 0, 0, 0, 1},
      {"infinite: a way that holds another line", 1, kAddr + 0x80000, 1, 7, 7},
      {"infinite: a way whose line was taken out", 1, kAddr, 0, 5, 5},
      {"finite: the line's own state", 0, kAddr, 1, 0, 0},
  };
  std::int64_t t = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t += 2;
    out->inf_L3 = c.infinite;
    slice(0).read_L3_num = slice(0).command_L3_num = 0;
    g->L3_dir_fetch[klass(kAddr)].bbusy = 0;
    g->L3_dir[klass(kAddr)][0] = {};
    if (c.way_tag_addr != 0) {
      model::Sector2_tag& way = line(c.way_tag_addr, 0).sector[0];
      way.valid = c.valid;
      way.line_state = c.state;
    }
    read(0, 6, kAddr, 21);
    model::Request_tag& rc = machine(3, 21, 6, 0);
    // 9 is none of the expected states, so a machine the hit failed to update would show.
    rc.line_state = 9;
    model::Request_tag& l15 = g->rc_L1_5[2];
    l15.request_id = 21;
    l15.line_state = 9;
    ASSERT_EQ(scan(t), 1);
    ASSERT_EQ(slice(0).command_L3_num, 1) << "a hit";
    EXPECT_EQ(rc.line_state, c.handed);
    EXPECT_EQ(l15.line_state, c.handed);
    EXPECT_EQ(g->L3_dir[klass(kAddr)][0].sector[0].line_state, c.state) << "the way keeps its state";
  }
}

// Entry 0 is not ready until 200, and entry 1 has tag 0x1081 while the class waits on tag 0x81.
// Entry 2 is thus the first that can be served, and entry 3 is not reached in that scan.
TEST_F(L3Directory, TheScanPassesOverReadsNotReadyOrBlockedByAnotherLinesPendingReadAndServesOnePerCycle) {
  const std::int64_t other = kAddr + 0x80000;  // same class, another line
  read(0, 6, kAddr, 31).ready_time = 200;
  read(0, 6, other, 32).other_core = 1;
  read(0, 6, kAddr, 33).other_core = 1;
  read(0, 6, kAddr, 34).other_core = 1;
  g->L3_dir_fetch[klass(kAddr)] = {tag(kAddr), 3, 1};  // a hit of kAddr waits for its bank read
  line(kAddr, 4).sector[0].valid = 0;                  // that hit took it out
  EXPECT_EQ(scan(100), 1);
  EXPECT_EQ(context().i, 2);  // not blocked: the pending read is its own line's; it misses
  EXPECT_EQ(ring_entry(0).request_id, 33);
  EXPECT_EQ(scan(150), 1);  // the dir_used slot written 50 cycles before is free
  EXPECT_EQ(slice(0).dir_used[0].xtime, 150);
  // Stamping slot 1 (151 % 50) with the current cycle stands for a directory already used in cycle
  // 151. An older stamp in the slot, like the 100 found at 150, does not block.
  slice(0).dir_used[151 % 50].xtime = 151;
  EXPECT_EQ(scan(151), 0);  // the slice's directory was used in this cycle
}

TEST_F(L3Directory, TheAgentStepsAtItsStartThenOnEvenCyclesWithCastoutsFirstEveryEighthCycle) {
  read(0, 6, kAddr, 41).other_core = 1;
  start_at(101, m::manage_L3_dir_gpsctrlx, [](model::gpsctrlx& d) { d.slice_ctrl = 0; });
  run_cycles(1);
  EXPECT_EQ(slice(0).read_L3_num, 0);  // served at once, on an odd cycle
  g->L2_slice[0].castout_L2_num = 2;
  // The ids spread the addresses over separate classes, 0xd5 and 0xd7 for the reads, so no pending
  // bank read of one can block the other.
  for (std::int64_t id : {42, 43}) read(0, 6, kAddr + 0x100 * id, id).other_core = 1;
  for (std::int64_t id : {44, 45}) castout(0, 0x8000 + 0x80 * id, id).ready_time = 104;
  slice(0).read_L3[0].ready_time = slice(0).read_L3[1].ready_time = 104;
  const struct {
    std::int64_t t;
    std::int64_t reads, castouts;
  } after[] = {{103, 2, 2}, {104, 2, 1}, {105, 2, 1}, {106, 1, 1}, {108, 0, 1}, {110, 0, 0}};
  for (const auto& a : after) {
    // reach(t + 1) stops with cycle t done and t + 1 not yet run.
    reach(a.t + 1);
    EXPECT_EQ(slice(0).read_L3_num, a.reads) << a.t;
    EXPECT_EQ(slice(0).castout_L3_num, a.castouts) << a.t;
  }
}

TEST_F(L3Directory, AnIdleDirectoryServesAnEntryOfItsSliceOnTheNextEvenCycleWhicheverSliceWokeIt) {
  for (std::int64_t n : {0, 1})
    start_at(101, m::manage_L3_dir_gpsctrlx, [n](model::gpsctrlx& d) { d.slice_ctrl = n; });
  reach(105);
  // Entries must go in through read(), whose append wakes the directories; a bare write to the
  // queue would wake neither.
  read(1, 6, kAddr, 61).other_core = 1;  // both directories wake, on an odd cycle
  reach(106);
  EXPECT_EQ(slice(1).read_L3_num, 1) << "not before an even cycle";
  reach(107);
  EXPECT_EQ(slice(1).read_L3_num, 0);
  read(0, 6, kAddr + 0x100, 62).other_core = 1;  // slice 0's directory slept on after the first wake
  reach(108);
  EXPECT_EQ(slice(0).read_L3_num, 1) << "not on the odd cycle 107";
  reach(109);
  EXPECT_EQ(slice(0).read_L3_num, 0) << "served on cycle 108";
  EXPECT_EQ(slice(1).read_L3_num, 0);
}

TEST_F(L3Directory, AServedReadWhoseHighAddressIs1LeavesTheCastoutQueueAlone) {
  g->L2_slice[0].castout_L2_num = 1;
  read(0, 6, kAddr, 51).other_core = 1;
  slice(0).read_L3[0].Haddr = 1;
  castout(0, 0x8000, 52).state = 13;
  // 102 is not a multiple of 8, so the read is served first, and the castout, though ready, must
  // still be queued after this step.
  start_at(102, m::manage_L3_dir_gpsctrlx, [](model::gpsctrlx& d) { d.slice_ctrl = 0; });
  run_cycles(1);
  EXPECT_EQ(slice(0).read_L3_num, 0);
  EXPECT_EQ(slice(0).castout_L3_num, 1);
}

// Room in the command queue has to be settled before the hit changes anything. Otherwise the line
// would leave its way with no bank read queued to deliver it; here the way, the pending mark and
// the dir_used slot all stay untouched, so a later scan can retry.
TEST_F(L3Directory, AHitWithoutRoomForItsCommandStaysQueued) {
  read(0, 6, kAddr, 21).other_core = 1;
  line(kAddr, 5);
  slice(0).command_L3_num = static_cast<std::int64_t>(std::size(slice(0).command));
  EXPECT_EQ(scan(100), 0);
  EXPECT_EQ(g->L3_dir[klass(kAddr)][5].sector[0].valid, 1);
  EXPECT_EQ(g->L3_dir_fetch[klass(kAddr)].bbusy, 0);
  EXPECT_EQ(slice(0).dir_used[0].xtime, 0);
}

TEST_F(L3Directory, AMachineThatCannotBeFoundListsTheMachinesAndStopsTheRun) {
  const struct {
    std::int64_t modified;
    bool l2_machine;
    const char* message;
  } cases[] = {{1, false, " for modified 1couldnt find rc id 21 t 100.000000 "},
               {0, false, " for modified 2couldnt find rc id 21 t 100.000000 "},
               {0, true, "(^|\n) 2couldnt find rc id 21 t 100.000000 "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    slice(0).read_L3_num = 0;
    read(0, 6, kAddr, 21);
    line(kAddr, 5, c.modified);
    if (c.l2_machine) machine(0, 21, 6);
    stand_in(m::look_at_rcs_gpsctrlx).effect = [](model::gpsctrlx&) { std::fputs(" [machine list] ", stderr); };
    EXPECT_EXIT(scan(100), testing::ExitedWithCode(1), std::string(c.message) + "\n \\[machine list\\] ");
  }
}

TEST_F(L3Directory, AReportWithoutABeatInTheReloadPatternIsRuntimeError15) {
  for (auto& beat : g->reload_bus_req) beat.use = 0;
  read(0, 6, kAddr, 21);
  machine(0, 21, 6);
  // The error text goes to stdout, hence the redirection inside the child process. The inner
  // parentheses keep the comma from splitting the macro's arguments.
  EXPECT_EXIT((stdout_to_stderr(), scan(100)), testing::ExitedWithCode(1), "code 15");
}

TEST_F(L3Directory, AStoreHitCountsItsOwnPowerEventAndAPrefetchHitTouchesNoL15Machine) {
  read(0, 3, kAddr, 21);
  line(kAddr, 5);
  machine(0, 21, 3, 0);
  g->rc_L1_5[1].request_id = 21;
  EXPECT_EQ(scan(100), 1);
  EXPECT_EQ(out->POWER_GPS[8].count, 1);
  EXPECT_EQ(stand_in(l1d::report_L1_5_lmq_gpsctrlx).calls(), 0);
  slice(0).read_L3_num = 0;
  // 0x100 further on is class 0x83, clear of the bank read still pending in class 0x81. No L1.5
  // machine holds id 22, and the hit is served all the same.
  read(0, 5, kAddr + 0x100, 22);
  line(kAddr + 0x100, 5, 1);
  machine(1, 22, 5);
  EXPECT_EQ(scan(102), 1);
  EXPECT_EQ(g->L3_dir[klass(kAddr + 0x100)][5].sector[0].modified, 0);
  EXPECT_EQ(out->POWER_GPS[3].count, 0);
}

TEST_F(L3Directory, AnOtherCoreMissWritesTheRingUnlessFewerThan48EntriesAreFree) {
  model::Request_tag& e = read(0, 6, kAddr, 61);
  e.other_core = 2;
  e.lmqid = 4;
  e.iid = 5;
  e.replace = 6;
  e.sub_cmd = 7;
  e.itag = 8;
  e.imfo = 3;
  model::Mem_req_buf_tag& ring = g->mem_req_buf[0];
  ring.mem_bottom = 100;
  // The ring wraps at 2048: 52 - 100 + 2048 = 2000 in transit. The first miss is accepted with
  // exactly 48 free; it leaves 47, so the second is dropped and counted as a reject while the scan
  // still answers 1.
  ring.mem_top = 52;  // 2000 entries in transit, 48 free
  EXPECT_EQ(scan(100), 1);
  const model::Request3_tag& r = ring_entry(52);
  EXPECT_EQ(ring.mem_top, 53);
  EXPECT_EQ(r.cmd, 6);
  EXPECT_EQ(r.ready_time, 100 + kTransit);
  EXPECT_EQ(r.addr, kAddr);
  EXPECT_EQ(r.Haddr, 3);
  EXPECT_EQ(r.lmqid, 4);
  EXPECT_EQ(r.iid, 5);
  EXPECT_EQ(r.request_id, 61);
  EXPECT_EQ(r.replace, 6);
  EXPECT_EQ(r.other_core, 2);
  EXPECT_EQ(r.sub_cmd, 7);
  EXPECT_EQ(r.itag, 8);
  EXPECT_EQ(r.tot_sec, 4);
  EXPECT_EQ(r.imfo, 3);
  slice(0).read_L3_num = 0;
  read(0, 6, kAddr, 62).other_core = 2;
  EXPECT_EQ(scan(102), 1);  // served by the directory, dropped at the ring
  EXPECT_EQ(ring.mem_top, 53);
  EXPECT_EQ(out->RUVAN_GPS_REJ[1][23].count, 1);
}

TEST_F(L3Directory, AnOwnCoreLoadMissWaitsForTheL15sRequestAndKeepsItsHighAddressAndLmqEntry) {
  model::Request_tag& e = read(0, 6, kAddr, 71);
  e.lmqid = 4;
  machine(2, 71, 6);
  // The received request supplies the address through x. The -1 in y and z would show up in the
  // ring if the high address or the lmq entry were taken from it instead of from the queued read.
  stand_in(m::seltra_L3_miss_fetch_to_mem_receive_gpsctrlx).effect = [](model::gpsctrlx& d) {
    d.x = 0x9900;
    d.y = d.z = -1;
  };
  EXPECT_EQ(scan(100), 1);
  const StandIn& report = stand_in(l1d::report_L1_5_lmq_gpsctrlx);
  ASSERT_EQ(report.calls(), 1);
  EXPECT_EQ(report.seen[0].h, 6);
  EXPECT_EQ(stand_in(m::seltra_L3_miss_ack_to_L1_5_send_gpsctrlx).calls(), 1);
  const model::Request3_tag& r = ring_entry(0);
  EXPECT_EQ(r.addr, 0x9900);
  EXPECT_EQ(r.Haddr, 3);
  EXPECT_EQ(r.lmqid, 4);
  EXPECT_EQ(r.request_id, 71);
}

TEST_F(L3Directory, StoreMissesAndStorePrefetchMissesCountAsStorePrefetchesOfTheirThread) {
  read(0, 3, kAddr, 81);
  // The store's thread is found through L1_5_rc_id: L1.5 machine 4 belongs to thread 1, so counter
  // 1 moves. The prefetch below is counted by its L2 machine's own thread_id, 0.
  machine(0, 81, 3).L1_5_rc_id = 4;
  g->rc_L1_5[4].missed_L15 = 2;
  g->rc_L1_5[4].thread_id = 1;
  EXPECT_EQ(scan(100), 1);
  EXPECT_EQ(k->L2_L1_5_stq_id_to_mem, 1);
  EXPECT_EQ(g->store_L2_prefetching_tr[1].count, 1);
  slice(0).read_L3_num = 0;
  read(0, 5, kAddr + 0x100, 82);
  model::Request_tag& pf = machine(1, 82, 5);
  pf.sub_cmd = 4;
  pf.thread_id = 0;
  EXPECT_EQ(scan(102), 1);
  EXPECT_EQ(pf.missed_L15, 4);
  EXPECT_EQ(g->store_L2_prefetching_tr[0].count, 1);
  EXPECT_EQ(stand_in(m::seltra_L3_miss_ack_to_L1_5_send_gpsctrlx).calls(), 1);  // not for the prefetch
  EXPECT_EQ(ring_entry(1).request_id, 82);
}

TEST_F(L3Directory, AnOwnCoreMissOnAFullRingDumpsTheControllerAndStopsTheRun) {
  read(0, 4, kAddr, 91);
  machine(0, 91, 4);
  // Bottom and top are both 0, yet the entry at the top holds a command. That occupied entry is
  // what makes the miss an overflow.
  g->mem_req_buf[0].in_transit[0].cmd = 6;
  g->mem_req_buf[0].in_transit[0].request_id = 90;
  EXPECT_EXIT(scan(100), testing::ExitedWithCode(1),
              " MC 0 overflow on transit requests id 91 on top of 90 bot 0 top 0 t 100.000000 \n"
              " index    0 cmd 6 core 0 id       90 ready 0 \n index    1 cmd 0");
  // The same stop again, matched against the later part of the dump. Each EXPECT_EXIT runs in a
  // child process, so the state set up above is unchanged for the next one.
  EXPECT_EXIT(scan(100), testing::ExitedWithCode(1), " MC read bot 0 top 0 total 0 \n index    0 cmd 0 core 0 ");
  // Calls the fetch directly for id 92, which no machine holds. Ring entry 0 is still occupied, so
  // stopping with this message shows that the machine is looked up before the ring is written.
  EXPECT_EXIT(start_at(100, m::fetch_from_memory_gpsctrlx,
                       [](model::gpsctrlx& d) {
                         d.o = 92;
                         d.c = 6;
                       });
              run_cycles(1), testing::ExitedWithCode(1), " 5couldnt find rc id 92 t 100.000000 ");
}

}  // namespace
}  // namespace nest_test
