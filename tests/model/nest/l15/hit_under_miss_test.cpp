// The conflict checks of the L1.5 directory stage on hand-set machines and
// directories: hit under miss, the castout of the same line, the suspension
// in core queue 7 by kind (and its full-queue stop), the reject of a store
// read, the store-conditional level and the unused multiple-miss check. The
// core-queue delete is a stand-in that removes the entry.
#include <string>
#include <vector>

#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

using model::l15::kRcMachines;
using model::l15::set_of;

constexpr auto kHitUnderMiss = m::check_hit_under_miss_gpsctrlx;
constexpr auto kCastout = m::check_co_full_addr_gpsctrlx;
constexpr auto kSuspend = m::suspend_cg_compare_gpsctrlx;
constexpr auto kReject = m::L1_5_reject_store_read_gpsctrlx;
constexpr auto kStwcx = m::decrement_stwcx_level_gpsctrlx;
constexpr auto kMultMiss = m::check_mult_miss_gpsctrlx;
constexpr auto kDelete = m::delete_req_j_from_q_i_gpsctrlx;

// The delete is the one method replaced here; the checks under test run their real code.
const bool replaced = stand_in_for<kDelete>();

constexpr std::int64_t kLine = 0x00045600, kHigh = 3;
// Adding 0x40000 leaves the set number as it is, while a step of 0x80, one line, leads to another
// set.
constexpr std::int64_t kOtherLineOfSet = kLine + 0x40000;  // same set, another line
const int kSet = set_of(kLine);

class HitUnderMiss : public DriverStepTest {
 protected:
  void SetUp() override {
    DriverStepTest::SetUp();
    // Takes the entry out as the real delete would, since the suspension test checks that the
    // request has left its own queue.
    stand_in(kDelete).effect = [this](gpsctrlx& d) {
      model::Core_queue_tag& q = g->core_queue[d.i];
      model::nest::remove_entry(q.request, q.request_num, d.j);
    };
  }
  // car34 holds a request of line kLine with `state`, queued in core queue 9.
  Request_tag& latch(std::int64_t state, std::int64_t id = 30) {
    model::Core_queue_tag& q = g->core_queue[9];
    // The address lies 0x20 bytes into the line, so a check has to compare lines; comparing whole
    // addresses with kLine would find nothing.
    q.request[q.request_num] = request(6, id, kLine + 0x20);
    q.request[q.request_num].Haddr = kHigh;
    q.request_num += 1;
    Request_tag& r = g->car34[0];
    // Copied from the queue entry, so id and address agree in both places. The queue number set
    // below leads from the latch back to the entry.
    r = q.request[q.request_num - 1];
    r.state = state;
    r.ciu_queue = 9;
    return r;
  }
  model::L1_5_dir_tag& way(int w) { return g->L1_5_dir[kSet][w]; }
  // Makes machine n busy with request 100 + n. With `missed` set, `replace` is the way this
  // machine will overwrite, which is how it can take the line away from a hit.
  Request_tag& machine(int n, std::int64_t addr, std::int64_t missed = 0, std::int64_t replace = 0) {
    Request_tag& m = g->rc_L1_5[n];
    m = request(6, 100 + n, addr);
    m.Haddr = kHigh;
    m.missed_L15 = missed;
    m.replace = replace;
    return m;
  }
};

TEST_F(HitUnderMiss, AHitMayProceedUnlessItsLineOrWayIsWorkedOn) {
  struct Case {
    std::string name;
    std::int64_t state;
    std::function<void()> set;
    // The machine the check is made for. Its own victim is judged even when a lower missing
    // machine of the set exists.
    std::int64_t caller;  // machine x
    std::int64_t answer;
  };
  const std::vector<Case> cases = {
      {"a miss", 2, [] {}, 1, 0},
      {"a store-read miss", 4, [] {}, 1, 0},
      {"a hit with an idle set", 1, [] {}, 1, 1},
      {"a pending way is no hit", 1, [this] { way(2).pending = 77; }, 1, 0},
      {"a busy machine holds the line", 1, [this] { machine(3, kLine); }, 1, 0},
      {"the first missing machine of the set replaces the way", 1,
       [this] { machine(1, kOtherLineOfSet, 1, 2); }, 1, 0},
      {"a missing machine of another set replaces the way", 1,
       [this] { machine(1, kOtherLineOfSet + 0x80, 1, 2); }, 5, 1},
      {"only the lower missing machine's victim counts", 1,
       [this] {
         // Machine 1 will replace way 4, which does no harm to a hit in way 2. Machine 3 does
         // replace way 2, but for caller 5 the lower machine is the one that counts, so the hit
         // proceeds.
         machine(1, kOtherLineOfSet, 1, 4);
         machine(3, kOtherLineOfSet + 0x10000, 1, 2);
       },
       5, 1},
      {"unless the other one is the caller's machine", 1,
       [this] {
         // The same two machines, but now the caller is machine 3 itself. Its own victim, way 2,
         // is the hit way, so the answer turns to 0.
         machine(1, kOtherLineOfSet, 1, 4);
         machine(3, kOtherLineOfSet + 0x10000, 1, 2);
       },
       3, 0},
  };
  Cycle t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases use different machines, so what one leaves busy would change the next.
    for (Request_tag& m : g->rc_L1_5) m = {};
    way(2) = {};
    // The line is made valid in way 2 for each case, including the misses, so a miss gets its 0
    // from the state and not from an empty directory.
    way(2).valid = 1;
    way(2).addrx = kLine;
    way(2).Haddrx = kHigh;
    latch(c.state);
    // Runs after the common setup, since the pending case changes way 2, which was just rewritten.
    c.set();
    EXPECT_EQ(run_at(t += 2, {kHitUnderMiss}, [&] { words().x = c.caller; }), c.answer);
    if (c.answer == 1) EXPECT_EQ(words().y, 2);
  }
  EXPECT_EQ(words().z, 1) << "the machine compared";
}

TEST_F(HitUnderMiss, TheCastoutCompareFindsAMachineCastingOutThisVeryLine) {
  struct Case {
    std::string name;
    std::int64_t cast_out, co_addr, co_Haddr;
    std::int64_t answer;
  } cases[] = {
      {"the line, another byte", 1, kLine + 0x7f, kHigh, 1},
      {"no castout owned", 0, kLine, kHigh, 0},
      {"another high word", 1, kLine, kHigh + 1, 0},
      {"the neighbouring line", 1, kLine + 0x80, kHigh, 0},
  };
  Cycle t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last but one machine, so a search that ends too early does not find it.
    Request_tag& m = g->rc_L1_5[kRcMachines - 2];
    // The line has 128 bytes: kLine + 0x7f is its last byte and still matches, while kLine + 0x80
    // is the first byte of the next line and does not.
    m.cast_out = c.cast_out;
    m.co_addr = c.co_addr;
    m.co_Haddr = c.co_Haddr;
    EXPECT_EQ(run_at(t += 2, {kCastout},
                     [&] {
                       words().a = kLine;
                       words().b = kHigh;
                     }),
              c.answer);
    // The machine count itself, one past the last index, stands for no match.
    EXPECT_EQ(words().x, c.answer == 1 ? kRcMachines - 2 : kRcMachines);
    if (c.answer == 1) {
      // The caller gets the castout's own address with its byte offset, not the line address it
      // asked with.
      EXPECT_EQ(words().f, kLine + 0x7f);
      EXPECT_EQ(words().g, kHigh);
    }
  }
}

TEST_F(HitUnderMiss, ASuspendedRequestWaitsInQueueSevenByKind) {
  // A castout of the same line, put in entry 4 so that the entry found differs from a default 0.
  g->rc_queue[4] = request(8, 90, kLine);
  g->rc_queue[4].Haddr = kHigh;
  Cycle t = 10;
  for (const std::int64_t kind : {4, 5, 2, 0}) {
    SCOPED_TRACE(kind);
    // Emptied for each kind, so the parked request is entry 0 each time.
    g->core_queue[7] = {};
    latch(1, 40 + kind);
    run_at(t += 2, {kSuspend}, [&] { words().g = kind; });
    EXPECT_EQ(g->core_queue[9].request_num, 0) << "left its own queue";
    ASSERT_EQ(g->core_queue[7].request_num, 1);
    const Request_tag& parked = g->core_queue[7].request[0];
    EXPECT_EQ(parked.request_id, 40 + kind);
    // Kinds 4 and 5 park the request in state 11, kinds 2 and 0 in state 10.
    EXPECT_EQ(parked.state, kind >= 4 ? 11 : 10);
    // The parked copy keeps queue 9 as its origin even though it now sits in queue 7.
    EXPECT_EQ(parked.ciu_queue, 9);
    EXPECT_EQ(words().x, 4) << "the castout entry of the line";
  }
  // A request that is no longer queued, and a full queue 7.
  g->core_queue[9].request_num = 0;
  // The latch still points to queue 9, but the count and the entry's command are both 0, so there
  // is nothing to move and the run ends in a runtime error.
  g->core_queue[9].request[0].cmd = 0;
  EXPECT_EXIT((stdout_to_stderr(), run_at(t + 2, {kSuspend})), testing::ExitedWithCode(1), "code 15");
  latch(1, 60);
  g->core_queue[7].request_num = 50;
  EXPECT_EXIT(run_at(t + 2, {kSuspend}), testing::ExitedWithCode(1),
              "ERROR: core queue 7 is full \\(50 entries\\) for request id 60 t 20");
}

TEST_F(HitUnderMiss, ARejectedStoreReadIsSelectableTwoOrFourCyclesLater) {
  // The kind sets the delay: two cycles for kind 4, four for 6 and 1. The master sets the state: 4
  // for master 2, 5 for masters 1 and 3. The first case runs at cycle 12 and is ready at 14.
  struct Case {
    std::int64_t kind, master;
    std::int64_t state, delay;
  } cases[] = {{4, 1, 5, 2}, {6, 1, 5, 4}, {4, 2, 4, 2}, {1, 3, 5, 4}};
  Cycle t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind * 10 + c.master);
    // Shares id 5 with entry 6 and comes first in the queue, so a search by id alone would change
    // this one.
    g->L1_5_store_q[2] = request(4, 5, kLine);  // of the group, not its lead
    g->L1_5_store_q[6] = request(4, 5, kLine);
    g->L1_5_store_q[6].master = c.master;
    g->L1_5_store_q[6].state = 1;
    run_at(t += 2, {kReject}, [&] {
      words().o = 5;
      words().g = c.kind;
    });
    EXPECT_EQ(words().x, 6);
    EXPECT_EQ(g->L1_5_store_q[6].state, c.state);
    EXPECT_EQ(g->L1_5_store_q[6].ready_time, static_cast<std::int64_t>(t + c.delay));
    EXPECT_EQ(g->L1_5_store_q[2].state, 0);
  }
  // Entry 2 still carries the id, yet the search fails: a member of the group does not stand in
  // for its lead.
  g->L1_5_store_q[6].cmd = 0;
  EXPECT_EXIT(run_at(t + 2, {kReject},
                     [&] {
                       words().o = 5;
                       words().g = 6;
                     }),
              testing::ExitedWithCode(1), " store reject id 5 g 6 couldnt find stq t 20\\.000000 FATAL INTERNAL ERROR");
}

TEST_F(HitUnderMiss, TheStoreConditionalLevelFallsOneCycleLater) {
  g->stage0_stwcx[1].in_progress = 2;
  start_at(10, kStwcx, [](gpsctrlx& d) {
    d.g = 1;
    d.o = 7;
  });
  run_through(10);
  // The method was started in cycle 10, but the level is still 2 at the end of that cycle.
  EXPECT_EQ(g->stage0_stwcx[1].in_progress, 2);
  run_through(11);
  EXPECT_EQ(g->stage0_stwcx[1].in_progress, 1);
  // A level of 0 cannot fall further. The run stops at cycle 13, one after the start, so the level
  // is tested when it is due to fall and not when the call is made.
  g->stage0_stwcx[1].in_progress = 0;
  start_at(12, kStwcx, [](gpsctrlx& d) {
    d.g = 1;
    d.o = 7;
  });
  EXPECT_EXIT(run_through(13), testing::ExitedWithCode(1),
              " stwcx/lhs id 7 tr 1 ALREADY level 0 t 13\\.000000 FATAL INTERNAL ERROR");
}

TEST_F(HitUnderMiss, TheMultipleMissCheckWantsTwoFreeWaysAndNoMachineOnTheLine) {
  latch(2);
  // All eight ways are taken first and two given back, so exactly ways 1 and 5 are free.
  for (int w = 0; w < 8; ++w) way(w).selected = 1;
  way(1).selected = 0;
  way(5).selected = 0;
  EXPECT_EQ(run_at(10, {kMultMiss}), 1);
  EXPECT_EQ(words().x, kRcMachines);
  // The two free ways are still there, so the busy machine on the line is what turns the answer to
  // 0.
  machine(4, kLine);
  EXPECT_EQ(run_at(12, {kMultMiss}), 0);
  EXPECT_EQ(words().x, 4);
  // A pending way does not count as free even when it is not selected. That leaves way 1 alone,
  // the single one in the message.
  way(5).pending = 9;
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_at(14, {kMultMiss}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " mult miss fail id 30 cmd 6 unselected 1 t 14.000000 ");
}

}  // namespace
}  // namespace nest_test
