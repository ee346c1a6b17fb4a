// The release of an L2 read/claim machine, eight cycles after the arrays or
// at once: the machine is freed and the suspended requests of its class move
// to the read queue in order. Also the release by the memory-side prefetch
// filter.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

// Loads machine 9 with known nonzero words, parks requests in directory queue 4, releases the
// machine and checks three places: the machine, the read queue (queue 0) and what is left in queue
// 4. The release is reached in three ways: rc_release at once, rd_release eight cycles after its
// start, and the prefetch filter. A parked request moves only if its hashed_cg equals the
// machine's. Queues have to be reset before suspend() is called, since it appends at the current
// count.
constexpr int kMachine = 9;
constexpr std::int64_t kClass = 0x155;

class RcRelease : public NestTest {
 protected:
  // Returns the live machine, not a copy, so a reference taken before the release shows its
  // effect. Calling this again refills the same machine.
  model::Request_tag& busy_machine() {
    model::Request_tag& m = g->L2_slice[0].rc[kMachine];
    m = {};
    m.cmd = 6;
    m.addr = 0xaa80;
    m.Haddr = 3;
    m.request_id = 600;
    m.hashed_cg = kClass;
    m.replace = 5;
    // The words a release clears.
    m.sub_cmd = m.state = m.ready_time = m.count = m.modified = m.PF = m.l_flags = m.re_use = m.line_state =
        m.cast_out = m.dcbz = m.missed_L15 = m.maintenance_start = 4;
    return m;
  }
  void suspend(std::int64_t id, std::int64_t cg, std::int64_t clone) {
    model::L2_dir_queue_tag& q = g->L2_dir_queue[4];
    model::Request_tag& r = q.request[q.request_num++];
    r = {};
    r.cmd = 3;
    r.request_id = id;
    r.hashed_cg = cg;
    r.clone = clone;
  }
  // A free machine is recognised by cmd 0: its address, id, class and replace way keep their old
  // values. maintenance_start is cleared only by the release after the arrays and otherwise keeps
  // its 4.
  void expect_freed(const model::Request_tag& m, bool maintenance_cleared) {
    for (const std::int64_t word : {m.cmd, m.sub_cmd, m.state, m.ready_time, m.count, m.modified, m.PF, m.l_flags,
                                    m.re_use, m.line_state, m.cast_out, m.dcbz, m.missed_L15})
      EXPECT_EQ(word, 0);
    EXPECT_EQ(m.maintenance_start, maintenance_cleared ? 0 : 4);
    EXPECT_EQ(m.addr, 0xaa80);
    EXPECT_EQ(m.Haddr, 3);
    EXPECT_EQ(m.request_id, 600);
    EXPECT_EQ(m.hashed_cg, kClass);
    EXPECT_EQ(m.replace, 5);
  }
  static void on_machine(model::gpsctrlx& d) {
    d.n = 0;
    d.x = kMachine;
  }
};

TEST_F(RcRelease, TheSuspendedRequestsOfTheClassMoveToTheReadQueueInOrder) {
  struct Case {
    std::string name;
    bool after_arrays;
  };
  const std::vector<Case> cases = {{"at once", false}, {"after the arrays", true}};
  std::int64_t t = 100;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    t += 100;
    g->L2_dir_queue[0] = {};
    // One entry already waits in the read queue, so the moved requests must land behind it, at
    // indexes 1 and 2.
    g->L2_dir_queue[0].request_num = 1;
    g->L2_dir_queue[0].request[0].cmd = 6;
    g->L2_dir_queue[4] = {};
    // Class 0x155 + 8 = 0x15d is not the machine's. Standing first, 701 must be passed over and
    // still be at index 0 when the two behind it have left.
    suspend(701, kClass + 8, 0);
    suspend(702, kClass, 0);
    // The clone values 0 and 2 tell the releases apart: at once they are kept, after the arrays
    // both become 1.
    suspend(703, kClass, 2);
    const model::Request_tag& m = busy_machine();
    // The counter runs on from case to case, so only its growth is compared.
    const std::int64_t released = out->L2_cac_busy[2][7].count;
    if (k.after_arrays) {
      const model::gpsctrlx* d = start_at(t, m::rd_release_gpsctrlx, on_machine);
      // Eight cycles run t to t + 7; the release happens in t + 8, the ninth.
      run_cycles(8);
      EXPECT_EQ(m.cmd, 6);  // busy until the eighth cycle
      EXPECT_EQ(g->L2_dir_queue[4].request_num, 3);
      run_cycles(1);
      EXPECT_EQ(d->cc, 6);
    } else {
      EXPECT_EQ(call_at(t, m::rc_release_gpsctrlx, on_machine), 1);
      EXPECT_EQ(context().cc, 6);
    }
    expect_freed(m, k.after_arrays);
    const model::L2_dir_queue_tag& read = g->L2_dir_queue[0];
    ASSERT_EQ(read.request_num, 3);
    EXPECT_EQ(read.request[1].request_id, 702);
    EXPECT_EQ(read.request[2].request_id, 703);
    EXPECT_EQ(read.request[1].clone, k.after_arrays ? 1 : 0);
    EXPECT_EQ(read.request[2].clone, k.after_arrays ? 1 : 2);
    const model::L2_dir_queue_tag& suspended = g->L2_dir_queue[4];
    ASSERT_EQ(suspended.request_num, 1);
    EXPECT_EQ(suspended.request[0].request_id, 701);
    // Only the release after the arrays counts the requests it moved.
    EXPECT_EQ(out->L2_cac_busy[2][7].count - released, k.after_arrays ? 2 : 0);
  }
}

TEST_F(RcRelease, WithNothingSuspendedAReleaseOnlyFreesTheMachine) {
  const model::Request_tag& m = busy_machine();
  EXPECT_EQ(call_at(100, m::rc_release_gpsctrlx, on_machine), 1);
  expect_freed(m, false);
  EXPECT_EQ(g->L2_dir_queue[0].request_num, 0);
  // The reference m still names this machine, so the second check reads the refilled words.
  busy_machine();
  start_at(102, m::rd_release_gpsctrlx, on_machine);
  run_cycles(9);
  expect_freed(m, true);
}

TEST_F(RcRelease, AFullReadQueueStopsTheRunNamingItAndTheRequest) {
  busy_machine();
  suspend(702, kClass, 0);
  // The count alone makes the queue full: 70 entries leave no place for 702, and the run stops
  // rather than losing it.
  g->L2_dir_queue[0].request_num = 70;
  EXPECT_EXIT(call_at(100, m::rc_release_gpsctrlx, on_machine), testing::ExitedWithCode(1),
              " L2 directory queue L2_read_queue is full: no room for id 702 t 100.000000 ");
}

TEST_F(RcRelease, TheMemorySidePrefetchFilterReleasesTheMachineOfADroppedPrefetch) {
  const model::Request_tag& m = busy_machine();
  suspend(702, kClass, 0);
  // The filter is given the machine's id 600 and address 0xaa80 instead of its number 9. It frees
  // the machine as the release at once does, leaving maintenance_start alone, and also wakes the
  // parked 702.
  const std::int64_t kept = call_at(100, m::drop_type_A_gpsctrlx, [](model::gpsctrlx& d) {
    d.o = 600;
    d.h = 0;
    d.x = 0xaa80;
    d.i = 13;
    d.g = 21;
  });
  EXPECT_EQ(kept, 1);
  expect_freed(m, false);
  EXPECT_EQ(g->L2_dir_queue[0].request_num, 1);
  EXPECT_EQ(g->L2_dir_queue[4].request_num, 0);
  EXPECT_EQ(context().i, 13);  // the filter's words survive the release
  EXPECT_EQ(context().g, 21);
}

}  // namespace
}  // namespace nest_test
