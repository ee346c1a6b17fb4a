// The L2 directory read: its results through the directory dispatch, the
// collisions with busy machines, the demand hits and the L2 prefetch hits.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/common/operation.hpp"
#include "tests/model/nest/l2/dir_read_fixture.hpp"

namespace nest_test {
namespace {

// Each test plants a request in a read slot, adds a directory line or busy machines where needed,
// runs the read, and checks its result code, the machine taken, the array queues and the recorded
// calls. Result 0 is a miss, 1 a hit, 2 a class conflict, 3 a collision on the line, 4 a finished
// array operation or a prefetch for a line in work, and 5 a cancelled request. Stops are expected
// inside EXPECT_EXIT, which runs its statement in a child process, so nothing that statement
// changes reaches the steps after it.
constexpr std::int64_t kClassMate = mate(1);

TEST_F(DirRead, EachResultReachesTheDispatch) {
  // The class conflict case below rests on this: kClassMate is another line that falls in kLine's
  // class. With four threads it is 0x3c5680, otherwise 0x245280.
  ASSERT_EQ(cg_of(kClassMate, 2), cg_of(kLine, 2));
  struct Case {
    std::string name;
    std::int64_t result;
    std::function<void()> set_up;
    model::MethodId started{0};  // the stand-in the read starts, 0: none
  };
  const std::vector<Case> cases = {
      {"a demand miss", 0, [&] { request(0, 6, kLine).ciu_queue = 1; }},
      {"a demand hit", 1, [&] {
         // The held address differs from the requested one by 0x20, an offset inside the same
         // 128-byte line, so the directory compare has to ignore it.
         request(0, 7, kLine);
         hold(kLine + 0x20, 3);
       }},
      {"a demand under a demand of its class", 2, [&] {
         request(0, 6, kLine);
         busy(9, 2, kClassMate);
       }},
      {"a demand on a castin machine's line", 3, [&] {
         request(0, 1, kLine);
         busy(9, 4, kLine);
       }},
      {"a demand on a prefetch machine's line", 3, [&] {
         request(0, 6, kLine);
         busy(9, 5, kLine);
       }},
      {"a prefetch for a line in work", 4, [&] {
         request(0, 5, kLine);
         busy(9, 6, kLine);
       },
       m::drop_pf2_machine_gpsctrlx},
      {"a cancelled request on a held line", 5, [&] {
         // The line is held, so without the 100 in L1_5_rc_id this request would be a hit. Result
         // 5 shows that the cancel mark wins over the directory.
         request(0, 6, kLine).L1_5_rc_id = 100;
         hold(kLine, 0);
       }},
  };
  std::int64_t t = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    // The set-up has to follow restart(), which begins the case afresh; a request planted earlier
    // would not belong to the state under test.
    c.set_up();
    call_at(t, m::dispatch_L2_dir_gpsctrlx);
    const StandIn& util = stand_in(m::update_L2_util_stat_gpsctrlx);
    ASSERT_EQ(util.calls(), 1);
    EXPECT_EQ(util.seen[0].c, c.result);
    if (c.started.index != 0) EXPECT_EQ(stand_in(c.started).calls(), 1);
    // Only a miss (0) and a hit (1) occupy a machine; results 2 to 5 must leave all of them as
    // they were.
    const std::int64_t machines_taken = c.result <= 1 ? 1 : 0;
    int busy_machines = 0;
    // Machine 9 is left out because the collision cases plant their busy machine there; anything
    // else in use was taken by the read.
    for (int x = 0; x < kMachines; ++x) busy_machines += machine(x).cmd != 0 && x != 9;
    EXPECT_EQ(busy_machines, machines_taken);
  }
}

// Machines 3 and 12 both carry id 70, but only 12 also has the completing command 9. Releasing 12
// shows that the search compares the id and the command, not the id alone. Four-thread builds stop
// on this request instead.
TEST_F(DirRead, ACacheArrayCompletionReleasesItsMachine) {
  request(2, 9, kLine).location = 6;
  busy(3, 6, kLine, 70);
  busy(12, 9, kLine, 70);
  if (kFour) {
    EXPECT_EXIT(read(10, 2), testing::ExitedWithCode(1), " bren write q\\? id 70 cmd 9 loc 6 addr   345680 t 10.000000 ");
    return;
  }
  EXPECT_EQ(read(10, 2), 4);
  const StandIn& release = stand_in(m::rd_release_gpsctrlx);
  ASSERT_EQ(release.calls(), 1);
  EXPECT_EQ(release.seen[0].x, 12);
  EXPECT_EQ(release.seen[0].h, 6);
  EXPECT_EQ(g->L2_cac_test[0].request_id, 70);
  // With machine 12 free, machine 3 still has id 70 but the wrong command, so the search must fail
  // and not settle for the id.
  machine(12).cmd = 0;
  EXPECT_EXIT(read(11, 2), testing::ExitedWithCode(1), " cac couldnt find rc id 70 t 11.000000  rc list");
}

TEST_F(DirRead, CollisionsOnTheLineByCommand) {
  busy(9, 4, kLine);
  request(0, 4, kLine);
  testing::internal::CaptureStderr();
  EXPECT_EQ(read(10), 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "fa ci query id 70 hits ci 40 t 10.000000 ");
  request(0, 8, kLine);
  // The stop code is printed on standard output, while EXPECT_EXIT matches only the child's
  // standard error, hence the redirection before the read.
  EXPECT_EXIT((stdout_to_stderr(), read(11)), testing::ExitedWithCode(1), "code 15");

  request(0, 5, kLine).sub_cmd = 4;
  EXPECT_EQ(read(12), 4);
  EXPECT_EQ(stand_in(m::drop_pf2_machine_gpsctrlx).seen.at(0).f, 0);

  machine(9).cmd = 5;
  request(0, 4, kLine);
  // The read and the later cycles share one statement because the read itself returns; the process
  // ends only as time moves on, and both have to happen in the same child.
  EXPECT_EXIT((read(13), reach(15)), testing::ExitedWithCode(1),
              " fa ci query id 70 hits L2p 40 t 13.000000 fa id 70 rc 9 cmd 4 hits id 40 cmd 5 t 13.000000 ");
  // Two demand requests on one line: the machine lists, and the stop a cycle later.
  machine(9).cmd = 6;
  request(0, 1, kLine + 0x40);
  EXPECT_EXIT((read(14), reach(16)), testing::ExitedWithCode(1),
              "fa id 70 rc 9 cmd 1 hits id 40 cmd 6 t 14.000000  rc list.* L1.5 rc used.*zel based time 15.0");
  // The reloading prefetch has its machine on the line already.
  machine(9).cmd = 5;
  // 70 is the id that request() gives by default, so the machine on the line now belongs to the
  // request itself. The read then returns 0, a miss, where a foreign machine would have given 4.
  machine(9).request_id = 70;
  request(0, 5, kLine).cast_out = 2;
  EXPECT_EQ(read(15), 0);
}

// The machine works on another line of the class, so what counts is the pair of commands and
// states. For example, request 4 is blocked by a machine with command 5 in state 0 but not in
// state 4, and request 5 is blocked by a castin machine only when its own state is 6.
TEST_F(DirRead, ClassConflictsByTheRequestsAndTheMachinesCommands) {
  const struct {
    std::int64_t cmd, state;          // of the request
    std::int64_t machine, mstate;     // of the machine in the class
    bool blocked;
  } cases[] = {
      {4, 0, 4, 0, true},  {4, 0, 5, 0, true},  {4, 0, 5, 4, false}, {4, 0, 6, 0, false},
      {5, 6, 4, 0, true},  {5, 6, 6, 0, false}, {5, 0, 4, 0, false}, {6, 0, 1, 0, true},
      {6, 0, 4, 0, false}, {6, 0, 5, 0, false}, {3, 0, 7, 0, true},
  };
  std::int64_t t = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "request " << c.cmd << " machine " << c.machine << " state " << c.mstate);
    restart();
    hold(kLine, 1);
    busy(20, c.machine, kClassMate).state = c.mstate;
    request(0, c.cmd, kLine).state = c.state;
    g->L2_dir_read[0].line_state = 4;  // a castout query's line state
    const std::int64_t result = read(++t);
    // Only result 2 means a class conflict. The cases that are not blocked may end in any other
    // result, so the table does not pin it.
    EXPECT_EQ(result == 2, c.blocked);
    if (c.blocked) EXPECT_EQ(context().r, cg_of(kLine, 2));
  }
}

TEST_F(DirRead, ADemandHitTakesAMachineQueuesForTheArraysAndRanksTheLine) {
  const struct {
    std::string name;
    std::int64_t cmd, ciu_queue, location, line_state;
    int queue;
    std::int64_t report;  // -1: none
  } cases[] = {
      {"a bypassed load", 6, 1, 3, 5, 3, 2},
      {"a load of a prefetched line", 6, 1, 0, 11, 5, 8},
      {"a store from the core-interface queue", 3, 1, 0, 5, 5, 2},
      {"a store", 3, 0, 3, 5, 3, -1},
      {"an instruction fetch", 1, 0, 0, 5, 5, -1},
  };
  std::int64_t t = 50;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    // Machine 0 is occupied beforehand, so the hit has to take machine 1, which is the one
    // examined below.
    busy(0, 2, 0x7000080);
    // Ways 0 to 6 hold other lines of the class, each ranked by its way number. Way 7 is then
    // given the line that the request hits.
    for (int w = 0; w < 8; ++w) {
      hold(mate(w + 1), w).lru = w;
    }
    model::L2_dir_tag& line = hold(kLine, 7, c.line_state);
    line.modified = 1;
    line.class_2 = 2;
    line.install_id = 33;
    const std::int64_t cg = cg_of(kLine, 2);
    // Way 2 becomes a replacement-class line and way 4 a free way, the two kinds that the ageing
    // of the other ranks must skip.
    g->L2_dir[cg][2].class_2 = 1;
    g->L2_dir[cg][4].valid = 0;
    model::Request_tag& r = request(1, c.cmd, kLine + 0x40);
    r.ciu_queue = c.ciu_queue;
    r.location = c.location;
    // The request has been ready for 9 cycles when it is read; the bypassed load must add exactly
    // these 9 to the L2_cac_busy count checked below.
    r.ready_time = ++t - 9;
    // The counter is sampled first because the test checks an increase of one. Loads share column
    // 1 with stores from the core-interface queue, other stores use column 0 and instruction
    // fetches column 3.
    const std::int64_t hits = out->OC_to_nest[1][c.cmd == 3 ? (c.ciu_queue ? 1 : 0) : c.cmd == 6 ? 1 : 3][3].count;
    EXPECT_EQ(read(t, 1), 1);
    const model::Request_tag& mach = machine(1);
    EXPECT_EQ(mach.state, 0);
    EXPECT_EQ(mach.get_rc, 1);
    EXPECT_EQ(mach.ready_time, t);
    EXPECT_EQ(mach.modified, 1);
    EXPECT_EQ(mach.replace, 7);
    EXPECT_EQ(mach.request_id, 70);
    EXPECT_EQ(r.line_state, c.line_state);
    const model::L2_cac_queue_tag& q = g->L2_cac_queue[c.queue];
    ASSERT_EQ(q.request_num, 1);
    // Queue 3, used when the request's location is 3, is ready after 2 cycles, and queue 5 after
    // 4.
    EXPECT_EQ(q.request[0].ready_time, t + (c.queue == 3 ? 2 : 4));
    // The bank comes from the address bits above the 128-byte offset: 0x345680 >> 7 is 0x68ad,
    // which gives bank 5 of 8, or bank 1 of 4 with four threads.
    EXPECT_EQ(q.request[0].cac_bank, (kLine >> 7) & (kFour ? 3 : 7));
    EXPECT_EQ(g->L2_cac_queue[c.queue == 3 ? 5 : 3].request_num, 0);
    EXPECT_EQ(out->L2_cac_busy[1][17].count, c.queue == 3 ? 9 : 0);
    EXPECT_EQ(line.lru, 0);
    EXPECT_EQ(line.tstamp, t);
    EXPECT_EQ(line.class_2, 0);
    EXPECT_EQ(line.install_id, 999999999);
    for (int w : {0, 1, 3, 5, 6}) EXPECT_EQ(g->L2_dir[cg][w].lru, w + 1) << w;
    EXPECT_EQ(g->L2_dir[cg][2].lru, 2);  // a replacement-class line keeps its rank
    EXPECT_EQ(g->L2_dir[cg][4].lru, 4);  // as does a free way
    EXPECT_EQ(out->OC_to_nest[1][c.cmd == 3 ? (c.ciu_queue ? 1 : 0) : c.cmd == 6 ? 1 : 3][3].count, hits + 1);
    ASSERT_EQ(report().calls(), c.report >= 0 ? 1 : 0);
    if (c.report >= 0) {
      EXPECT_EQ(report().seen[0].h, c.report);
      // The 6 and the 9 are the L1_5_rc_id and lmqid that request() sets, so the report names the
      // requester's own entries.
      EXPECT_EQ(report().seen[0].k, 6);
      EXPECT_EQ(report().seen[0].s, 9);
    }
  }
}

TEST_F(DirRead, ADcbzHitInvalidatesTheLineAndAnInfiniteL2InstallsIt) {
  model::L2_dir_tag& line = hold(kLine, 4);
  line.tstamp = line.modified = line.class_2 = 1;
  request(0, 3, kLine).dcbz = 1;
  EXPECT_EQ(read(10), 1);
  EXPECT_EQ(line.valid + line.tstamp + line.modified + line.class_2, 0);
  EXPECT_EQ(line.line_state, 10);
  // Four threads: no directory-write queue, so the machine is released
  // after the arrays (a queued write would hold it for good).
  EXPECT_EQ(stand_in(m::put_on_dir_write_q_gpsctrlx).calls(), kFour ? 0 : 1);
  const StandIn& release = stand_in(m::rd_release_gpsctrlx);
  ASSERT_EQ(release.calls(), kFour ? 1 : 0);
  if (kFour) EXPECT_EQ(release.seen[0].x, 0);
  EXPECT_EQ(g->L2_cac_test[0].request_id, 70);
  // The operation stands in L2_cac_test at once, so neither array queue may hold it as well.
  EXPECT_EQ(g->L2_cac_queue[3].request_num + g->L2_cac_queue[5].request_num, 0);
  EXPECT_EQ(machine(0).cmd, 3);

  restart();
  out->inf_L2 = 1;
  // No directory line was planted for this address, so the hit comes from inf_L2 alone, and the
  // line is installed in way 0.
  request(0, 6, 0x99980).ciu_queue = 1;
  EXPECT_EQ(read(10), 1);
  const model::L2_dir_tag& e = g->L2_dir[cg_of(0x99980, 2)][0];
  EXPECT_EQ(e.valid, 1);
  EXPECT_EQ(e.line_state, 1);
  EXPECT_EQ(e.addrx, 0x99980);
  EXPECT_EQ(e.Haddrx, 2);
  EXPECT_EQ(report().seen.at(0).h, 2);
}

TEST_F(DirRead, AllMachinesBusyOrNoReloadBeatStopTheHit) {
  hold(kLine, 0);
  request(0, 6, kLine).ciu_queue = 1;
  g->reload_bus_req[3].use = 0;
  EXPECT_EXIT((stdout_to_stderr(), read(10)), testing::ExitedWithCode(1), "code 15");
  // The reload beat is still missing here, yet the stop reports the lack of machines, so a hit
  // looks for a machine before it needs the beat.
  for (int x = 0; x < kMachines; ++x) machine(x).cmd = 2;
  EXPECT_EXIT(read(10), testing::ExitedWithCode(1), "rc list.* out of rcs hit t 10.000000 ");
}

// A hit counts in column 2 whatever the distance, L3_far 1 adds to column 4 and L3_far 3 to column
// 5. With sub_cmd 4 and L3_far 1, column 4 gets 2 and the OC_to_nest count stays at 0.
TEST_F(DirRead, AnL2PrefetchHitDropsItsMachineAndCountsItsClass) {
  const std::int64_t all = model::all_threads_row();
  const struct {
    std::int64_t far, sub_cmd;
    std::int64_t first, second, third, nest;
  } cases[] = {{0, 0, 1, 0, 0, 1}, {1, 0, 1, 1, 0, 1}, {3, 0, 1, 0, 1, 1}, {1, 4, 1, 2, 0, 0}};
  std::int64_t t = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "far " << c.far << " sub_cmd " << c.sub_cmd);
    restart();
    hold(kLine, 2);
    model::Request_tag& r = request(0, 5, kLine);
    r.L3_far = c.far;
    r.sub_cmd = c.sub_cmd;
    r.thread_id = 0;
    EXPECT_EQ(read(++t), 1);
    EXPECT_EQ(stand_in(m::drop_pf2_machine_gpsctrlx).calls(), 1);
    for (std::int64_t row : {std::int64_t{0}, all}) {
      EXPECT_EQ(out->DC_GPS[row][2][1].count, c.first);
      EXPECT_EQ(out->DC_GPS[row][4][1].count, c.second);
      EXPECT_EQ(out->DC_GPS[row][5][1].count, c.third);
    }
    EXPECT_EQ(out->OC_to_nest[0][2][3].count, c.nest);
    // Unlike a demand hit, a prefetch hit takes no machine for the arrays.
    EXPECT_EQ(machine(0).cmd, 0);
  }
  request(0, 5, kLine).L3_far = 2;
  // The increment of t happens only in the child, so the next stop runs at the same cycle; neither
  // expected message includes the time.
  EXPECT_EXIT(read(++t), testing::ExitedWithCode(1), "1 L3_far 2 t ");
  g->L2_dir[cg_of(kLine, 2)][2].install_id = 61;
  // request() clears the slot, so the unusable L3_far 2 is gone and the stop comes from cast_out 2
  // meeting a held line.
  request(0, 5, kLine).cast_out = 2;
  EXPECT_EXIT(read(++t), testing::ExitedWithCode(1),
              " L2 prefetch id 70 hits on directory before reload, install id \\? 61 t ");
}

}  // namespace
}  // namespace nest_test
