// The FB interface: the L1.5's FB requests (one each even cycle, their
// commands and store-queue checks), the maintenance answers after their
// latencies, the FB answers (one a cycle) and their receipt on the reload
// rings, the held last beat and the final setting, and the L3-miss path from
// the notice through the latch and the FB request to the L3's receipt. The
// L1.5 reload, the operation release and the RC listing are stand-ins.
#include <cstdint>
#include <vector>

#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

// Selects the L1.5 directory index mask below: 0xff (256 classes) in a four-thread build, 0x1ff
// (512) in the others.
constexpr bool kFour = CORVANE_THREADS == 4;

const bool replaced = stand_ins_for<m::L1_5_reload_gpsctrlx, m::decrement_rc_op_count_gpsctrlx,
                                    m::look_at_rcs_gpsctrlx>();

// Drives the FB methods directly and reads the interface words in k. Valid words are not cleared
// between steps by the helpers, so a test that waits for a second signal has to zero the word
// itself first.
class Fb : public NestTest {
 protected:
  // L1.5 machine x with command cmd for request id.
  model::Request_tag& l15(int x, std::int64_t cmd, std::int64_t id) {
    model::Request_tag& rc = g->rc_L1_5[x];
    rc.cmd = cmd;
    rc.request_id = id;
    rc.addr = 0x5a60 + 0x1000 * x;
    rc.Haddr = 2;
    rc.thread_id = 1;
    rc.lmqid = 6;
    rc.iid = 8;
    rc.ciu_queue = 3;
    rc.replace = 4;
    return rc;
  }
  // L2 machine h of slice 0 serving L1.5 machine x.
  model::Request_tag& l2(int h, std::int64_t id, int x) {
    // Copies the address from the L1.5 machine, so l15(x, ...) has to be called before this. Both
    // machines should be given the same id, since the L3-miss notice is started with nothing but
    // that id.
    model::Request_tag& m = g->L2_slice[0].rc[h];
    m.cmd = 6;
    m.request_id = id;
    m.L1_5_rc_id = x;
    m.addr = g->rc_L1_5[x].addr;
    m.Haddr = g->rc_L1_5[x].Haddr;
    return m;
  }
  model::gpsctrlx* request(std::int64_t t, int x, std::int64_t cc) {
    // x is the L1.5 machine and cc the kind of request. The word o is 900 + x, different from the
    // machine's own request id, so the 901 in the stop messages shows that they print the
    // context's word.
    return start_at(t, m::seltra_fb_request_gpsctrlx, [x, cc](model::gpsctrlx& d) {
      d.x = x;
      d.cc = cc;
      d.o = 900 + x;
    });
  }
  model::gpsctrlx* beat(std::int64_t t, int h, std::int64_t z) {
    // n is the slice, x the L2 machine and z the sector. The source 7 is expected back unchanged
    // in FB_L1_5_source.
    return start_at(t, m::compete_for_reload_bus_gpsctrlx, [h, z](model::gpsctrlx& d) {
      d.n = 0;
      d.x = h;
      d.z = z;
      d.from = 7;
    });
  }
  // The cycle in which `signal` first reads non-zero, running from now to
  // `last`; -1 if it never does.
  std::int64_t first_cycle(const std::int64_t& signal, std::int64_t last) {
    // reach(t + 1) carries out cycle t, so a signal seen after it was set in t, and t is returned.
    // The signal is passed by reference to be read again after each step. If it is already
    // non-zero on entry, the current cycle comes back at once, and cycle `last` itself is not run.
    while (static_cast<std::int64_t>(now()) < last) {
      const std::int64_t t = static_cast<std::int64_t>(now());
      reach(t + 1);
      if (signal != 0) return t;
    }
    return -1;
  }
};

// Both requests are ready at 100. The first takes that cycle and notes it in L2_bus_miss_back; the
// second can't use 100 or the odd 101 and leaves at 102. The third, started at the odd 105, leaves
// at 106.
TEST_F(Fb, RequestsLeaveOnEvenCyclesAtMostOneACycle) {
  l15(1, 6, 11);
  l15(2, 6, 12);
  l15(3, 6, 13);
  request(100, 1, 0);
  request(100, 2, 0);
  reach(101);
  EXPECT_EQ(k->L1_5_FB_rc_id, 1);
  EXPECT_EQ(g->L2_bus_miss_back, 100);
  reach(102);
  EXPECT_EQ(k->L1_5_FB_rc_id, 1);
  reach(103);
  EXPECT_EQ(k->L1_5_FB_rc_id, 2);  // two cycles later
  EXPECT_EQ(g->L2_bus_miss_back, 102);
  // Zeroed so that the checks after 106 and 107 can tell the third request from the one before it.
  k->L1_5_FB_valid = 0;
  request(105, 3, 0);
  reach(106);
  EXPECT_EQ(k->L1_5_FB_valid, 0);
  reach(107);
  EXPECT_EQ(k->L1_5_FB_valid, 1);  // the next cycle
  EXPECT_EQ(k->L1_5_FB_rc_id, 3);
  EXPECT_EQ(k->L1_5_FB_addr_low, g->rc_L1_5[3].addr);
  EXPECT_EQ(k->L1_5_FB_addr_high, 2);
  EXPECT_EQ(k->L1_5_FB_thread_id, 1);
}

// For kind 0 the machine's command decides: 1 and 2 give 5, 7 gives 6, and 4 and 6 give 1. Kinds
// 1, 2 and 3 give 2, 3 and 4. The store row also checks that its queue id 9 is passed along.
TEST_F(Fb, TheRequestCommandFollowsTheKindAndTheMachine) {
  struct Case {
    std::int64_t cc, cmd, dcbz, stq_id, fb_cmd;
  } cases[] = {
      {0, 1, 0, 0, 5}, {0, 2, 0, 0, 5}, {0, 7, 0, 0, 6}, {0, 6, 0, 0, 1}, {1, 3, 1, 0, 2},
      {0, 4, 0, 9, 1}, {2, 6, 0, 0, 3}, {3, 6, 0, 0, 4},
  };
  std::int64_t t = 100;
  for (const Case& c : cases) {
    model::Request_tag& rc = l15(1, c.cmd, 11);
    rc.dcbz = c.dcbz;
    rc.stq_id = c.stq_id;
    k->L1_5_FB_stq_id = 0;
    // Steps of two keep each start on an even cycle, so the request leaves in the cycle it starts
    // and is visible at t + 1.
    request(t += 2, 1, c.cc);
    reach(t + 1);
    EXPECT_EQ(k->L1_5_FB_cmd, c.fb_cmd) << "cc " << c.cc << " cmd " << c.cmd;
    EXPECT_EQ(k->L1_5_FB_stq_id, c.stq_id);
  }
}

// Command 4 must carry a store queue id and command 6 must not. EXPECT_EXIT runs its statement in
// a child process, so the clock here does not move and each case can start at cycle 100 again.
TEST_F(Fb, StoreQueueIdsMustMatchTheCommand) {
  l15(1, 4, 11).stq_id = 0;
  EXPECT_EXIT((request(100, 1, 0), reach(101)), testing::ExitedWithCode(1), " store id 901 FB request no stq  t ");
  l15(1, 6, 11).stq_id = 3;
  EXPECT_EXIT((request(100, 1, 1), reach(101)), testing::ExitedWithCode(1),
              " non store id 901 FB request with stq  t ");
  l15(1, 6, 11).stq_id = 0;
  // Kind 4 has no FB command and ends in the code 15 stop. EXPECT_EXIT matches stderr alone, hence
  // the redirection of stdout.
  EXPECT_EXIT((stdout_to_stderr(), request(100, 1, 4), reach(101)), testing::ExitedWithCode(1), "code 15");
}

// The dcbz answer comes 63 cycles after the latch (100 to 163), the kill and declaim answers 108
// after it (300 to 408). An answer due in an even cycle may go in it; only when that cycle is
// taken does it move to an odd one, 808 to 809 or 963 to 965.
TEST_F(Fb, MaintenanceAnswersComeNoEarlierThanTheirLatencies) {
  struct Case {
    model::MethodId receiver;
    std::int64_t latched, busy_fb, answered, cmd;
  } cases[] = {
      {m::seltra_dcbz_receive_gpsctrlx, 100, 0, 163, 2},
      {m::seltra_background_kill_receive_gpsctrlx, 300, 0, 408, 3},
      {m::seltra_declaim_receive_gpsctrlx, 500, 0, 608, 4},
      {m::seltra_declaim_receive_gpsctrlx, 700, 808, 809, 4},  // a busy cycle: the next odd one
      {m::seltra_dcbz_receive_gpsctrlx, 900, 963, 965, 2},
  };
  for (const Case& c : cases) {
    // Left set by the previous case, this would make first_cycle return immediately.
    k->FB_L1_5_valid = 0;
    k->L1_5_FB_rc_id = 6;
    k->L1_5_FB_addr_low = 0x4400;
    start_at(c.latched, c.receiver);
    // Holds the cycle in which the FB answer bus is in use. A value equal to the cycle the answer
    // is due makes it wait; 0 leaves the bus free.
    g->reload_bus_fb = c.busy_fb;
    EXPECT_EQ(first_cycle(k->FB_L1_5_valid, c.latched + 200), c.answered) << c.cmd << " at " << c.latched;
    EXPECT_EQ(k->FB_L1_5_cmd, c.cmd);
    EXPECT_EQ(k->FB_L1_5_rc_id, 6);
  }
}

// Two beats ready at 100 arrive at 111 and 113, and each raises the L2 machine's count by one. The
// machine's modified value 4 goes out as the plain flag 1.
TEST_F(Fb, BeatsReadyInOneCycleGoOnSuccessiveOddCycles) {
  l15(2, 6, 12);
  model::Request_tag& m = l2(9, 12, 2);
  m.modified = 4;
  m.ciu_queue = 9;
  model::gpsctrlx* first = beat(100, 9, 3);
  beat(100, 9, 0);
  EXPECT_EQ(first_cycle(k->FB_L1_5_valid, 120), 111);
  EXPECT_EQ(first->g, 1);  // a CIU machine
  EXPECT_EQ(first->y, 2);  // the L1.5 machine
  EXPECT_EQ(k->FB_L1_5_cmd, 1);
  EXPECT_EQ(k->FB_L1_5_rc_id, 2);
  EXPECT_EQ(k->FB_L1_5_sector, 3);
  EXPECT_EQ(k->FB_L1_5_modified, 1);
  EXPECT_EQ(k->FB_L1_5_source, 7);
  EXPECT_EQ(k->FB_L1_5_hold, 0);  // no held beat without the final setting
  EXPECT_EQ(m.count, 1);
  // Cleared to catch the second beat; the clock stands at 112 here, so the search starts after the
  // first one.
  k->FB_L1_5_valid = 0;
  EXPECT_EQ(first_cycle(k->FB_L1_5_valid, 120), 113);
  EXPECT_EQ(k->FB_L1_5_sector, 0);
  EXPECT_EQ(m.count, 2);
}

// Sector 2 is 64 bytes into the line, so address 0x7a60 is announced as 0x7a40. The entries carry
// beat 1, the machine's count before this receipt raises it to 2.
TEST_F(Fb, AReceivedBeatIsAnnouncedAndItsDataFollowFourCyclesLater) {
  model::Request_tag& rc = l15(2, 7, 12);
  rc.beat = 1;
  k->FB_L1_5_cmd = 1;
  k->FB_L1_5_rc_id = 2;
  k->FB_L1_5_sector = 2;
  k->FB_L1_5_source = 4;
  k->FB_L1_5_modified = 1;
  call_at(49, m::seltra_fb_reload_receive_gpsctrlx, [](model::gpsctrlx& d) { d.n = 0; });
  EXPECT_EQ(rc.beat, 2);
  const model::Recycle_queue_tag& coming = g->reload_bus[0].coming[49];
  // Received at 49, the data are due at 53, which wraps round the ring to slot 3.
  const model::Recycle_queue_tag& data = g->reload_bus[0].valid[3];
  for (const model::Recycle_queue_tag* e : {&coming, &data}) {
    EXPECT_EQ(e->addr, (rc.addr & ~0x7f) + 64);
    EXPECT_EQ(e->Haddr, 2);
    EXPECT_EQ(e->lmqid, 6);
    EXPECT_EQ(e->iid, 8);
    EXPECT_EQ(e->thread_id, 1);
    EXPECT_EQ(e->request_id, 12);
    EXPECT_EQ(e->request_id_cc, 19);
    EXPECT_EQ(e->stat_source, 4);
    EXPECT_EQ(e->cmd, 7);
    EXPECT_EQ(e->beat, 1);
    EXPECT_EQ(e->ciu_queue, 3);
    EXPECT_EQ(e->bus, 1);
  }
  EXPECT_EQ(coming.xtime, 49);
  EXPECT_EQ(data.xtime, 53);
  EXPECT_EQ(data.modified, 1);
}

// The L2 machine has sent three beats, so this one is the fourth and goes out with hold set. Its
// receipt at 112 adds an operation, which keeps the L1.5 machine occupied until the final setting,
// sent at 117, has been received.
TEST_F(Fb, AHeldFourthBeatKeepsItsMachineBusyUntilTheFinalSetting) {
  g->test_fbf_interface = 5;
  model::Request_tag& rc = l15(2, 6, 12);
  rc.beat = 3;
  rc.op_count = 1;
  rc.line_state = 3;
  l2(9, 12, 2).count = 3;
  beat(100, 9, 1);
  reach(112);
  ASSERT_EQ(k->FB_L1_5_valid, 1);
  EXPECT_EQ(k->FB_L1_5_hold, 1);
  call_at(112, m::seltra_fb_reload_receive_gpsctrlx);
  EXPECT_EQ(rc.beat, 4);
  EXPECT_EQ(rc.op_count, 2);  // the final setting's operation
  EXPECT_EQ(first_cycle(k->FB_L1_5F_valid, 130), 117);
  EXPECT_EQ(k->FB_L1_5F_rc_id, 2);
  call_at(118, m::seltra_fb_final_reload_receive_gpsctrlx);
  // The final setting writes the machine's line state into its directory way. Address 0x7a60 gives
  // class 0xf4 under either mask, and way 4 is the machine's replace value.
  EXPECT_EQ(g->L1_5_dir[(rc.addr >> 7) & (kFour ? 0xff : 0x1ff)][4].line_state, 3);
  ASSERT_EQ(stand_in(m::decrement_rc_op_count_gpsctrlx).calls(), 1);
  EXPECT_EQ(stand_in(m::decrement_rc_op_count_gpsctrlx).seen[0].o, 12);

  g->test_fbf_interface = 0;  // the hold alone adds the operation, no final setting
  k->FB_L1_5F_valid = 0;
  rc.beat = 3;
  call_at(120, m::seltra_fb_reload_receive_gpsctrlx);
  EXPECT_EQ(rc.op_count, 3);
  reach(140);
  EXPECT_EQ(k->FB_L1_5F_valid, 0);
}

TEST_F(Fb, MaintenanceAnswersAreTakenByTheirMachines) {
  model::Request_tag& rc = l15(3, 3, 13);
  rc.dcbz = 1;
  rc.dispatched_t = 60;
  k->FB_L1_5_rc_id = 3;
  k->FB_L1_5_cmd = 2;
  call_at(100, m::seltra_fb_reload_receive_gpsctrlx);
  EXPECT_EQ(rc.modified, 1);
  EXPECT_EQ(rc.line_state, 2);
  // Here the mask matters: address 0x8a60 shifted by 7 is 0x114, which is class 0x14 with four
  // threads and 0x114 otherwise.
  const model::L1_5_dir_tag& way = g->L1_5_dir[(rc.addr >> 7) & (kFour ? 0xff : 0x1ff)][4];
  EXPECT_EQ(way.pending, 13);
  EXPECT_EQ(way.from, 7);
  EXPECT_EQ(stand_in(m::L1_5_reload_gpsctrlx).calls(), 1);
  for (const std::int64_t cmd : {3, 4}) {
    k->FB_L1_5_cmd = cmd;
    const std::int64_t cycles = out->gps_store_miss_t[cmd][0].count, count = out->gps_store_miss_t[cmd][1].count;
    call_at(100 + 10 * cmd, m::seltra_fb_reload_receive_gpsctrlx);
    // The time since dispatch at 60 is added to the sum for the command: 70 cycles for command 3
    // at 130, 80 for command 4 at 140. Each of these answers also releases one operation.
    EXPECT_EQ(out->gps_store_miss_t[cmd][0].count, cycles + 100 + 10 * cmd - 60) << cmd;
    EXPECT_EQ(out->gps_store_miss_t[cmd][1].count, count + 1);
  }
  EXPECT_EQ(stand_in(m::decrement_rc_op_count_gpsctrlx).calls(), 2);
  rc.dcbz = 0;
  k->FB_L1_5_cmd = 2;
  EXPECT_EXIT(call_at(200, m::seltra_fb_reload_receive_gpsctrlx), testing::ExitedWithCode(1),
              " dcbz id 13 reload but rc not marked t ");
  k->FB_L1_5_cmd = 5;
  EXPECT_EXIT((stdout_to_stderr(), call_at(200, m::seltra_fb_reload_receive_gpsctrlx)), testing::ExitedWithCode(1),
              "code 15");
}

// The notice finds L2 machine 20 by request id 14 and, through it, L1.5 machine 4. The latch hands
// the notice over, the L1.5 sends its FB request, and the L3 side, started beforehand, waits for
// that request before it goes on.
TEST_F(Fb, AnL3MissTellsTheL1_5WhoseFetchRequestLetsTheMemoryRequestGo) {
  model::Request_tag& rc = l15(4, 6, 14);
  rc.missed_L15 = 1;
  l2(20, 14, 4);
  const std::int64_t counted = out->POWER_GPS[5].count;
  call_at(101, m::seltra_L3_miss_ack_to_L1_5_send_gpsctrlx, [](model::gpsctrlx& d) { d.o = 14; });
  EXPECT_EQ(k->L2_L1_5M_valid, 1);
  EXPECT_EQ(k->L2_L1_5M_rc_id, 4);
  EXPECT_EQ(context().y, 4);
  EXPECT_EQ(context().x, 20);
  EXPECT_EQ(g->L2_bus_miss, 101);
  EXPECT_EQ(out->POWER_GPS[5].count, counted + 1);
  model::gpsctrlx* l3 = start_at(102, m::seltra_L3_miss_fetch_to_mem_receive_gpsctrlx, [](model::gpsctrlx& d) {
    d.n = 0;
    d.x = 20;
    d.o = 14;
  });
  call_at(102, m::copy_clear_core_io_gpsctrlx);  // the latch: the notice starts the FB request
  EXPECT_EQ(rc.missed_L15, 3);
  EXPECT_EQ(k->L2_L1_5M_valid, 0);
  EXPECT_EQ(k->L1_5_FB_valid, 1);  // left in the even cycle it was spawned
  reach(104);
  EXPECT_EQ(k->L1_5_FB_valid, 0);  // consumed by the L3
  EXPECT_EQ(l3->cc, 1);
  // The word x went in as machine number 20 and now holds that machine's address, 0x9a60.
  EXPECT_EQ(l3->x, g->L2_slice[0].rc[20].addr);

  // A second notice in the same cycle goes on the next odd cycle after it.
  g->L2_bus_miss = 110;
  reach(110);
  // L2_bus_miss equals the current cycle, so the notice has to wait and leaves the word as it is.
  call_at(110, m::seltra_L3_miss_ack_to_L1_5_send_gpsctrlx, [](model::gpsctrlx& d) { d.o = 14; });
  EXPECT_EQ(g->L2_bus_miss, 110);
  k->L2_L1_5M_valid = 0;
  EXPECT_EQ(first_cycle(k->L2_L1_5M_valid, 120), 111);
}

// The fetch request names the line after the machine's own, 0x9ae0 against 0x9a60, and the compare
// stops the run. In the second case no L2 machine holds id 15, so the notice has no machine to
// serve.
TEST_F(Fb, TheL3StopsOnAFetchRequestForAnotherLineOrWithoutItsMachine) {
  l15(4, 6, 14);
  l2(20, 14, 4);
  k->L1_5_FB_valid = 1;
  k->L1_5_FB_cmd = 5;
  k->L1_5_FB_rc_id = 4;
  k->L1_5_FB_addr_low = g->rc_L1_5[4].addr + 0x80;
  k->L1_5_FB_addr_high = 2;
  EXPECT_EXIT(call_at(100, m::seltra_L3_miss_fetch_to_mem_receive_gpsctrlx,
                      [](model::gpsctrlx& d) {
                        d.n = 0;
                        d.x = 20;
                        d.o = 14;
                      }),
              testing::ExitedWithCode(1), "address compare cmd 5 fail id = 14 a     9ae0 b        2 y     9a60 z        2 t ");
  EXPECT_EXIT(call_at(100, m::seltra_L3_miss_ack_to_L1_5_send_gpsctrlx, [](model::gpsctrlx& d) { d.o = 15; }),
              testing::ExitedWithCode(1), " 5couldnt find rc id 15 t ");
}

}  // namespace
}  // namespace nest_test
