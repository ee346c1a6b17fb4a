// The operation count of the L1.5 RC machines: the release of one operation,
// at once or delayed, the freeing of a machine with the wake-up of the
// requests that wait for its set, the castout wake-up, and the histogram of
// the waits for dispatch.
#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

constexpr auto kDecrement = m::decrement_rc_op_count_gpsctrlx;
constexpr auto kDelayed = m::delay_decrement_rc_op_count_gpsctrlx;
constexpr auto kCastoutEnd = m::co_unsuspend_gpsctrlx;
constexpr auto kTimes = m::record_dispatch_times_gpsctrlx;
constexpr auto kListing = m::look_at_L1_5_rcs_gpsctrlx;

// The listing is replaced so that the warning test can count its calls.
const bool replaced = stand_ins_for<kListing>();

// The set comes from the address bits above bit 6: 0x2380 >> 7 is 0x47. 0x7f2380 differs only in
// higher bits, and 0x2400 >> 7 is 0x48, the next set.
constexpr std::int64_t kLine = 0x2380;           // set 0x47
constexpr std::int64_t kSameSet = 0x7f2380;       // another line of the set
constexpr std::int64_t kOtherSet = 0x2400;

class RcCounts : public DriverStepTest {
 protected:
  // The words that freeing must clear are set to 1, and replace to 5 because it must survive. The
  // machine is not added to L1_5_rcq_num; a test that frees it has to set that count.
  Request_tag& machine(int m, std::int64_t id, std::int64_t ops) {
    Request_tag& rc = g->rc_L1_5[m];
    rc = request(3, id, kLine, 1);
    rc.op_count = ops;
    rc.dcbz = rc.PF = rc.line_state = rc.signal_t = rc.l_flags = 1;
    rc.sectors[2].req = rc.sectors[2].rcvd = rc.sectors[2].wr = 1;
    rc.replace = 5;
    return rc;
  }
  // The ready time of 1 is long past, so a wake-up shows as a later time as well as a changed
  // state.
  Request_tag& suspended(int j, std::int64_t state, std::int64_t from_queue, std::int64_t addr) {
    Request_tag& r = g->core_queue[7].request[j];
    r = request(1, 100 + j, addr);
    r.state = state;
    r.ciu_queue = from_queue;
    r.ready_time = 1;
    return r;
  }
  // The method takes the request id in word o and leaves in x the number of store-queue entries it
  // woke.
  std::int64_t release(Cycle t, std::int64_t id) {
    run_at(t, {kDecrement}, [&] { words().o = id; });
    return words().x;
  }
};

// The release finds its machine by request id: id 40 sits in machine 6 and another request in
// machine 2. Its count goes from 2 to 1 to 0, and only the step to 0 frees it and lowers the
// number of busy machines.
TEST_F(RcCounts, AReleaseLowersTheCountAndTheLastFreesTheMachine) {
  Request_tag& rc = machine(6, 40, 2);
  machine(2, 41, 2);
  g->L1_5_rcq_num = 2;
  release(10, 40);
  EXPECT_EQ(rc.op_count, 1);
  EXPECT_EQ(rc.cmd, 3) << "still busy";
  EXPECT_EQ(g->L1_5_rcq_num, 2);
  release(11, 40);
  EXPECT_EQ(rc.op_count, 0);
  EXPECT_EQ(rc.cmd, 0);
  for (const std::int64_t v : {rc.dcbz, rc.PF, rc.line_state, rc.signal_t, rc.l_flags, rc.sectors[2].req,
                               rc.sectors[2].rcvd, rc.sectors[2].wr})
    EXPECT_EQ(v, 0);
  EXPECT_EQ(rc.request_id, 40) << "kept";
  EXPECT_EQ(rc.replace, 5) << "kept";
  EXPECT_EQ(g->L1_5_rcq_num, 1);
  EXPECT_EQ(g->rc_L1_5[2].op_count, 2) << "only the request's machine";
}

// A suspended request wakes only if it has a command, is in state 10 and addresses the freed
// machine's set. Each of the three that stay fails one of these conditions.
TEST_F(RcCounts, AFreedMachineWakesTheRequestsOfItsSetAndEveryWaitingStore) {
  machine(3, 40, 1);
  g->L1_5_rcq_num = 1;
  Request_tag& load = suspended(0, 10, 9, kSameSet);
  Request_tag& fetch = suspended(1, 10, 8, kLine);
  Request_tag& elsewhere = suspended(2, 10, 9, kOtherSet);
  Request_tag& castout_wait = suspended(3, 11, 9, kLine);
  Request_tag& empty = suspended(4, 10, 9, kLine);
  empty.cmd = 0;
  g->L1_5_store_q[0] = request(4, 200, kOtherSet);
  g->L1_5_store_q[0].state = 10;
  g->L1_5_store_q[5] = request(4, 201, kLine);
  g->L1_5_store_q[5].state = 10;
  g->L1_5_store_q[6] = request(4, 202, kLine);
  g->L1_5_store_q[6].state = 4;
  // Counts entries 0 and 5 of the store queue; the two core requests woken by the same release are
  // not in it.
  EXPECT_EQ(release(20, 40), 2) << "store-queue entries woken";
  EXPECT_EQ(load.state, 0);
  // The delay depends on the queue the request came from: 20 + 5 for queue 9, and 20 + 3 for queue
  // 8 below.
  EXPECT_EQ(load.ready_time, 25);
  EXPECT_EQ(fetch.state, 0);
  EXPECT_EQ(fetch.ready_time, 23);
  for (const Request_tag* r : {&elsewhere, &empty}) EXPECT_EQ(r->state, 10);
  EXPECT_EQ(castout_wait.state, 11);
  EXPECT_EQ(g->L1_5_store_q[0].state, 5) << "whatever its address";
  EXPECT_EQ(g->L1_5_store_q[5].state, 5);
  EXPECT_EQ(g->L1_5_store_q[6].state, 4);
}

TEST_F(RcCounts, AStorePrefetchingMachineGivesItsCountsBack) {
  Request_tag& rc = machine(1, 40, 1);
  // The value 4 marks the machine as holding a store prefetch, so freeing it must lower both the
  // total and the count of its thread.
  rc.missed_L15 = 4;
  g->L1_5_rcq_num = 1;
  g->store_L2_prefetching = 2;
  g->store_L2_prefetching_tr[1].count = 1;
  release(10, 40);
  EXPECT_EQ(g->store_L2_prefetching, 1);
  EXPECT_EQ(g->store_L2_prefetching_tr[1].count, 0);
  EXPECT_EQ(rc.missed_L15, 0);
}

// The count must not go below zero, and the machine must not be freed by such a release: it keeps
// its command and the number of busy machines stays at 1.
TEST_F(RcCounts, AMachineWhoseCountIsAlreadyZeroOnlyWarns) {
  Request_tag& rc = machine(1, 40, 0);
  g->L1_5_rcq_num = 1;
  testing::internal::CaptureStderr();
  release(10, 40);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " rc op count 0: id 40 op count 0 t 10.000000 ");
  EXPECT_EQ(stand_in(kListing).calls(), 1);
  EXPECT_EQ(rc.cmd, 3);
  EXPECT_EQ(g->L1_5_rcq_num, 1);
}

// Each case leaves one count at zero that the release would have to lower, except the first, which
// has no machine with the id at all.
TEST_F(RcCounts, TheReleaseStops) {
  struct Case {
    const char* what;
    std::function<void()> set;
    const char* message;
  } cases[] = {
      {"no machine", [] {}, " 6rc disappeared id 40 t 10.000000 "},
      {"no machine counted busy", [&] { machine(1, 40, 1); }, " L1_5_rcq_num going neg id 40 t 10.000000 "},
      {"no store prefetch in flight",
       [&] {
         machine(1, 40, 1).missed_L15 = 4;
         g->L1_5_rcq_num = 1;
         g->store_L2_prefetching_tr[1].count = 1;
       },
       " store_L2_prefetching going neg tr 1 t 10.000000 "},
      {"none of the thread's",
       [&] {
         machine(1, 40, 1).missed_L15 = 4;
         g->L1_5_rcq_num = 1;
         g->store_L2_prefetching = 1;
       },
       " store_L2_prefetching going neg tr 1 t 10.000000 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          c.set();
          release(10, 40);
        },
        testing::ExitedWithCode(1), c.message);
  }
}

// The delay is read from h. Started at 20 with 3, the release is still pending at the end of cycle
// 22 and takes effect in 23.
TEST_F(RcCounts, ADelayedReleaseWaitsItsCycles) {
  Request_tag& rc = machine(1, 40, 9);
  start_at(10, kDelayed, [](gpsctrlx& d) { d.o = 40; });
  run_through(10);
  EXPECT_EQ(rc.op_count, 8) << "no delay: in its first run";
  start_at(20, kDelayed, [](gpsctrlx& d) {
    d.o = 40;
    d.h = 3;
  });
  run_through(22);
  EXPECT_EQ(rc.op_count, 8);
  run_through(23);
  EXPECT_EQ(rc.op_count, 7);
}

// The slot and the machine are tied only by id 60. One step of the reload lowers both counts, 2 to
// 1 in the slot and 3 to 2 in the machine.
TEST_F(RcCounts, TheSteppedReloadOfTheSequencerReleasesAnOperation) {
  Request_tag& rc = machine(4, 60, 3);
  model::L1_5_cache_t_tag& slot = g->L1_5_cache_t[1][1];
  slot.ready_time = 20;
  slot.seq3 = request(9, 60, 0x1080);
  slot.seq3.op_count = 2;
  run_at(10, {m::L1_5_sequencer_gpsctrlx});
  EXPECT_EQ(slot.seq3.op_count, 1);
  EXPECT_EQ(rc.op_count, 2);
}

// Here the state decides, not the address: both sets wake, while state 10, the wait for a set, is
// left alone. The delay is 3 for queues 8 and 9 alike, and x counts the requests woken.
TEST_F(RcCounts, AnEndedCastoutWakesEveryRequestWaitingForACastout) {
  Request_tag& near = suspended(0, 11, 9, kLine);
  Request_tag& far = suspended(7, 11, 8, kOtherSet);
  Request_tag& set_wait = suspended(8, 10, 9, kLine);
  run_at(30, {kCastoutEnd});
  EXPECT_EQ(words().x, 2);
  for (const Request_tag* r : {&near, &far}) {
    EXPECT_EQ(r->state, 0);
    EXPECT_EQ(r->ready_time, 33);
  }
  EXPECT_EQ(set_wait.state, 10);
}

// Buckets 0 to 49 count waits of exactly that many cycles and bucket 50 the longer ones, whose
// lengths add up in 51. A wait of 60 adds 1 to bucket 50 and 60 to bucket 51.
TEST_F(RcCounts, TheWaitForDispatchByClass) {
  struct Case {
    std::int64_t cmd, ready, birth;
    int row, bucket;
    std::int64_t sum;  // added to bucket 51
  } cases[] = {
      {4, 100 - 49, 0, 0, 49, 0},   // a store read waits from its ready time
      {4, 100 - 50, 0, 0, 50, 50},  // 50 and more: bucket 50, summed in 51
      {1, 10, 100 - 50, 3, 50, 50}, // the others from their birth
      {2, 10, 100 - 7, 5, 7, 0},
      {3, 10, 100 - 60, 2, 50, 60},
      {5, 10, 100 - 1, 4, 1, 0},
      {6, 10, 100, 2, 0, 0},
      {7, 10, 99, 1, 1, 0},
      {1, 101, 0, 3, 0, 0},          // dispatched before it was ready
  };
  Cycle t = 100;
  for (const Case& c : cases) {
    Request_tag& r = g->car34[0];
    r = request(c.cmd, 7, kLine);
    // Ready and birth times are given for cycle 100 and shifted with t, so each wait stays as the
    // table says. The third case runs at 104 with birth 54, still a wait of 50.
    r.ready_time = c.ready + static_cast<std::int64_t>(t - 100);
    r.birth_t = c.birth + static_cast<std::int64_t>(t - 100);
    auto& grant = out->L1_5_grant[c.row];
    // Some cases share a row, such as commands 3 and 6, so the checks use the change and not the
    // total.
    const std::int64_t before = grant[c.bucket].count, sum = grant[51].count;
    run_at(t, {kTimes});
    EXPECT_EQ(grant[c.bucket].count, before + 1) << "command " << c.cmd << " bucket " << c.bucket;
    EXPECT_EQ(grant[51].count, sum + c.sum) << "command " << c.cmd;
    t += 2;
  }
  // Command 8 belongs to none of the classes, so the method reports it, with its wait of 3 cycles
  // from birth, and does not stop the run.
  g->car34[0] = request(8, 7, kLine);
  g->car34[0].birth_t = static_cast<std::int64_t>(t) - 3;
  testing::internal::CaptureStderr();
  run_at(t, {kTimes});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            " ciu_queue? id 7 rt 0 delta 3 cmd 8 t " + std::to_string(t) + ".000000");
}

}  // namespace
}  // namespace nest_test
