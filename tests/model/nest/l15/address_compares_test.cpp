// The address compares of the L1.5 directory stage with the real checks
// behind them: the CIU compare that parks a conflicting request in core
// queue 7 by reason, the failure counts, the L2 prefetch compare through the
// stage's command-5 path, and the count of the sectors an L2 machine asked
// memory for. The core-queue delete is a stand-in that removes the entry; the
// dispatch-time record is a stand-in.
#include <functional>
#include <string>
#include <vector>

#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

using model::l15::set_of;

constexpr auto kCompare = m::ciu_addr_compare_gpsctrlx;
constexpr auto kFailStats = m::L1_5_dispatch_fail_stats_gpsctrlx;
constexpr auto kCar34 = m::L1_5_car34_gpsctrlx;
constexpr auto kMemrtn = m::check_sector_valid_memrtn_gpsctrlx;
constexpr auto kDelete = m::delete_req_j_from_q_i_gpsctrlx;
constexpr auto kTimes = m::record_dispatch_times_gpsctrlx;

// Registered by a namespace-scope initializer, so the delete and the time record are already
// replaced when the first test begins.
const bool replaced = stand_ins_for<kDelete, kTimes>();

// Bit 0x80 of kLine is clear, which makes it an even line; kLine + 0x80 is the odd neighbour that
// the prefetch test uses to move the odd count.
constexpr std::int64_t kLine = 0x00045600, kHigh = 3, kThread = 1;
// Differs from kLine only above the set bits, so a miss on it competes for the same directory set
// without being the same line.
constexpr std::int64_t kOtherLineOfSet = kLine + 0x40000;
const int kSet = set_of(kLine);

class AddressCompares : public DriverStepTest {
 protected:
  void SetUp() override {
    DriverStepTest::SetUp();
    fresh_stand_ins();
  }
  // The effect has to be installed again after each reset. Calling this between cases also makes
  // calls() count from zero for the case at hand.
  void fresh_stand_ins() {
    reset_stand_ins();
    stand_in(kDelete).effect = [this](gpsctrlx& d) {
      model::Core_queue_tag& q = g->core_queue[d.i];
      model::nest::remove_entry(q.request, q.request_num, d.j);
    };
  }
  // car34 holds request 30 of line kLine (thread 1), queued in core queue
  // `queue` with `state`.
  Request_tag& latch(std::int64_t cmd, std::int64_t state, int queue = 9, std::int64_t addr = kLine + 0x20) {
    model::Core_queue_tag& q = g->core_queue[queue];
    // Takes the first free place of the queue; the count is raised only after the entry is filled
    // in.
    Request_tag& e = q.request[q.request_num];
    e = request(cmd, 30, addr, kThread);
    e.Haddr = kHigh;
    q.request_num += 1;
    Request_tag& r = g->car34[0];
    r = e;
    // State and queue go into the latched copy alone, after the copy was taken, so the queue entry
    // does not show them. The default address lies 0x20 into the line while the stores sit at its
    // start, so a conflict is found only if the compare ignores the offset within the line.
    r.state = state;
    r.ciu_queue = queue;
    return r;
  }
  // A store of line `addr` with request id `id`.
  static Request_tag store(std::int64_t id, std::int64_t state, std::int64_t addr = kLine) {
    // Age goes by request id against the latched request's 30: ids 19 to 22 are older stores, 40
    // and 50 younger ones.
    Request_tag s = request(4, id, addr);
    s.Haddr = kHigh;
    s.state = state;
    return s;
  }
  std::int64_t rejected(std::int64_t row, std::int64_t reason, std::int64_t cmd) const {
    return out->L1_5_DISP_REJ[row][reason][cmd].count;
  }
};

TEST_F(AddressCompares, AConflictingCoreRequestIsParkedInQueueSevenByReason) {
  using Set = std::function<void()>;
  // Reasons come in pairs, the even one for a request from another queue and the odd one for a
  // retry from queue 7: 0 and 1 for an older store, 2 and 3 for a miss in the class, 4 and 5 for a
  // castout. A castout parks the request in state 11, the other two in state 10.
  struct Case {
    std::string name;
    std::int64_t cmd, state;
    int queue;
    Set set;
    std::int64_t reason;  // -1: the request may go on
    std::int64_t parked_state;
  };
  const Set older_store = [this] { g->L1_5_store_q[3] = store(20, 1); };
  const Set castout = [this] {
    g->rc_L1_5[6].cast_out = 1;
    g->rc_L1_5[6].co_addr = kLine;
    g->rc_L1_5[6].co_Haddr = kHigh;
  };
  // A machine missing on another line of the set; the request's line is in
  // way 2, not that machine's victim.
  const Set miss_in_class = [this] {
    // The outcome turns on the request's own state: in state 2, a miss, it is parked behind this
    // machine, while in state 1 it hits way 2 and goes on, since the machine replaces way 5.
    Request_tag& m = g->rc_L1_5[4];
    m = request(6, 10, kOtherLineOfSet);
    m.missed_L15 = 1;
    m.replace = 5;
    model::L1_5_dir_tag& w = g->L1_5_dir[kSet][2];
    w.valid = 1;
    w.addrx = kLine;
    w.Haddrx = kHigh;
  };
  const std::vector<Case> cases = {
      {"no conflict", 6, 2, 9, [] {}, -1, 0},
      {"a younger store of the line", 6, 2, 9, [this] { g->L1_5_store_q[3] = store(50, 1); }, -1,
       0},
      {"an older store of sub-command 6", 6, 2, 9,
       [this] {
         g->L1_5_store_q[3] = store(20, 1);
         g->L1_5_store_q[3].sub_cmd = 6;
       },
       -1, 0},
      {"an older store of another high word", 6, 2, 9,
       [this] {
         g->L1_5_store_q[3] = store(20, 1);
         g->L1_5_store_q[3].Haddr = kHigh + 1;
       },
       -1, 0},
      {"an older store in the L1.5 store queue", 6, 2, 9, older_store, 0, 10},
      {"the same from queue 7", 6, 2, 7, older_store, 1, 10},
      {"the same for a load", 3, 1, 9, older_store, 0, 10},
      {"an older store in the CIU store queue", 1, 2, 9, [this] { g->ciu_store_q[5] = store(20, 1); },
       0, 10},
      {"a castout of the line", 6, 2, 9, castout, 4, 11},
      {"the same from queue 7", 7, 1, 7, castout, 5, 11},
      {"a miss of another line in the class, for a miss", 6, 2, 9, miss_in_class, 2, 10},
      {"the same from queue 7", 2, 2, 7, miss_in_class, 3, 10},
      {"a hit under the miss of another line", 6, 1, 9, miss_in_class, -1, 0},
  };
  const std::int64_t all = model::all_threads_row();
  Cycle t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leftovers of the case before would conflict again, so the queues and machines are emptied
    // first. The directory way filled by miss_in_class is not cleared; the cases after its first
    // use all set it again themselves.
    for (Request_tag& e : g->L1_5_store_q) e = {};
    for (Request_tag& e : g->ciu_store_q) e = {};
    for (Request_tag& e : g->rc_L1_5) e = {};
    for (model::Core_queue_tag& q : g->core_queue) q = {};
    latch(c.cmd, c.state, c.queue);
    c.set();
    // A reason of -1 cannot index the table, so a request that may go on is checked against row 0,
    // which must then stay unchanged.
    const std::int64_t reason = c.reason < 0 ? 0 : c.reason;
    // The counters add up over the whole table of cases, so each case compares differences from
    // the values read here.
    const std::int64_t own = rejected(kThread, reason, c.cmd), total = rejected(all, reason, c.cmd);
    // Row 0 of this counter is the total and row thread + 1 the thread's own; both must move for a
    // parked load, command 3, and for no other command.
    const std::int64_t loads = out->L1_5_PMU[0][1][3].count, thread_loads = out->L1_5_PMU[kThread + 1][1][3].count;
    const std::int64_t answer = run_at(t += 2, {kCompare});
    const bool parked = c.reason >= 0;
    EXPECT_EQ(answer, parked ? 1 : 0);
    EXPECT_EQ(rejected(kThread, reason, c.cmd) - own, parked ? 1 : 0);
    EXPECT_EQ(rejected(all, reason, c.cmd) - total, parked ? 1 : 0);
    EXPECT_EQ(out->L1_5_PMU[0][1][3].count - loads, parked && c.cmd == 3 ? 1 : 0);
    EXPECT_EQ(out->L1_5_PMU[kThread + 1][1][3].count - thread_loads, parked && c.cmd == 3 ? 1 : 0);
    const model::Core_queue_tag& seven = g->core_queue[7];
    if (!parked) {
      // A request that may go on keeps its place in its queue: the compare deletes an entry only
      // when it parks a copy.
      EXPECT_EQ(g->core_queue[c.queue].request_num, 1);
      continue;
    }
    // For a request already in queue 7 the original and the copy share that queue, so a count of
    // one also shows that the original was removed.
    ASSERT_EQ(seven.request_num, 1) << "the copy alone stands in queue 7";
    EXPECT_EQ(seven.request[0].request_id, 30);
    EXPECT_EQ(seven.request[0].state, c.parked_state);
    if (c.queue != 7) EXPECT_EQ(g->core_queue[c.queue].request_num, 0);
  }
}

TEST_F(AddressCompares, AnOlderStoreNotYetDispatchedLeadsAClosedGroup) {
  Request_tag* q = g->L1_5_store_q;
  // This store is past state 2 but is given no master, so it does not count as a group under way
  // and q[2] can still form one.
  q[1] = store(20, 3);  // older, already dispatched
  q[2] = store(22, 0);  // older, waiting: it takes the lead
  q[4] = store(22, 1);
  q[5] = store(22, 4);  // of its group, past state 2
  q[6] = store(40, 0);  // younger
  q[7] = store(21, 0, kLine + 0x80);  // another line
  latch(6, 2);
  run_at(10, {kCompare});
  EXPECT_EQ(words().x, 1) << "the first older store of the line";
  EXPECT_EQ(q[2].state, 4);
  EXPECT_EQ(q[2].master, 2);
  EXPECT_EQ(q[4].state, 5);
  // The follower is ready two cycles after the compare of cycle 10. q[5], already past state 2,
  // keeps both its state and its ready time.
  EXPECT_EQ(q[4].ready_time, 12);
  EXPECT_EQ(q[5].state, 4);
  EXPECT_EQ(q[5].ready_time, 0);
  EXPECT_EQ(q[6].state, 0);
  EXPECT_EQ(q[7].state, 0);
  EXPECT_EQ(g->core_queue[7].request[0].state, 10);

  // A group of the line already under way (past state 2 with a master):
  // nothing changes, the request is still parked.
  for (Request_tag& e : g->L1_5_store_q) e = {};
  for (model::Core_queue_tag& e : g->core_queue) e = {};
  q[0] = store(20, 0);
  q[3] = store(19, 3);
  // The master is what marks the group as under way. Without it q[0], older and waiting in state
  // 0, would take the lead as q[2] did above.
  q[3].master = 1;
  latch(6, 2);
  EXPECT_EQ(run_at(12, {kCompare}), 1);
  EXPECT_EQ(q[0].state, 0);
  EXPECT_EQ(q[0].master, 0);
  EXPECT_EQ(q[3].state, 3);
  EXPECT_EQ(g->core_queue[7].request_num, 1);
}

TEST_F(AddressCompares, TheStageRetriesAParkedRequestFromQueueSevenWhereAConflictCountsTheOddReason) {
  g->ciu_store_q[2] = store(20, 1);
  latch(6, 2);
  // Runs the whole stage instead of the compare alone, so the park, the failure counts and the
  // missing hand-off to car56 are seen together.
  run_at(10, {kCar34});
  EXPECT_EQ(g->core_queue[9].request_num, 0);
  const model::Core_queue_tag& seven = g->core_queue[7];
  ASSERT_EQ(seven.request_num, 1);
  EXPECT_EQ(seven.request[0].state, 10);
  EXPECT_EQ(seven.request[0].ready_time, 12) << "failed in the stage";
  EXPECT_EQ(out->POWER_GPS[20].count, 1);
  EXPECT_EQ(out->L1_5_PMU[kThread + 1][1][1].count, 1);
  EXPECT_EQ(g->car56[0].cmd, 0);
  // Woken and dispatched again from queue 7 while the store still waits.
  Request_tag& r = g->car34[0];
  // Copied by value, so the latched request survives the removal of its queue entry during the
  // retry.
  r = seven.request[0];
  EXPECT_EQ(r.ciu_queue, 9) << "the copy keeps the queue it came from";
  r.state = 2;
  // The queue number selects the odd reason. Left at 9, the retry would be counted under reason 0
  // again.
  r.ciu_queue = 7;  // as its dispatch from queue 7 sets it
  run_at(12, {kCar34});
  // The retry parks the request once more, so queue 7 again holds one entry, with its ready time
  // moved from 12 to 14, two cycles after this run.
  EXPECT_EQ(rejected(kThread, 1, 6), 1);
  ASSERT_EQ(seven.request_num, 1);
  EXPECT_EQ(seven.request[0].ready_time, 14);
}

TEST_F(AddressCompares, AFailureOfACommandOutsideOneToSevenOrOutsideTheTableIsARuntimeError) {
  struct Case {
    // One value is out of range in each case: command 0, command 8, reason 10, then thread 9. The
    // valid commands are 1 to 7.
    std::int64_t cmd, thread, reason;
  } cases[] = {{0, 0, 2}, {8, 0, 2}, {6, 0, 10}, {6, 9, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd * 100 + c.thread * 10 + c.reason);
    g->car34[0] = request(c.cmd, 30, kLine);
    // The death test runs in a child process and matches only its stderr, so stdout is sent there
    // first for the error text to be found. The counters of this process stay untouched.
    EXPECT_EXIT((stdout_to_stderr(), run_at(10, {kFailStats}, [&] {
                   // The routine takes its inputs from the shared words, not from arguments, so
                   // they are set in the callback handed to run_at.
                   words().f = c.thread;
                   words().g = c.reason;
                   words().h = model::all_threads_row();
                 })),
                testing::ExitedWithCode(1), "code 15");
  }
}

TEST_F(AddressCompares, AnL2PrefetchIsSentOrDroppedByTheStageAfterItsCompare) {
  using Set = std::function<void()>;
  struct Case {
    // State 1 is a hit, which drops the prefetch; state 2 is a miss, sent on unless a conflict
    // holds it. The L2 machine alone is counted under reason 0, and adding an older store moves it
    // to reason 1. A store prefetch, sub-command 4, is not held by an older store.
    std::string name;
    std::int64_t sub_cmd, far, state, addr, stq_id;
    Set set;
    bool sent;
    std::int64_t reason;  // -1: none counted
    bool hit_counted;
  };
  const Set older_store = [this] { g->L1_5_store_q[3] = store(20, 1); };
  const Set l2_machine = [this] {
    Request_tag& m = g->L2_slice[0].rc[12];
    m = request(1, 11, kLine);
    m.Haddr = kHigh;
  };
  const Set nothing = [] {};
  const std::vector<Case> cases = {
      {"a far one that hits", 0, 1, 1, kLine, 0, nothing, false, -1, true},
      {"a store prefetch that hits", 4, 0, 1, kLine, 9, nothing, false, -1, false},
      {"a near one that hits", 2, 0, 1, kLine, 0, nothing, false, -1, true},
      {"a miss with no conflict", 2, 0, 2, kLine, 0, nothing, true, -1, false},
      {"a miss behind an L2 machine on the line", 2, 0, 2, kLine, 0, l2_machine, false, 0, false},
      {"the same behind a store as well", 2, 0, 2, kLine, 0,
       [&] {
         older_store();
         l2_machine();
       },
       false, 1, false},
      {"an odd line behind an L1.5 machine and a castout of it", 2, 1, 2, kLine + 0x80, 0,
       [this] {
         Request_tag& m = g->rc_L1_5[3];
         m = request(6, 12, kLine + 0x80);
         m.Haddr = kHigh;
         m.cast_out = 1;
         m.co_addr = kLine + 0x80;
         m.co_Haddr = kHigh;
       },
       false, 1, false},
      {"a store prefetch behind an older store", 4, 0, 2, kLine, 9, older_store, true, -1, false},
  };
  const std::int64_t all = model::all_threads_row();
  Cycle t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_stand_ins();
    for (Request_tag& e : g->L1_5_store_q) e = {};
    for (Request_tag& e : g->rc_L1_5) e = {};
    for (Request_tag& e : g->L2_slice[0].rc) e = {};
    // Far and store prefetches leave their entry in queue 11, so it is emptied before the next
    // case.
    g->core_queue[11] = {};
    // Cleared by hand so that a value left by an earlier sent case cannot pass for a send in this
    // one.
    k->L1_5_L2_valid = 0;
    const std::int64_t hits = out->OC_to_nest[kThread][2][2].count;
    std::int64_t before[4];
    for (std::int64_t reason = 0; reason < 4; ++reason) before[reason] = rejected(all, reason, 5);
    Request_tag& r = latch(5, c.state, 11, c.addr);
    r.sub_cmd = c.sub_cmd;
    r.L3_far = c.far;
    r.stq_id = c.stq_id;
    // Names the pf2 slot the prefetch holds. A sent prefetch keeps the slot and passes its number
    // on as the rc id; a dropped one must give it back.
    r.get_rc = 7;
    g->pf2[7] = r;
    // These count free slots: in total, for even lines and for odd lines. Only their changes
    // matter here, so all three start at 10 even though the two halves do not add up to the total.
    g->pf2_num = g->pf2_num_e = g->pf2_num_o = 10;
    c.set();
    run_at(t += 2, {kCar34});
    // Only a near prefetch that is not for a store has its queue entry deleted and its dispatch
    // times recorded by the stage, whether it is then sent or dropped.
    const bool near = c.far == 0 && c.sub_cmd != 4;
    EXPECT_EQ(stand_in(kDelete).calls(), near ? 1 : 0);
    EXPECT_EQ(stand_in(kTimes).calls(), near ? 1 : 0);
    EXPECT_EQ(g->core_queue[11].request_num, near ? 0 : 1);
    EXPECT_EQ(g->car34[0].cmd, 0);
    EXPECT_EQ(g->car56[0].cmd, 0) << "no hand-off";
    EXPECT_EQ(out->OC_to_nest[kThread][2][2].count - hits, c.hit_counted ? 1 : 0);
    // With a reason of -1 no index matches, so all four rows must stay as they were.
    for (std::int64_t reason = 0; reason < 4; ++reason)
      EXPECT_EQ(rejected(all, reason, 5) - before[reason], reason == c.reason ? 1 : 0) << "reason " << reason;
    if (c.sent) {
      EXPECT_EQ(k->L1_5_L2_valid, 1);
      EXPECT_EQ(k->L1_5_L2_cmd, 5);
      EXPECT_EQ(k->L1_5_L2_rc_id, 7);
      EXPECT_EQ(k->L1_5_L2_PF, c.sub_cmd);
      EXPECT_EQ(k->L1_5_L2_stq_id, c.stq_id);
      EXPECT_EQ(k->L1_5_L2_thread_id, kThread);
      EXPECT_EQ(g->pf2[7].cmd, 5);
      EXPECT_EQ(g->pf2_num, 10);
      continue;
    }
    EXPECT_EQ(k->L1_5_L2_valid, 0);
    EXPECT_EQ(g->pf2[7].cmd, 0);
    const bool odd = (c.addr & 0x80) != 0;
    // A drop frees one slot: the total goes from 10 to 11, and so does the half chosen by bit 0x80
    // of the address, while the other half stays at 10.
    EXPECT_EQ(g->pf2_num, 11);
    EXPECT_EQ(g->pf2_num_o, odd ? 11 : 10);
    EXPECT_EQ(g->pf2_num_e, odd ? 10 : 11);
  }
}

TEST_F(AddressCompares, TheSectorsAnL2MachineAskedMemoryForAreCountedByCommand) {
  struct Case {
    // The command picks the row, and command 3 is split further by its queue: row 2 with queue 0,
    // row 3 with queue 9. The column is the number of sectors asked for.
    std::int64_t cmd, ciu_queue;
    int sectors;
    int row;
  } cases[] = {{1, 0, 2, 0}, {2, 0, 4, 1}, {3, 0, 1, 2}, {3, 9, 0, 3}, {6, 0, 3, 4}, {7, 9, 2, 5}};
  Cycle t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Request_tag& m = g->L2_slice[0].rc[17];
    m = request(c.cmd, 5, kLine);
    m.ciu_queue = c.ciu_queue;
    // The sectors left over get 0 or 2, neither of which may be counted. With one sector wanted
    // the values are 1, 2, 0, 2, and the count must be 1, not 3.
    for (int s = 0; s < 4; ++s) m.sectors[s].req = s < c.sectors ? 1 : 2 * (s % 2);
    const std::int64_t before = out->MEM_BACK[c.row][c.sectors].count;
    EXPECT_EQ(run_at(t += 2, {kMemrtn},
                     [this] {
                       words().n = 0;
                       // Has to match the machine filled in above, number 17 of slice 0.
                       words().x = 17;
                     }),
              1);
    EXPECT_EQ(out->MEM_BACK[c.row][c.sectors].count, before + 1);
  }
  // Command 4 has no row in the table, so the count ends the run with the runtime error instead of
  // picking one.
  g->L2_slice[0].rc[17].cmd = 4;
  EXPECT_EXIT((stdout_to_stderr(), run_at(t + 2, {kMemrtn}, [this] {
                 words().n = 0;
                 words().x = 17;
               })),
              testing::ExitedWithCode(1), "code 15");
}

}  // namespace
}  // namespace nest_test
