// The work an RC machine queues and its dispatch into the array slots: the
// castout entry of a victim line, the store write of a finished store read,
// the castout and reload dispatch, and the two castout senders the model
// does not call.
#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

using model::l15::kFourThreads;

constexpr auto kCastoutEntry = m::read_L1_5_co_line_gpsctrlx;
constexpr auto kStoreWrite = m::L1_5_storew_to_rcq_gpsctrlx;
constexpr auto kDispatchCastout = m::L1_5_dispatch_castout_gpsctrlx;
constexpr auto kDispatchReload = m::L1_5_dispatch_reload_gpsctrlx;
constexpr auto kShift = m::shift_rc_queue_down_gpsctrlx;
constexpr auto kDelayed = m::delay_decrement_rc_op_count_gpsctrlx;
constexpr auto kDropCastout = m::drop_L1_5_co_machine_gpsctrlx;
constexpr auto kToL2 = m::L1_5_castout_to_seltra_L2_gpsctrlx;
constexpr auto kStoreThru = m::L1_5_store_thru_to_L2_gpsctrlx;

// As a namespace-scope variable, this swaps the three callees for recorders during static
// initialisation. The real queue shift then doesn't run, so the tests check the index handed to
// it, not a changed queue.
const bool replaced = stand_ins_for<kShift, kDelayed, kDropCastout>();

constexpr std::int64_t kLine = 0x2380;  // interleave 1, set 0x47
constexpr int kSet = (kLine >> 7) & (model::l15::kSets - 1);

class RcWork : public DriverStepTest {
 protected:
  // The assignment replaces the whole slot, so op_count has to be set after it. The reference is
  // to the live slot, through which a test sets more fields and later reads the machine's state.
  Request_tag& machine(int m, std::int64_t cmd, std::int64_t id, std::int64_t ops) {
    Request_tag& rc = g->rc_L1_5[m];
    rc = request(cmd, id, kLine, 1);
    rc.op_count = ops;
    return rc;
  }
  // Raises the queue count just far enough to include entry i. From a count of 0, an entry at
  // index 2 makes it 3, and entries 0 and 1 then count as queued with whatever they hold.
  Request_tag& queued(int i, std::int64_t cmd, std::int64_t id) {
    Request_tag& e = g->rc_queue[i];
    e = request(cmd, id, kLine);
    if (g->rc_request_num <= i) g->rc_request_num = i + 1;
    return e;
  }
};

TEST_F(RcWork, TheCastoutEntryOfAVictimLine) {
  for (const std::int64_t modified : {0, 1}) {
    Request_tag& rc = machine(3, 3, 40, 2);
    rc.replace = 6;
    rc.iid = 77;
    // The victim is found by the set of d.a and the way in rc.replace. Its address differs from
    // kLine above bit 15, so the check on e.addr shows that the entry carries the victim's address
    // and not the requested line's.
    model::L1_5_dir_tag& victim = g->L1_5_dir[kSet][6];
    victim.addrx = 0x912380;
    victim.Haddrx = 4;
    victim.modified = modified;
    victim.line_state = 2;
    victim.re_use = 3;
    g->rc_request_num = 2;
    // The counters keep their values between the two passes, so the checks compare with a reading
    // taken before each run.
    const std::int64_t thread = out->DC_GPS[1][3][10].count, all = out->DC_GPS[model::all_threads_row()][3][10].count;
    const std::int64_t power = out->POWER_GPS[13].count, rej = out->RUVAN_GPS_REJ[modified][36].count;
    const Cycle t = 10 + 10 * static_cast<Cycle>(modified);
    start_at(static_cast<std::int64_t>(t), kCastoutEntry, [](gpsctrlx& d) {
      d.x = 3;
      d.a = kLine;
    });
    run_through(t);
    // 2 + 5 = 7: the machine's count grows by one more than the four steps its queue entry
    // carries.
    EXPECT_EQ(rc.op_count, 7);
    EXPECT_EQ(rc.cast_out, 1);
    EXPECT_EQ(rc.maintenance_start, static_cast<std::int64_t>(t));
    EXPECT_EQ(g->rc_request_num, 3);
    const Request_tag& e = g->rc_queue[2];
    EXPECT_EQ(e.cmd, 8);
    EXPECT_EQ(e.request_id, 40) << "the machine's own request";
    EXPECT_EQ(e.iid, 77);
    EXPECT_EQ(e.op_count, 4);
    EXPECT_EQ(e.ready_time, static_cast<std::int64_t>(t));
    EXPECT_EQ(e.addr, 0x912380);
    EXPECT_EQ(e.Haddr, 4);
    EXPECT_EQ(e.modified, modified);
    EXPECT_EQ(e.line_state, 2);
    EXPECT_EQ(e.re_use, 3);
    EXPECT_EQ(out->DC_GPS[1][3][10].count, thread + 1);
    EXPECT_EQ(out->DC_GPS[model::all_threads_row()][3][10].count, all + 1);
    EXPECT_EQ(out->POWER_GPS[13].count, power + 1);
    EXPECT_EQ(out->RUVAN_GPS_REJ[modified][36].count, rej + 1) << "modified " << modified;
  }
}

TEST_F(RcWork, ACastoutEntryIntoAFullQueueStops) {
  machine(3, 3, 40, 2).replace = 1;
  g->rc_request_num = model::l15::kRcQueue;
  start_at(10, kCastoutEntry, [](gpsctrlx& d) { d.x = 3; });
  EXPECT_EXIT(run_through(10), testing::ExitedWithCode(1),
              "ERROR: the RC request queue is full \\(70 entries\\) for request id 40 t 10.000000");
}

TEST_F(RcWork, CastoutsAndReloadsGoToTheirSlotOfTheInterleave) {
  struct Case {
    std::int64_t cmd;
    int slot;
  } cases[] = {{8, 0}, {9, 1}};
  Cycle t = 10;
  for (const Case& c : cases) {
    // Without this the second pass would also see the first pass's recorded shift, and the size
    // check of 1 would fail.
    reset_stand_ins();
    Request_tag& rc = machine(5, 3, 40, 6);
    g->rc_request_num = 0;
    // Entry 0 has another request id and entry 1 the same id with the other command, so a search
    // by id alone would stop at 1. Index 2 is the one entry that matches both.
    queued(0, 9, 41);
    queued(1, c.cmd == 8 ? 9 : 8, 40);  // the machine's other work
    queued(2, c.cmd, 40);
    Request_tag& d = g->dispatch_L1_5[0];
    d = request(c.cmd, 40, kLine);
    d.op_count = 4;
    g->dispatch_L1_5_interleave = 1;
    run_at(t, {c.cmd == 8 ? kDispatchCastout : kDispatchReload});
    const model::L1_5_cache_t_tag& slot = g->L1_5_cache_t[1][c.slot];
    EXPECT_EQ(slot.cmdx, c.cmd);
    EXPECT_EQ(slot.seq3.request_id, 40);
    // With four threads the slot keeps all four steps until t + 4 and the machine's count stays at
    // 6. Otherwise two steps come off at dispatch: the slot is left with 4 - 2 = 2 and the machine
    // with 6 - 2 = 4.
    if constexpr (kFourThreads) {
      EXPECT_EQ(slot.ready_time, static_cast<std::int64_t>(t + 4)) << "busy for the work's own steps";
      EXPECT_EQ(slot.seq3.op_count, 4);
      EXPECT_EQ(rc.op_count, 6);
    } else {
      EXPECT_EQ(slot.ready_time, static_cast<std::int64_t>(t + 2));
      EXPECT_EQ(slot.seq3.op_count, 2);
      EXPECT_EQ(rc.op_count, 4);
    }
    const auto& shifts = stand_in(kShift).seen;
    ASSERT_EQ(shifts.size(), 1u);
    EXPECT_EQ(shifts[0].i, 2) << "the entry of the command";
    t += 2;
  }
}

TEST_F(RcWork, TheSlotDispatchStops) {
  struct Case {
    const char* what;
    std::int64_t cmd;
    bool with_machine;
    const char* message;
  } cases[] = {
      {"a castout without its entry", 8, true, " cant find castout id 40 t 10.000000 "},
      {"a reload without its entry", 9, true, "3 cant find reload id 40 t 10.000000 "},
      {"a castout without its machine", 8, false, " reload ..rc disappeared id 40 t 10.000000 "},
      {"a reload without its machine", 9, false, " reload ..rc disappeared id 40 t 10.000000 "},
  };
  for (const Case& c : cases) {
    if (kFourThreads && !c.with_machine) continue;  // no machine is looked up
    SCOPED_TRACE(c.what);
    // The setup runs inside the child process, so queue entries don't reach the next case. With a
    // machine, the id is queued under the other command alone and the entry search fails. Without
    // one, the matching entry is at index 1, so the run gets as far as the machine lookup.
    EXPECT_EXIT(
        {
          if (c.with_machine) machine(2, 3, 40, 6);
          queued(0, c.cmd == 8 ? 9 : 8, 40);
          if (!c.with_machine) queued(1, c.cmd, 40);
          g->dispatch_L1_5[0] = request(c.cmd, 40, kLine);
          run_at(10, {c.cmd == 8 ? kDispatchCastout : kDispatchReload});
        },
        testing::ExitedWithCode(1), c.message);
  }
}

// Mode 0 takes the request from car34[0] with command 4, modes 1 and 2 from machine x with command
// 14. Mode 2 makes its entry ready after four cycles instead of two.
TEST_F(RcWork, TheStoreWriteOfAStoreRead) {
  struct Case {
    std::int64_t mode, ready_after;
  } cases[] = {{0, 2}, {1, 2}, {2, 4}};
  Cycle t = 10;
  for (const Case& c : cases) {
    g->rc_request_num = 1;
    Request_tag& from = c.mode == 0 ? g->car34[0] : machine(4, 14, 50, 3);
    from = request(c.mode == 0 ? 4 : 14, 50 + c.mode, kLine);
    from.sector_count = 3;
    // Nonzero, so the check for state 0 in the entry shows that this field isn't copied.
    from.state = 7;
    run_at(t, {kStoreWrite}, [&] {
      words().c = c.mode;
      words().x = 4;
    });
    const Request_tag& e = g->rc_queue[1];
    EXPECT_EQ(g->rc_request_num, 2) << "mode " << c.mode;
    EXPECT_EQ(e.cmd, 10);
    EXPECT_EQ(e.request_id, 50 + c.mode);
    EXPECT_EQ(e.op_count, 3);
    EXPECT_EQ(e.state, 0);
    EXPECT_EQ(e.ready_time, static_cast<std::int64_t>(t) + c.ready_after) << "mode " << c.mode;
    t += 2;
  }
}

TEST_F(RcWork, AStoreWriteOfAnotherCommandOrModeStops) {
  machine(4, 9, 50, 3);
  EXPECT_EXIT(run_at(10, {kStoreWrite}, [&] {
                words().c = 2;
                words().x = 4;
              }),
              testing::ExitedWithCode(1), " id 50 cmd 9 on to store write \\? t 10.000000 ");
  machine(4, 4, 50, 3);
  // EXPECT_EXIT matches stderr, so the child redirects stdout before the unknown mode 3 prints its
  // error.
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        run_at(10, {kStoreWrite}, [&] {
          words().c = 3;
          words().x = 4;
        });
      },
      testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

TEST_F(RcWork, TheUncalledCastoutSenderWaitsForAFreeInterfaceOnAnEvenCycle) {
  Request_tag& rc = machine(2, 3, 40, 3);
  // The interface is taken at the start: cycle 10 sets cast_out and makes the delayed decrement
  // call, but the send itself waits.
  k->L1_5C_L2_valid = 1;
  start_at(10, kToL2, [](gpsctrlx& d) {
    d.x = 2;
    d.o = 40;
    d.a = kLine;
    d.b = 3;
    d.d = 1;
    d.h = 6;  // the line flags
    d.n = 2;
  });
  run_through(10);
  EXPECT_EQ(rc.cast_out, 2);
  ASSERT_EQ(stand_in(kDelayed).seen.size(), 1u);
  EXPECT_EQ(stand_in(kDelayed).seen[0].h, 1);
  EXPECT_EQ(stand_in(kDelayed).seen[0].o, 40);
  k->L1_5C_L2_valid = 0;
  k->L2_L1_5C_block = 2;
  run_through(16);
  EXPECT_EQ(k->L1_5C_L2_valid, 0) << "the L2 holds the interface";
  // A block value of 1 doesn't hold the sender as 2 does, which leaves the odd cycle as the one
  // reason to wait from 17 to 18.
  k->L2_L1_5C_block = 1;
  run_through(17);
  EXPECT_EQ(k->L1_5C_L2_valid, 0) << "odd cycle";
  run_through(18);
  EXPECT_EQ(k->L1_5C_L2_valid, 1);
  EXPECT_EQ(k->L1_5C_L2_cmd, 2);
  EXPECT_EQ(k->L1_5C_L2_addr_low, kLine);
  EXPECT_EQ(k->L1_5C_L2_addr_high, 3);
  EXPECT_EQ(k->L1_5C_L2_rc_id, 2);
  EXPECT_EQ(k->L1_5C_L2_l_flags, 6);
  EXPECT_EQ(k->L1_5C_L2_line_state, 2);
  EXPECT_EQ(k->L1_5C_L2_thread_id, 1);
  EXPECT_EQ(stand_in(kDropCastout).calls(), 1);
}

TEST_F(RcWork, TheUncalledStoreThroughEndsTheCastoutAndHandsTheLineOn) {
  Request_tag& rc = machine(2, 4, 40, 3);
  rc.cast_out = 1;
  rc.Haddr = 5;
  rc.xaddr = 9;
  rc.line_state = 2;
  // The method leaves its results in its agent's own words, so the pointer is kept to read them
  // after the run.
  gpsctrlx* d = start_at(10, kStoreThru, [](gpsctrlx& w) { w.x = 2; });
  run_through(10);
  EXPECT_EQ(rc.cast_out, 0);
  EXPECT_EQ(d->a, kLine);
  EXPECT_EQ(d->b, 5);
  EXPECT_EQ(d->c, 40);
  EXPECT_EQ(d->d, 1);
  EXPECT_EQ(d->e, 9);
  EXPECT_EQ(d->n, 2);
}

}  // namespace
}  // namespace nest_test
