// The memory-side prefetch filters: the type-A filter of the read intake, its
// drop of the L2 prefetch, and the instruction-prefetch filter and priority
// search that nothing calls. The machine release, the machine list and the
// instruction-fetch cancel are stand-ins.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/model/nest/memory/memory_fixture.hpp"

namespace nest_test {
namespace {

const bool replaced = stand_in_for<m::rc_release_gpsctrlx>() && stand_in_for<m::look_at_rcs_gpsctrlx>() &&
                      stand_in_for<m::check_cancel_ifu_request_gpsctrlx>() &&
                      stand_in_for<m::cancel_ifu_request_gpsctrlx>();

class PrefetchFilter : public MemoryTest {
 protected:
  // Memory kept busy by `reads` queued reads and `writes` queued writes, and
  // one read dropped while queued, which does not count.
  void busy(int reads, int writes) {
    g->mem_req[0] = {};
    g->mem_req_write[0] = {};
    g->mem_read_bus[0].iid_busy = g->mem_write_bus[0].iid_busy = 99;
    for (int i = 0; i < reads; ++i) queued_read(6, 200 + i, 1);
    // A ready time of 0 marks the dropped read. It still takes a queue slot, which is why queue
    // lengths are compared with one more than `reads`.
    queued_read(6, 199, 0);
    for (int i = 0; i < writes; ++i) queued_write(300 + i, 1);
  }
  model::Request3_tag& arriving_prefetch(std::int64_t addr, std::int64_t other_core) {
    model::Request3_tag& r = transit_read(5, 77, 1);
    r.sub_cmd = 1;
    r.addr = addr;
    r.other_core = other_core;
    return r;
  }
};

// The threshold counts reads and writes together: 12 + 4 = 16 lets the prefetch into the queue, 13
// + 4 = 17 drops it. Dropping one of the other-core path leaves the L2 machine and the pf2
// counters alone.
TEST_F(PrefetchFilter, ATypeAPrefetchIsDroppedWhenMoreThan16RequestsKeepMemoryBusy) {
  struct Case {
    std::string name;
    int reads, writes;
    std::int64_t addr, other_core;
    bool dropped;
  };
  const std::vector<Case> cases = {
      {"16 busy", 12, 4, 0x1000, 0, false},
      {"17 busy, an even line", 13, 4, 0x1000, 0, true},
      {"17 busy, an odd line", 17, 0, 0x1080, 0, true},
      {"17 busy, of the other-core path", 13, 4, 0x1000, 1, true},
  };
  g->L2_slice[0].rc[12].request_id = 77;
  std::int64_t t = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_stand_ins();
    // Overwrites two words of the record that the release shares with the intake; the check of `g`
    // after the call fails unless the intake puts its own value back. Must follow the reset, which
    // erases effects.
    stand_in(m::rc_release_gpsctrlx).effect = [](model::gpsctrlx& d) { d.i = d.g = -5; };
    t += 10;
    g->pf2_num = g->pf2_num_e = g->pf2_num_o = 0;
    // An empty ring puts the prefetch at index 0, so a bottom of 1 afterwards shows that the
    // intake took it off the ring, dropped or not.
    g->mem_req_buf[0] = {};
    busy(c.reads, c.writes);
    arriving_prefetch(c.addr, c.other_core);
    call_at(t, m::receive_requests_gpsctrlx);
    const std::int64_t queued = g->mem_req[0].top - g->mem_req[0].bottom;
    EXPECT_EQ(queued, c.reads + 1 + (c.dropped ? 0 : 1));
    EXPECT_EQ(g->mem_req_buf[0].mem_bottom, 1);
    EXPECT_EQ(g->mem_req_buf[0].in_transit[0].cmd, 0);
    const bool released = c.dropped && c.other_core == 0;
    EXPECT_EQ(g->pf2_num, released ? 1 : 0);
    EXPECT_EQ(g->pf2_num_e, released && (c.addr & 0x80) == 0 ? 1 : 0);
    EXPECT_EQ(g->pf2_num_o, released && (c.addr & 0x80) != 0 ? 1 : 0);
    const StandIn& release = stand_in(m::rc_release_gpsctrlx);
    ASSERT_EQ(release.calls(), released ? 1 : 0);
    if (released) {
      EXPECT_EQ(release.seen[0].x, 12);
      EXPECT_EQ(release.seen[0].n, 0);
      EXPECT_EQ(context().g, 0);  // the intake's words are kept across the release
    }
  }
}

TEST_F(PrefetchFilter, ADroppedPrefetchWithoutItsMachineListsTheMachinesAndStopsTheRun) {
  busy(17, 0);
  arriving_prefetch(0x1000, 0);
  // Writes to stderr, which the death test matches, so the pattern also proves the order: first
  // the message, then the list.
  stand_in(m::look_at_rcs_gpsctrlx).effect = [](model::gpsctrlx&) { std::fputs(" [machine list] ", stderr); };
  EXPECT_EXIT(call_at(10, m::receive_requests_gpsctrlx), testing::ExitedWithCode(1),
              " 33couldnt find rc id 77 t 10.000000 \n \\[machine list\\] ");
}

TEST_F(PrefetchFilter, TheInstructionPrefetchFilterCountsOnlyQueuedReadsAgainstItsLimitOf32) {
  struct Case {
    std::string name;
    // The answer the cancel check gives. A 0 keeps the prefetch even with 40 reads queued, but the
    // other-core case answers 1 in spite of it and leaves no statistics.
    std::int64_t cmd, sub_cmd, other_core, may_cancel;
    int reads;
    std::int64_t answer;
    int outcome;  // of spec_ifetch[cmd - 1][2], -1: none
  };
  const std::vector<Case> cases = {
      {"not an instruction prefetch", 3, 3, 0, 1, 40, 0, -1},
      {"one the fetch unit still wants", 1, 3, 0, 0, 40, 0, 0},
      {"33 busy", 2, 3, 0, 1, 33, 1, 1},
      {"32 busy", 1, 3, 0, 1, 32, 0, 2},
      {"33 busy, of the other-core path", 1, 3, 1, 0, 33, 1, -1},
  };
  std::int64_t t = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t += 10;
    reset_stand_ins();
    stand_in(m::check_cancel_ifu_request_gpsctrlx).answer = c.may_cancel;
    // Ten writes are queued in every case, so 32 reads make 42 requests and still answer 0, while
    // 33 reads reach the cancel.
    busy(c.reads, 10);
    g->mem_req_buf[0] = {};
    model::Request3_tag& r = transit_read(c.cmd, 88, 1);
    r.sub_cmd = c.sub_cmd;
    r.other_core = c.other_core;
    // The outcomes of both instruction-fetch commands, by kind.
    const auto outcomes = [this](int k) { return out->spec_ifetch[0][2][k].count + out->spec_ifetch[1][2][k].count; };
    const std::int64_t before[3] = {outcomes(0), outcomes(1), outcomes(2)};
    EXPECT_EQ(call_at(t, m::test_ifu_prefetch_gpsctrlx), c.answer);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(outcomes(k) - before[k], k == c.outcome ? 1 : 0) << k;
    EXPECT_EQ(stand_in(m::cancel_ifu_request_gpsctrlx).calls(), c.outcome == 1 ? 1 : 0);
    if (c.outcome == 1) EXPECT_EQ(stand_in(m::cancel_ifu_request_gpsctrlx).seen[0].s, 1);
  }
  EXPECT_EQ(out->spec_ifetch[1][2][1].count, 1);  // the row of command 2
  // Command 0 has no statistics row, as rows are indexed by the command less one. The exit happens
  // in a child process, so the clock here stays put and the later call can use t + 20.
  g->mem_req_buf[0] = {};
  transit_read(0, 89, 1).sub_cmd = 3;
  EXPECT_EXIT((stdout_to_stderr(), call_at(t + 10, m::test_ifu_prefetch_gpsctrlx)), testing::ExitedWithCode(1),
              "code 15");
  // The cancel check leaves the fetch machine's command in c: one without a
  // statistics row stops the run.
  g->mem_req_buf[0] = {};
  transit_read(1, 90, 1).sub_cmd = 3;
  StandIn& cancel_check = stand_in(m::check_cancel_ifu_request_gpsctrlx);
  cancel_check.answer = 0;
  cancel_check.effect = [](model::gpsctrlx& d) { d.c = 9; };
  EXPECT_EXIT((stdout_to_stderr(), call_at(t + 20, m::test_ifu_prefetch_gpsctrlx)), testing::ExitedWithCode(1),
              "code 15");
}

TEST_F(PrefetchFilter, ThePrioritySearchFindsTheOldestDemandReadThatMayStart) {
  queued_read(6, 1, 1);
  queued_read(3, 2, 1).other_core = 2;
  queued_read(1, 3, 1);
  // The read at index 0 is the oldest but is passed over for its command 6; `x` holds the queue
  // index of the choice, 1.
  EXPECT_EQ(call_at(10, m::search_mem_pri_gpsctrlx), 1);
  EXPECT_EQ(context().x, 1);
  g->chiplet_bw_on = 1;
  // Entry 1 has other_core 2, so a chiplet bus 2 that is not ready before cycle 100 rules it out
  // at cycle 11, and the search goes on to entry 2.
  g->chiplet_rd_bus[2].ready_time = 100;
  EXPECT_EQ(call_at(11, m::search_mem_pri_gpsctrlx), 1);
  EXPECT_EQ(context().x, 2);
  g->mem_req[0].request[2].cmd = 7;
  EXPECT_EQ(call_at(12, m::search_mem_pri_gpsctrlx), 0);
  EXPECT_EQ(call_at(13, m::examine_type_A_gpsctrlx), 1);
}

}  // namespace
}  // namespace nest_test
