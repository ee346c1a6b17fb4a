// L1.5 castouts into the L2: the castout decision for a victim, the castin
// query and its answer, the L2's receipt of queries and castout data (into
// cache-array queue 1 or past the L2 to memory), the answers of the L2, the
// sending of the castout data and the release of a castin/castout machine.
// The line read-out, the unsuspend, the memory castout and the releases of
// other units are stand-ins.
#include <cstdint>
#include <vector>

#include "model/nest/l15/l15.hpp"
#include "model/nest/memory/memory_words.hpp"
#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

constexpr bool kFour = CORVANE_THREADS == 4;

// The constant exists for the call in its initialiser, which puts recorders in place of these
// methods; the tests then read how often, when and with which context each was called.
const bool replaced =
    stand_ins_for<m::read_L1_5_co_line_gpsctrlx, m::co_unsuspend_gpsctrlx, m::send_castout_to_mem_gpsctrlx,
                  m::rd_release_gpsctrlx, m::drop_L1_5_co_machine_gpsctrlx, m::look_at_rcs_gpsctrlx,
                  m::delay_decrement_rc_op_count_gpsctrlx>();

constexpr std::int64_t kLine = 0x12380;        // address bit 7 set: interleave 1
// 0x12380 >> 7 is 0x247, which is odd and so picks interleave 1. The four-thread nest has one
// interleave, and index 0 serves every address.
constexpr std::int64_t kInterleave = kFour ? 0 : 1;

class Castout : public NestTest {
 protected:
  // L1.5 machine 5 missed with victim way 2 of its set, holding kLine.
  model::L1_5_dir_tag& victim(std::int64_t valid, std::int64_t cmdx, std::int64_t line_state) {
    model::Request_tag& rc = g->rc_L1_5[5];
    // Gives 0x42380, a different line of the same set: 0x42380 >> 7 is 0x847 and 0x12380 >> 7 is
    // 0x247, and both leave set 0x47 under either mask. The request's address and the victim's can
    // therefore be told apart in the checks.
    rc.addr = 0x40000 + (kLine & 0xff80);
    // Must name the same way as the directory index below, since the castout decision finds its
    // victim through it.
    rc.replace = 2;
    rc.request_id = 77;
    rc.thread_id = 1;
    model::L1_5_dir_tag& v = g->L1_5_dir[(rc.addr >> 7) & (kFour ? 0xff : 0x1ff)][2];
    v.valid = valid;
    v.cmdx = cmdx;
    v.line_state = line_state;
    v.addrx = kLine;
    v.Haddrx = 3;
    v.modified = 1;
    v.PF = 2;
    return v;
  }
  // Machine j of the line's interleave, offered to `kind` for cycle t.
  model::Request_tag& offer(int j, std::int64_t kind, std::int64_t t) {
    // A free machine has command 0. Its `cast_out` word says which use it is offered for, 1 for
    // castouts and 0 for fills, and the offer holds just for the cycle in `ready_time`.
    model::Request_tag& m = g->L2_ci_co_mach[kInterleave][j];
    m.cmd = 0;
    m.cast_out = kind;
    m.ready_time = t;
    return m;
  }
  model::gpsctrlx* query(std::int64_t t) {
    g->rc_L1_5[5].thread_id = 1;
    return start_at(t, m::L1_5_castout_to_L2_query_gpsctrlx, [](model::gpsctrlx& d) {
      d.x = 5;
      d.f = kLine;
      d.g = 3;
      d.h = 1;
      d.n = 2;
      d.e = 4;
      d.o = 77;
      // Overwritten with the cycle in which the query leaves. 90 is a value that no case expects,
      // so an untouched word is noticed.
      d.r = 90;
    });
  }
  // An L2 machine that a castin with this id will match: the receiver looks it up by request id
  // and then compares the line address and the L1.5 machine number.
  model::Request_tag& l2_machine(int h, std::int64_t id) {
    model::Request_tag& m = g->L2_slice[0].rc[h];
    m.cmd = 4;
    m.request_id = id;
    m.addr = kLine;
    m.Haddr = 3;
    m.L1_5_rc_id = 5;
    return m;
  }
  // The castout signals of castout data for castin id 300 of machine 5.
  void signal_data(std::int64_t pf) {
    k->L1_5C_L2_cmd = 2;
    k->L1_5C_L2_addr_low = kLine;
    k->L1_5C_L2_addr_high = 3;
    k->L1_5C_L2_rc_id = 5;
    // The meaning of this signal depends on the command. With castout data (command 2) it carries
    // the castin id, with a query (command 1) the request id of the L1.5 machine.
    k->L1_5C_L2_state = 300;
    k->L1_5C_L2_modified = 1;
    k->L1_5C_L2_PF = pf;
    k->L1_5C_L2_l_flags = 6;
    k->L1_5C_L2_re_use = 2;
    k->L1_5C_L2_line_state = 5;
  }
};

// Each case runs the decision, lets its query leave, then plays the L2's answer by hand. A valid
// victim is queried in every case; an invalidation is queued unless `cmdx` is 7. On a miss the
// line is read out and the castin id kept, on a hit the unsuspend runs instead. Line state 2 has
// its line read out without waiting for the answer.
TEST_F(Castout, TheDecisionQueuesValidVictimsForInvalidationQueriesTheL2AndActsOnTheAnswer) {
  struct Case {
    const char* name;
    std::int64_t valid, cmdx, line_state, hit;
    int invalidations, read_outs, unsuspends;
    std::int64_t cast_out, get_ci;
  } cases[] = {
      {"invalid victim", 0, 6, 1, 0, 0, 0, 0, 9, 9},
      {"prefetched victim, L2 miss", 1, 7, 1, 0, 0, 1, 0, 1, 41},
      {"victim, L2 miss", 1, 6, 1, 0, 1, 1, 0, 1, 41},
      {"victim, L2 hit", 1, 6, 1, 1, 1, 0, 1, 0, 0},
      {"modified-state victim, L2 hit", 1, 6, 2, 1, 1, 1, 1, 0, 0},
      {"modified-state victim, L2 miss", 1, 6, 2, 0, 1, 1, 0, 1, 41},
  };
  std::int64_t t = 100;
  for (const Case& c : cases) {
    reset_stand_ins();
    g->co_inv_request_num = 0;
    k->L1_5C_L2_valid = 0;
    victim(c.valid, c.cmdx, c.line_state);
    // 9 is a value the method does not write in these cases, so the invalid victim can be shown to
    // leave both words alone.
    g->rc_L1_5[5].cast_out = 9;
    g->rc_L1_5[5].get_ci = 9;
    // The query may leave four cycles after its start at the earliest and on an even cycle, so a
    // machine offered for t + 4 is taken at once.
    offer(0, 1, t + 4);
    // The spawner's context names a line of another set; the read-out gets the request's address.
    start_at(t, m::determine_L1_5_castout_gpsctrlx, [](model::gpsctrlx& d) {
      d.x = 5;
      d.a = kLine + 0x80;
    });
    reach(t + 1);
    EXPECT_EQ(g->co_inv_request_num, c.invalidations) << c.name;
    // Checked before any answer exists, which shows that the read-out for line state 2 does not
    // depend on it.
    EXPECT_EQ(stand_in(m::read_L1_5_co_line_gpsctrlx).calls(), c.line_state == 2 ? 1 : 0) << c.name;
    reach(t + 5);
    EXPECT_EQ(k->L1_5C_L2_valid, c.valid) << c.name;
    if (c.valid != 0) {
      EXPECT_EQ(g->rc_L1_5[5].cast_out, 1) << c.name;
      EXPECT_EQ(k->L1_5C_L2_addr_low, kLine);
      EXPECT_EQ(k->L1_5C_L2_addr_high, 3);
      EXPECT_EQ(k->L1_5C_L2_modified, 1);
      EXPECT_EQ(k->L1_5C_L2_line_state, c.line_state);
      EXPECT_EQ(k->L1_5C_L2_PF, 2);
      EXPECT_EQ(k->L1_5C_L2_state, 77);
      // The L2's answer: `valid` 1 marks a query's answer, `rc_id` must name the asking machine,
      // and 41 is the castin id to be kept on a miss.
      k->L2_L1_5C_valid = 1;
      k->L2_L1_5C_rc_id = 5;
      k->L2_L1_5C_hit = c.hit;
      k->L2_L1_5C_ci_id = 41;
    }
    // Also advances the start for the next case. The step has to stay even, or the query would
    // miss the machine offered for t + 4.
    reach(t += 10);
    // The total for the case, so with line state 2 and a miss it proves that the early read-out is
    // not repeated after the answer.
    EXPECT_EQ(stand_in(m::read_L1_5_co_line_gpsctrlx).calls(), c.read_outs) << c.name;
    for (const model::gpsctrlx& read : stand_in(m::read_L1_5_co_line_gpsctrlx).seen)
      EXPECT_EQ(read.a, g->rc_L1_5[5].addr) << c.name;
    EXPECT_EQ(stand_in(m::co_unsuspend_gpsctrlx).calls(), c.unsuspends) << c.name;
    EXPECT_EQ(g->rc_L1_5[5].cast_out, c.cast_out) << c.name;
    EXPECT_EQ(g->rc_L1_5[5].get_ci, c.get_ci) << c.name;
    if (c.invalidations == 1) EXPECT_EQ(g->co_inv_queue[0].addrx, kLine);
  }
}

TEST_F(Castout, AFullInvalidationQueueStopsTheRunNamingItAndTheRequest) {
  victim(1, 6, 1);
  // Setting the count alone is enough to make the queue full. The victim needs a `cmdx` other than
  // 7, because a prefetched victim queues no invalidation.
  g->co_inv_request_num = 70;
  EXPECT_EXIT(start_at(100, m::determine_L1_5_castout_gpsctrlx, [](model::gpsctrlx& d) { d.x = 5; });
              reach(102), testing::ExitedWithCode(1), "ERROR: co_inv_queue is full \\(70 entries\\) for request id 77");
}

// The earliest cycle is start + 4, rounded up to an even one: a start at 100 sends at 104, a start
// at 101 at 106. In that cycle a castout machine must be offered and the block word must be 0 or
// 2. Otherwise the query keeps trying.
TEST_F(Castout, TheQueryWaitsFourCyclesAndLeavesOnAnEvenCycleWithAnOfferedMachineAtItsReadyCycle) {
  struct Case {
    const char* name;
    std::int64_t start, offered_for, kind, block, sent;
  } cases[] = {
      {"ready at once", 100, 104, 1, 0, 104},
      {"odd start", 101, 106, 1, 0, 106},
      {"offer passed", 101, 104, 1, 0, -1},
      {"fill machine", 100, 104, 0, 0, -1},
      {"bus block 1", 100, 104, 1, 1, -1},
      {"bus block 3", 100, 104, 1, 3, -1},
      {"bus block 2", 100, 104, 1, 2, 104},
  };
  std::int64_t base = 0;
  for (const Case& c : cases) {
    // Cases lie 1000 cycles apart, an even step, so the parity in the table carries over to the
    // real cycles.
    base += 1000;
    k->L1_5C_L2_valid = 0;
    k->L2_L1_5C_block = c.block;
    g->L2_ci_co_mach_used[kInterleave].co = 0;
    model::Request_tag& m = offer(3, c.kind, base + c.offered_for);
    // A decoy with a lower index than machine 3. A search that ignored the ready cycle would take
    // it first; its own cycle is odd in every case, so it cannot be taken later either.
    offer(0, 1, base + c.offered_for + 1);  // offered for another cycle
    model::gpsctrlx* d = query(base + c.start);
    // reach(n) has run the cycles before n, so here the query has waited for four cycles and the
    // first possible sending cycle is still to come.
    reach(base + c.start + 4);
    EXPECT_EQ(k->L1_5C_L2_valid, 0) << c.name;
    reach(base + 110);
    if (c.sent < 0) {
      EXPECT_EQ(k->L1_5C_L2_valid, 0) << c.name;
      EXPECT_EQ(m.cmd, 0) << c.name;
      // Clearing the block and offering machine 3 again for an even cycle removes every obstacle
      // of the unsent cases, so the query must leave at base + 112.
      k->L2_L1_5C_block = 0;
      offer(3, 1, base + 112);
      reach(base + 113);
      EXPECT_EQ(k->L1_5C_L2_valid, 1) << c.name;  // it goes on with the next offer
      continue;
    }
    EXPECT_EQ(k->L1_5C_L2_valid, 1) << c.name;
    EXPECT_EQ(k->L1_5C_L2_cmd, 1);
    EXPECT_EQ(k->L1_5C_L2_addr_low, kLine);
    EXPECT_EQ(k->L1_5C_L2_addr_high, 3);
    EXPECT_EQ(k->L1_5C_L2_rc_id, 5);
    EXPECT_EQ(k->L1_5C_L2_state, 77);
    EXPECT_EQ(k->L1_5C_L2_modified, 1);
    EXPECT_EQ(k->L1_5C_L2_line_state, 2);
    EXPECT_EQ(k->L1_5C_L2_PF, 4);
    EXPECT_EQ(k->L1_5C_L2_thread_id, 1);
    EXPECT_EQ(m.cmd, 1) << c.name;
    EXPECT_EQ(m.request_id, 77);
    EXPECT_EQ(g->L2_ci_co_mach_used[kInterleave].co, 1);
    EXPECT_EQ(d->r, base + c.sent) << c.name;
  }
}

TEST_F(Castout, TheQueryStopsOnABlockWordNoRuleKnows) {
  k->L2_L1_5C_block = 5;
  // EXPECT_EXIT matches what the child process writes to stderr, so stdout is redirected there
  // before the stop.
  EXPECT_EXIT((stdout_to_stderr(), query(100), reach(106)), testing::ExitedWithCode(1), "code 15");
}

TEST_F(Castout, OnlyTheAskingMachineTakesTheAnswer) {
  offer(0, 1, 104);
  query(100);
  reach(106);
  ASSERT_EQ(k->L1_5C_L2_valid, 1);
  // Read after the query has left, so the one count expected below belongs to taking the answer.
  const std::int64_t counted = out->POWER_GPS[14].count;
  k->L2_L1_5C_valid = 1;
  k->L2_L1_5C_rc_id = 6;  // another machine's answer stays
  k->L2_L1_5C_hit = 1;
  reach(110);
  EXPECT_EQ(k->L2_L1_5C_valid, 1);
  k->L2_L1_5C_rc_id = 5;
  // Cycle 110 is the first with a matching machine number. The asking machine clears `valid` as it
  // takes the answer, which frees the signals for the next one.
  reach(111);
  EXPECT_EQ(k->L2_L1_5C_valid, 0);
  EXPECT_EQ(out->POWER_GPS[14].count, counted + 1);
}

// The record starts as a copy of L1.5 machine 5 and is then overwritten from the signals. The
// machine's command 6 becomes 4 and its `cast_out` 1 becomes 0, while `lmqid`, which no signal
// carries, stays 3.
TEST_F(Castout, AQueryBecomesACommand4RecordInDirectoryQueue1) {
  model::Request_tag& rc = g->rc_L1_5[5];
  rc.cmd = 6;
  rc.lmqid = 3;
  rc.cast_out = 1;
  k->L1_5C_L2_cmd = 1;
  k->L1_5C_L2_addr_low = kLine;
  k->L1_5C_L2_addr_high = 3;
  k->L1_5C_L2_rc_id = 5;
  k->L1_5C_L2_state = 77;
  k->L1_5C_L2_modified = 1;
  k->L1_5C_L2_line_state = 2;
  k->L1_5C_L2_PF = 4;
  call_at(100, m::seltra_receive_castout_request_Bren_gpsctrlx);
  const model::L2_dir_queue_tag& q = g->L2_dir_queue[1];
  ASSERT_EQ(q.request_num, 1);
  const model::Request_tag& e = q.request[0];
  EXPECT_EQ(e.cmd, 4);
  EXPECT_EQ(e.addr, kLine);
  EXPECT_EQ(e.Haddr, 3);
  EXPECT_EQ(e.L1_5_rc_id, 5);
  EXPECT_EQ(e.request_id, 77);
  EXPECT_EQ(e.modified, 1);
  EXPECT_EQ(e.line_state, 2);
  EXPECT_EQ(e.PF, 4);
  EXPECT_EQ(e.cast_out, 0);
  EXPECT_EQ(e.lmqid, 3);  // the rest is the L1.5 machine's
}

// The PF value decides the way: 3 goes to the cache arrays in every build, 4 passes the L2 by
// except in the four-thread nest. On the bypass the receiver itself has to give back all that the
// castin held: the castin count, the bus, the castout machine and both request machines.
TEST_F(Castout, CastoutDataFindTheirCastinMachineAndGoToTheArraysOrPastTheL2ToMemory) {
  struct Case {
    std::int64_t pf;
    bool bypass;
  } cases[] = {{3, false}, {4, !kFour}};
  std::int64_t t = 100;
  for (const Case& c : cases) {
    g->L2_cac_queue[1].request_num = 0;
    model::Request_tag& m = l2_machine(7, 300);
    // The castout machine that the query claimed earlier. It is busy and carries the castin id, by
    // which the bypass finds and frees it.
    offer(4, 1, 0).cmd = 1;
    g->L2_ci_co_mach[kInterleave][4].request_id = 300;
    g->L2_ci_co_mach_used[kInterleave].co = 1;
    g->L2_castin_num = 1;
    signal_data(c.pf);
    call_at(t += 10, m::seltra_receive_castout_request_Bren_gpsctrlx);
    EXPECT_EQ(m.PF, c.pf);
    EXPECT_EQ(m.modified, 1);
    EXPECT_EQ(m.l_flags, 6);
    EXPECT_EQ(m.re_use, 2);
    EXPECT_EQ(m.line_state, 5);
    EXPECT_EQ(m.maintenance_start, t);
    if (!c.bypass) {
      ASSERT_EQ(g->L2_cac_queue[1].request_num, 1) << c.pf;
      // 0x12380 >> 7 is 0x247, so the bank is 7 with eight banks and 3 in the four-thread nest.
      EXPECT_EQ(g->L2_cac_queue[1].request[0].cac_bank, (kLine >> 7) & (kFour ? 3 : 7));
      EXPECT_EQ(g->L2_cac_queue[1].request[0].request_id, 300);
      continue;
    }
    EXPECT_EQ(g->L2_cac_queue[1].request_num, 0);
    EXPECT_EQ(g->L2_castin_num, 0);
    // The bus becomes free from this cycle on, since the data need no cache-array write to wait
    // for.
    EXPECT_EQ(g->L1_5_bus_to_L2_busy, t);
    EXPECT_EQ(g->L2_slice[0].castout_L2_num, 1);
    ASSERT_EQ(stand_in(m::send_castout_to_mem_gpsctrlx).calls(), 1);
    EXPECT_EQ(stand_in(m::send_castout_to_mem_gpsctrlx).seen[0].a, kLine);
    EXPECT_EQ(stand_in(m::send_castout_to_mem_gpsctrlx).seen[0].g, 3);
    EXPECT_EQ(stand_in(m::send_castout_to_mem_gpsctrlx).seen[0].c, model::nest::kCastoutWrite);
    EXPECT_EQ(stand_in(m::rd_release_gpsctrlx).seen.at(0).x, 7);
    EXPECT_EQ(stand_in(m::drop_L1_5_co_machine_gpsctrlx).seen.at(0).x, 5);
    EXPECT_EQ(g->L2_ci_co_mach[kInterleave][4].cmd, 0);  // the castout machine is freed
    EXPECT_EQ(g->L2_ci_co_mach_used[kInterleave].co, 0);
  }
}

TEST_F(Castout, TheBypassWaitsWhileSixteenCastoutsGoToMemory) {
  if (kFour) GTEST_SKIP() << "the four-thread nest never bypasses the L2";
  l2_machine(7, 300);
  offer(4, 1, 0).cmd = 1;
  g->L2_ci_co_mach[kInterleave][4].request_id = 300;
  g->L2_ci_co_mach_used[kInterleave].co = 1;
  g->L2_castin_num = 1;
  g->L2_slice[0].castout_L2_num = 16;
  // PF 5 takes the bypass just as 4 does.
  signal_data(5);
  call_at(100, m::seltra_receive_castout_request_Bren_gpsctrlx);
  reach(120);
  EXPECT_EQ(stand_in(m::send_castout_to_mem_gpsctrlx).calls(), 0);
  // One below the limit of 16 lets the waiting castout go in the very next cycle run, 120, and its
  // own count brings the number back to 16.
  g->L2_slice[0].castout_L2_num = 15;
  reach(122);
  ASSERT_EQ(stand_in(m::send_castout_to_mem_gpsctrlx).cycles, (std::vector<std::int64_t>{120}));
  EXPECT_EQ(g->L2_slice[0].castout_L2_num, 16);
}

TEST_F(Castout, TheReceiverStopsWithoutItsMachineAndGoesOnAfterAMismatch) {
  signal_data(3);
  // The exit happens in a child process, so whatever the call changed before it stopped is not
  // seen by the steps below.
  EXPECT_EXIT(call_at(100, m::seltra_receive_castout_request_Bren_gpsctrlx), testing::ExitedWithCode(1),
              " ci cac couldnt find rc id 300 t ");
  // Machine 7 still has the right id but another line and another L1.5 machine. Each mismatch is
  // reported and shown by one look_at_rcs call, and the data are queued all the same. The messages
  // print the signalled address 12380, not the machine's 12b80.
  l2_machine(7, 300).addr = kLine + 0x800;
  g->L2_slice[0].rc[7].L1_5_rc_id = 4;
  testing::internal::CaptureStderr();
  call_at(100, m::seltra_receive_castout_request_Bren_gpsctrlx);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(" ci cant find rc addr - rc num 7 addr    12380 ci id 300 t "), std::string::npos) << err;
  EXPECT_NE(err.find(" ci cant find rc num addr    12380 id 300 t "), std::string::npos) << err;
  EXPECT_EQ(stand_in(m::look_at_rcs_gpsctrlx).calls(), 2);
  EXPECT_EQ(g->L2_cac_queue[1].request_num, 1);
  // Both fields match again, so the unknown command 3 is the one thing left to stop the run.
  g->L2_slice[0].rc[7].addr = kLine;
  g->L2_slice[0].rc[7].L1_5_rc_id = 5;
  k->L1_5C_L2_cmd = 3;
  EXPECT_EXIT((stdout_to_stderr(), call_at(102, m::seltra_receive_castout_request_Bren_gpsctrlx)),
              testing::ExitedWithCode(1), "code 15");
}

TEST_F(Castout, TheBypassStopsUnlessOneCastinHoldsTheBus) {
  if (kFour) GTEST_SKIP() << "the four-thread nest never bypasses the L2";
  l2_machine(7, 300);
  // The bypass expects exactly one castin on the bus, the one whose data just arrived; a count of
  // 0 stops the run.
  g->L2_castin_num = 0;
  signal_data(4);
  EXPECT_EXIT(call_at(100, m::seltra_receive_castout_request_Bren_gpsctrlx), testing::ExitedWithCode(1),
              " bypass fail dcbz L2_castin_num 0 id 300 t ");
}

// `cc` 0 releases a fill machine, 1 and 2 a castout machine, and 3 is no known kind. The release
// lowers the in-use count of that kind alone.
TEST_F(Castout, AMachineIsReleasedByItsKind) {
  struct Case {
    std::int64_t cc, kind;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}};
  std::int64_t t = 100;
  for (const Case& c : cases) {
    // The other machine has the lower index, so a search by id without the kind would free it
    // first.
    model::Request_tag& other = offer(1, 1 - c.kind, 0);  // same id, other kind
    other.cmd = 1;
    other.request_id = 55;
    model::Request_tag& mine = offer(2, c.kind, 0);
    mine.cmd = 1;
    mine.request_id = 55;
    g->L2_ci_co_mach_used[kInterleave].co = 1;
    g->L2_ci_co_mach_used[kInterleave].pf = 1;
    call_at(t += 10, m::drop_ci_co_machine_gpsctrlx, [&c](model::gpsctrlx& d) {
      d.a = kLine;
      d.o = 55;
      d.cc = c.cc;
    });
    EXPECT_EQ(mine.cmd, 0) << c.cc;
    // Neither 0 nor 1, so the freed machine is on offer for no use until a new kind is written.
    EXPECT_EQ(mine.cast_out, 999999999);
    EXPECT_EQ(mine.ready_time, t + 2);
    EXPECT_EQ(other.cmd, 1);
    EXPECT_EQ(g->L2_ci_co_mach_used[kInterleave].co, c.kind == 1 ? 0 : 1) << c.cc;
    EXPECT_EQ(g->L2_ci_co_mach_used[kInterleave].pf, c.kind == 0 ? 0 : 1) << c.cc;
  }
  EXPECT_EXIT(call_at(200, m::drop_ci_co_machine_gpsctrlx,
                      [](model::gpsctrlx& d) {
                        d.a = kLine;
                        d.o = 56;
                        d.cc = 1;
                      }),
              testing::ExitedWithCode(1), " couldnt find ci_co id 56 cc 1 a    12380 t ");
  EXPECT_EXIT((stdout_to_stderr(), call_at(200, m::drop_ci_co_machine_gpsctrlx, [](model::gpsctrlx& d) { d.cc = 3; })),
              testing::ExitedWithCode(1), "code 15");
}

TEST_F(Castout, TheFourThreadNestHasOneInterleaveOfTenMachines) {
  if (!kFour) GTEST_SKIP() << "two interleaves of 8 machines";
  // Index 9 is the last of the ten machines, so both the claim and the release have to search the
  // full range.
  model::Request_tag& last = offer(9, 1, 104);
  query(100);
  reach(105);
  EXPECT_EQ(last.cmd, 1);
  EXPECT_EQ(g->L2_ci_co_mach_used[0].co, 1);
  call_at(106, m::drop_ci_co_machine_gpsctrlx, [](model::gpsctrlx& d) {
    d.a = kLine;  // address bit 7 set: still interleave 0
    d.o = 77;
    d.cc = 1;
  });
  EXPECT_EQ(last.cmd, 0);
  EXPECT_EQ(g->L2_ci_co_mach_used[0].co, 0);
}

// A query's answer leaves no sooner than 10 cycles after its start, on an odd cycle with `valid`
// at 0. The start at 100 could answer at 111 but is held up until 113; the start at 130 answers at
// 141.
TEST_F(Castout, TheL2AnswersOnOddCyclesWhenTheAnswerSignalsAreFree) {
  start_at(100, m::reply_to_castout_query_gpsctrlx, [](model::gpsctrlx& d) {
    d.x = 5;
    d.h = 0;
    d.cc = 300;
  });
  k->L2_L1_5C_valid = 2;
  reach(112);
  EXPECT_EQ(k->L2_L1_5C_valid, 2);  // waits for the signals
  k->L2_L1_5C_valid = 0;
  reach(113);
  EXPECT_EQ(k->L2_L1_5C_valid, 0);  // 112 is even
  reach(114);
  EXPECT_EQ(k->L2_L1_5C_valid, 1);
  EXPECT_EQ(k->L2_L1_5C_rc_id, 5);
  EXPECT_EQ(k->L2_L1_5C_hit, 0);
  EXPECT_EQ(k->L2_L1_5C_ci_id, 300);

  // The completion answer has no such delay: started on odd cycle 121 with free signals, it is out
  // in that cycle. It uses `valid` 2 and takes the L1.5 machine number from `cc`, where a query's
  // answer has the castin id.
  k->L2_L1_5C_valid = 0;
  start_at(121, m::reply_to_castout_complete_gpsctrlx, [](model::gpsctrlx& d) { d.cc = 6; });
  reach(122);
  EXPECT_EQ(k->L2_L1_5C_valid, 2);  // from the cycle of its spawn
  EXPECT_EQ(k->L2_L1_5C_rc_id, 6);
  k->L2_L1_5C_valid = 0;
  start_at(130, m::reply_to_castout_query_gpsctrlx, [](model::gpsctrlx& d) { d.x = 5; });
  reach(130 + 10);
  EXPECT_EQ(k->L2_L1_5C_valid, 0);  // not before 10 cycles
  reach(142);
  EXPECT_EQ(k->L2_L1_5C_valid, 1);
}

// Past cycle 999,999,999 (the Part's "never") the bus that a castin holds is
// still held.
TEST_F(Castout, CastoutDataWaitForTheBusAHeldCastinKeepsPastCycle999999999) {
  constexpr std::int64_t kLate = 1000000100;
  jump_to(kLate);
  model::Request_tag& rc = g->rc_L1_5[5];
  rc.request_id = 77;
  // The castin id is known and the L2 machine is ready, which leaves the bus as the one thing the
  // data can wait for.
  rc.get_ci = 300;
  l2_machine(7, 300).cast_out = 0;
  g->L1_5_bus_to_L2_busy = model::l15::kNever;  // a castin's data are on the bus
  start_at(kLate, m::L1_5_castout_to_Bren_L2_gpsctrlx, [](model::gpsctrlx& d) {
    d.x = 5;
    d.a = kLine;
  });
  // Checks after every cycle, so both parities are covered and a message sent and cleared again in
  // between could not hide.
  for (std::int64_t t = kLate + 1; t <= kLate + 20; ++t) {
    reach(t);
    ASSERT_EQ(k->L1_5C_L2_valid, 0) << "sent at " << t;
  }
  EXPECT_EQ(g->L2_castin_num, 0);
}

// Lifts the conditions one at a time: the castin id, the L2 machine, the bus, the signals and last
// the even cycle. After each step the data must still be held back by the next condition, until
// they leave in cycle 128.
TEST_F(Castout, CastoutDataWaitForTheCastinIdTheMachineAndTheBusAndLeaveOnAnEvenCycle) {
  model::Request_tag& rc = g->rc_L1_5[5];
  rc.thread_id = 1;
  rc.request_id = 77;
  rc.get_ci = 0;
  model::Request_tag& m = l2_machine(7, 300);
  m.cast_out = 1;  // not ready for its castin
  g->L1_5_bus_to_L2_busy = 0;
  start_at(100, m::L1_5_castout_to_Bren_L2_gpsctrlx, [](model::gpsctrlx& d) {
    d.x = 5;
    d.a = kLine;
    d.b = 3;
    d.f = 1;
    d.g = 2;
    d.h = 6;
    d.m = 1;
    d.n = 2;
  });
  reach(101);
  // Set in the first cycle, before any of the waits.
  EXPECT_EQ(rc.cast_out, 2);
  ASSERT_EQ(stand_in(m::delay_decrement_rc_op_count_gpsctrlx).calls(), 1);
  EXPECT_EQ(stand_in(m::delay_decrement_rc_op_count_gpsctrlx).seen[0].h, 1);
  reach(110);
  rc.get_ci = 300;  // the query's answer
  reach(120);
  EXPECT_EQ(k->L1_5C_L2_valid, 0);
  m.cast_out = 0;
  // Cycle 126 is the first in which the bus is free, so up to there the castout waits with block
  // word 2, a value that does not hold queries back.
  g->L1_5_bus_to_L2_busy = 126;
  reach(125);
  EXPECT_EQ(k->L2_L1_5C_block, 2);  // the bus is taken
  EXPECT_EQ(k->L1_5C_L2_valid, 0);
  k->L1_5C_L2_valid = 1;  // another message on the signals
  reach(127);
  EXPECT_EQ(k->L2_L1_5C_block, 0);
  // The castout takes the bus in cycle 126 although the signals are still occupied. Holding it
  // with kNever keeps other castouts off until the data have been received, and the castin count
  // rises only when the data leave.
  EXPECT_EQ(g->L1_5_bus_to_L2_busy, model::l15::kNever);
  EXPECT_EQ(g->L2_castin_num, 0);
  const auto& misc = out->RUVAN_GPS_MISC;
  // Read just before the sending, so each counter must grow by one for this castout.
  const std::int64_t m17 = misc[17].count, m18 = misc[18].count;
  k->L1_5C_L2_valid = 0;
  reach(128);
  EXPECT_EQ(k->L1_5C_L2_valid, 0);  // 127 is odd
  reach(129);
  EXPECT_EQ(k->L1_5C_L2_valid, 1);
  EXPECT_EQ(k->L1_5C_L2_cmd, 2);
  EXPECT_EQ(k->L1_5C_L2_addr_low, kLine);
  EXPECT_EQ(k->L1_5C_L2_addr_high, 3);
  EXPECT_EQ(k->L1_5C_L2_rc_id, 5);
  EXPECT_EQ(k->L1_5C_L2_state, 300);
  EXPECT_EQ(k->L1_5C_L2_modified, 1);
  EXPECT_EQ(k->L1_5C_L2_PF, 2);
  EXPECT_EQ(k->L1_5C_L2_l_flags, 6);
  EXPECT_EQ(k->L1_5C_L2_re_use, 1);
  EXPECT_EQ(k->L1_5C_L2_line_state, 2);
  EXPECT_EQ(k->L1_5C_L2_thread_id, 1);
  EXPECT_EQ(g->L2_castin_num, 1);
  // Sending also moves the L2 machine on to state 4, so its state changes before the receiver has
  // seen the data.
  EXPECT_EQ(m.state, 4);
  EXPECT_EQ(misc[17].count, m17 + 1);
  EXPECT_EQ(misc[18].count, m18 + 1);
}

}  // namespace
}  // namespace nest_test
