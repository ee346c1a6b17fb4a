// The L2 directory queues and dispatch: the intake of the L1.5's requests,
// the queue deletes, the machine offer, the demand bypass, the transit
// queues and the actions on the directory read's result. The directory read
// and the methods it leads to are stand-ins.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

constexpr bool kFour = CORVANE_THREADS == 4;

const bool replaced = stand_in_for<m::L2_read_dir_gpsctrlx>() && stand_in_for<m::L2_signal_hit_miss_gpsctrlx>() &&
                      stand_in_for<m::update_L2_util_stat_gpsctrlx>() &&
                      stand_in_for<m::drop_ci_co_machine_gpsctrlx>();

class DirDispatch : public NestTest {
 protected:
  // Presents one request on the L1.5 interface. The address and the valid code are fixed, so tests
  // vary the command, the machine number and the cancel flag.
  void signal(std::int64_t cmd, std::int64_t rc, std::int64_t cancel = 0) {
    k->L1_5_L2_valid = 3;
    k->L1_5_L2_cmd = cmd;
    k->L1_5_L2_addr_low = 0x1280;
    k->L1_5_L2_addr_high = 0x7;
    k->L1_5_L2_rc_id = rc;
    k->L1_5_L2_cancel = cancel;
  }
  std::int64_t intake(std::int64_t t) { return call_at(t, m::seltra_receive_L1_5_to_L2_fetch_request_gpsctrlx); }
  std::int64_t dispatch(std::int64_t t) { return call_at(t, m::dispatch_L2_dir_gpsctrlx); }
  model::L2_dir_queue_tag& queue(int q) { return g->L2_dir_queue[q]; }
  // Adds an entry at the tail of queue q. The default ready time of 0 has passed at every cycle
  // used here, so such an entry can move at once.
  model::Request_tag& append(int q, std::int64_t id, std::int64_t addr, std::int64_t ready_time = 0) {
    model::Request_tag& r = queue(q).request[queue(q).request_num++];
    r.cmd = 6;
    r.request_id = id;
    r.addr = addr;
    r.ready_time = ready_time;
    return r;
  }
  // Passes the queue number in f and the slot in g, the two fields from which the delete methods
  // take their arguments.
  std::int64_t deletion(std::int64_t t, model::MethodId id, std::int64_t f, std::int64_t slot) {
    return call_at(t, id, [&](model::gpsctrlx& d) {
      d.f = f;
      d.g = slot;
    });
  }
};

TEST_F(DirDispatch, TheIntakeQueuesEachCommandWhereItBelongs) {
  g->car56[0].cmd = 6;
  g->car56[0].request_id = 44;
  // These fields are filled with 7 so that the sum of 0 checked below shows the intake clearing
  // them in the queued copy.
  g->car56[0].count = g->car56[0].op_count = g->car56[0].cast_out = g->car56[0].clone = 7;
  const struct {
    std::int64_t cmd;
    int q;
    std::int64_t queued_cmd;
    std::int64_t ready;  // after the arrival
  } cases[] = {{1, 3, 6, 0}, {2, 3, 6, 0}, {3, 3, 6, 0}, {6, 3, 6, 0}, {7, 3, 6, 0}, {4, 5, 3, 8}};
  // Commands 1, 2, 3, 6 and 7 go to queue 3 as command 6 and are ready on arrival. Command 4 goes
  // to queue 5 as command 3 and waits 8 cycles: it arrives at 16 and is ready at 24.
  std::int64_t t = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd);
    signal(c.cmd, 9);
    intake(++t);
    const model::L2_dir_queue_tag& q = queue(c.q);
    ASSERT_GE(q.request_num, 1);
    const model::Request_tag& r = q.request[q.request_num - 1];
    EXPECT_EQ(r.request_id, 44);
    EXPECT_EQ(r.cmd, c.queued_cmd);
    EXPECT_EQ(r.L1_5_rc_id, 9);
    EXPECT_EQ(r.ready_time, t + c.ready);
    EXPECT_EQ(r.count + r.op_count + r.cast_out + r.clone, 0);
  }
  EXPECT_EQ(queue(3).request_num, 5);
  EXPECT_EQ(queue(5).request_num, 1);
}

TEST_F(DirDispatch, ThePrefetchMachineOfAnL2PrefetchIsQueuedAndFreedAtIntake) {
  // The machine number in the signal selects pf2[3]. Its sub-command 2 turns the queued PF into 6,
  // while 0 leaves the machine's 1 in place. The copy must be taken before the machine is freed,
  // as its id and PF come from there.
  for (const std::int64_t sub_cmd : {0, 2}) {
    model::Request_tag& p = g->pf2[3];
    p = {};
    p.cmd = 5;
    p.sub_cmd = sub_cmd;
    p.PF = 1;
    p.request_id = 50 + sub_cmd;
    signal(5, 3);
    intake(20 + sub_cmd);
    const model::Request_tag& r = queue(2).request[queue(2).request_num - 1];
    EXPECT_EQ(r.request_id, 50 + sub_cmd);
    EXPECT_EQ(r.PF, sub_cmd == 2 ? 6 : 1);
    EXPECT_EQ(r.birth_t, 20 + sub_cmd);
    EXPECT_EQ(p.cmd, 0);
  }
}

TEST_F(DirDispatch, ACancelledRequestIsQueuedOnlyAsADemandIntoAnEmptyDemandQueue) {
  g->car56[0].cmd = 6;
  g->pf2[2].cmd = 5;
  signal(5, 2, 1);
  intake(10);
  signal(4, 2, 1);
  intake(11);
  EXPECT_EQ(queue(2).request_num + queue(5).request_num, 0);
  EXPECT_EQ(g->pf2[2].cmd, 5);  // not freed
  signal(6, 2, 1);
  intake(12);
  ASSERT_EQ(queue(3).request_num, 1);
  // A cancelled demand is marked by adding 100 to the machine number, here 2 + 100.
  EXPECT_EQ(queue(3).request[0].L1_5_rc_id, 102);
  // Queue 3 now holds an entry, so another cancelled demand is not added.
  intake(13);
  EXPECT_EQ(queue(3).request_num, 1);
}

TEST_F(DirDispatch, AnUnknownCommandAtIntakeStopsTheRunWithBothMessages) {
  // Command 8 is outside the codes the intake knows. The second message repeats the signalled
  // fields, with the addresses in hexadecimal.
  signal(8, 4);
  EXPECT_EXIT(intake(10), testing::ExitedWithCode(1),
              " \\?\\? L1_5_L2_cmd 8 t 10.000000 \n v 3 cmd 8 add1     1280 add2        7 rc 4 cac 0 ");
}

TEST_F(DirDispatch, ADeleteClosesTheGapAndAnEmptyQueueOrASlotBeyondItStopsTheRun) {
  for (std::int64_t id : {1, 2, 3}) append(4, id, 0);
  deletion(10, m::delete_g_from_L2dir_queue_f_gpsctrlx, 4, 0);
  EXPECT_EQ(queue(4).request_num, 2);
  EXPECT_EQ(queue(4).request[0].request_id, 2);
  EXPECT_EQ(queue(4).request[1].request_id, 3);
  EXPECT_EQ(queue(4).request[2].cmd, 0);
  // g ends at the new count, 2, which is also the slot that was vacated and cleared.
  EXPECT_EQ(context().g, 2);
  EXPECT_EXIT(deletion(11, m::delete_g_from_L2dir_queue_f_gpsctrlx, 4, 2), testing::ExitedWithCode(1),
              " q 2 f 4 h 2 queue delete t 11.000000 ");
  EXPECT_EXIT(deletion(11, m::delete_g_from_L2dir_queue_f_gpsctrlx, 5, 0), testing::ExitedWithCode(1),
              " q 0 f 5 queue empty t 11.000000 ");
  EXPECT_EXIT(deletion(11, m::delete_g_from_L2cac_queue_f_gpsctrlx, 3, 0), testing::ExitedWithCode(1),
              "c q 0 f 3 queue empty t 11.000000 ");
}

// Machine 0 is busy, and the offer of machine 1 for cycle 100 has not yet passed at 100, so
// machine 2 gets the offer for 102. At 102 machine 1's time lies in the past and it is offered for
// 104.
TEST_F(DirDispatch, TheOfferGivesTheFirstFreeMachineWhoseOfferHasPassedForCycleTPlus2) {
  auto& machines = g->L2_ci_co_mach[0];
  machines[0].cmd = 1;
  machines[1].ready_time = 100;
  g->L2_ci_co_mach_used[0].co = kFour ? 9 : 7;
  g->L2_ci_co_mach_used[0].pf = 1;
  dispatch(100);
  EXPECT_EQ(machines[1].ready_time, 100);
  EXPECT_EQ(machines[2].ready_time, 102);
  EXPECT_EQ(machines[2].cast_out, 0);  // more than 6 castout machines busy (8 with four threads)
  // The statistic is indexed by the busy castout and fill machines together: 7 + 1 = 8, or 9 + 1 =
  // 10 with four threads.
  EXPECT_EQ(out->L2_CICO_MACH[kFour ? 10 : 8].count, 1);
  g->L2_ci_co_mach_used[0].pf = 9;
  dispatch(102);
  EXPECT_EQ(machines[1].ready_time, 104);
  EXPECT_EQ(machines[1].cast_out, 1);  // and more than 6 fill machines: a castout machine
}

TEST_F(DirDispatch, TwoOffersInThreeAreCastoutMachines) {
  int castout = 0;
  for (std::int64_t t = 0; t < 1200; t += 2) {
    // Without this reset the offer would leave machine 0, the one counted below: the dispatch at 2
    // sets its time to 4, which has not passed at the next dispatch at 4.
    for (auto& interleave : g->L2_ci_co_mach)
      for (auto& machine : interleave) machine.ready_time = 0;
    dispatch(t + 2);
    for (auto& interleave : g->L2_ci_co_mach) castout += interleave[0].cast_out == 1;
  }
  // The 600 dispatches make 1200 offers, or 600 with four threads. Two thirds of 1200 is 800, and
  // the limits accept counts between 696 and 888.
  const int offers = 600 * (kFour ? 1 : 2);
  EXPECT_GT(castout, offers * 58 / 100);
  EXPECT_LT(castout, offers * 74 / 100);
}

TEST_F(DirDispatch, TheDemandBypassTakesTheHeadIntoItsReadSlotWhateverItsReadyTime) {
  append(3, 30, 0x180, 999);
  append(3, 31, 0x180, 0);
  // 0x380 and 0x180 both select read slot 3 through address bits 7 and 8. The bypassing demand
  // wins the slot, and this request has to stay in stage 2.
  g->L2_dir_stage2[1].cmd = 6;  // read odd, of read slot 3 too
  g->L2_dir_stage2[1].addr = 0x380;
  g->L2_dir_stage2[1].request_id = 29;
  // Result 4 asks for no further action, so what is seen afterwards comes from the bypass alone.
  stand_in(m::L2_read_dir_gpsctrlx).answer = 4;
  dispatch(40);
  const StandIn& read = stand_in(m::L2_read_dir_gpsctrlx);
  ASSERT_EQ(read.calls(), 1);
  EXPECT_EQ(read.seen[0].i, 3);
  EXPECT_EQ(read.seen[0].o, 30);
  EXPECT_EQ(g->L2_dir_read[3].location, 3);
  EXPECT_EQ(g->L2_dir_read[3].cmd, 0);  // emptied at the end of the dispatch
  EXPECT_EQ(g->L2_dir_stage2[1].request_id, 29);
  EXPECT_EQ(g->L2_dir_stage2[1].cmd, 6);
  EXPECT_EQ(queue(3).request_num, 1);
  EXPECT_EQ(stand_in(m::update_L2_util_stat_gpsctrlx).seen[0].c, 4);
}

// Address bit 7 decides where queue 8 sends its head: 61 goes to queue 7 and 62 to queue 6. One
// head moves per dispatch, so 62 leaves at 22 although it was ready at 20. A moved request stays
// in its new queue until the next dispatch, since the arbitration does not pick it up in the same
// one.
TEST_F(DirDispatch, TheTransitQueuesMoveTheirHeadsAtTheirReadyTimes) {
  append(5, 60, 0x000, 20);
  append(8, 61, 0x080, 20);
  append(8, 62, 0x000, 20);
  dispatch(18);
  EXPECT_EQ(queue(5).request_num, 1);
  dispatch(20);
  EXPECT_EQ(queue(5).request_num, 0);
  ASSERT_EQ(queue(0).request_num, 1);
  EXPECT_EQ(queue(0).request[0].request_id, 60);
  ASSERT_EQ(queue(7).request_num, 1);
  EXPECT_EQ(queue(7).request[0].request_id, 61);
  dispatch(22);
  EXPECT_EQ(queue(6).request_num, 1);
  EXPECT_EQ(queue(7).request_num, kFour ? 1 : 0);  // the single-slot arbitration serves no writes
}

TEST_F(DirDispatch, TheDispatchActsOnEachResultOfTheDirectoryRead) {
  struct Case {
    std::string name;
    std::int64_t result, location, cmd;
    // A class conflict sends a request back by its location: a bypassed demand (3) to queue 0, a
    // castin query (1) to queue 1, a prefetch (2) to queue 2. A held line sends it to queue 4.
    int queue;  // -1: none
    // Counters 18 and 19 count a demand's first try, the bypass at location 3; the retried demand
    // at location 0 is not counted again.
    int counter;  // of L2_cac_busy[1], -1: none
    std::int64_t signalled;  // the line state signalled, -1: no signal
    bool castout_machine_freed;
  };
  const std::vector<Case> cases = {
      {"a handed-on demand miss", 0, 0, 6, -1, -1, 5, false},
      {"a castin query answered from the directory", 1, 1, 4, -1, -1, -1, true},
      {"a hit of a bypassed demand", 1, 3, 2, -1, -1, 5, false},
      {"a bypassed demand in a class conflict", 2, 3, 6, 0, 18, 11, false},
      {"a castin query in a class conflict", 2, 1, 4, 1, -1, -1, false},
      {"a prefetch in a class conflict", 2, 2, 5, 2, -1, -1, false},
      {"a bypassed demand on a held line", 3, 3, 7, 4, 19, 11, false},
      {"a retried demand on a held line", 3, 0, 1, 4, -1, 11, false},
      {"a directory write", 4, 6, 9, -1, -1, -1, false},
      {"a cancelled demand", 5, 3, 6, -1, -1, -1, false},
  };
  std::int64_t t = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_stand_ins();
    // The request put back by the last case is dropped here, before this case's arbitration could
    // move it into stage 1.
    for (int q = 0; q < 10; ++q) queue(q).request_num = 0;
    model::Request_tag& slot = g->L2_dir_read[2];
    slot = {};
    slot.cmd = c.cmd;
    slot.location = c.location;
    slot.addr = 0x100;
    slot.request_id = 70;
    slot.L1_5_rc_id = 6;
    // The slot's own state 5 is signalled for results 0 and 1, while a demand that must be retried
    // signals 11 instead.
    slot.line_state = 5;
    // The statistics add up over the cases, so each case compares the difference.
    const std::int64_t before18 = out->L2_cac_busy[1][18].count, before19 = out->L2_cac_busy[1][19].count;
    stand_in(m::L2_read_dir_gpsctrlx).answer = c.result;
    dispatch(t += 2);
    for (int q = 0; q < 10; ++q)
      EXPECT_EQ(queue(q).request_num, q == c.queue ? 1 : 0) << "queue " << q;
    if (c.queue >= 0) EXPECT_EQ(queue(c.queue).request[0].request_id, 70);
    EXPECT_EQ(out->L2_cac_busy[1][18].count - before18, c.counter == 18 ? 1 : 0);
    EXPECT_EQ(out->L2_cac_busy[1][19].count - before19, c.counter == 19 ? 1 : 0);
    const StandIn& hit_miss = stand_in(m::L2_signal_hit_miss_gpsctrlx);
    ASSERT_EQ(hit_miss.calls(), c.signalled >= 0 ? 1 : 0);
    if (c.signalled >= 0) {
      EXPECT_EQ(hit_miss.seen[0].c, c.result);
      EXPECT_EQ(hit_miss.seen[0].s, c.signalled);
      EXPECT_EQ(hit_miss.seen[0].x, 6);
      EXPECT_EQ(hit_miss.seen[0].o, 70);
    }
    const StandIn& freed = stand_in(m::drop_ci_co_machine_gpsctrlx);
    ASSERT_EQ(freed.calls(), c.castout_machine_freed ? 1 : 0);
    if (c.castout_machine_freed) {
      EXPECT_EQ(freed.seen[0].cc, 1);
      EXPECT_EQ(freed.seen[0].a, 0x100);
      EXPECT_EQ(freed.seen[0].o, 70);
    }
    const StandIn& util = stand_in(m::update_L2_util_stat_gpsctrlx);
    // One read slot is occupied, so the statistics method runs once, with that slot's number and
    // result, whatever the result was.
    ASSERT_EQ(util.calls(), 1);
    EXPECT_EQ(util.seen[0].i, 2);
    EXPECT_EQ(util.seen[0].c, c.result);
    EXPECT_EQ(slot.cmd, 0);
  }
}

TEST_F(DirDispatch, AResultOutsideTheCodesIsRuntimeError15AndAFullQueueStopsTheRun) {
  g->L2_dir_read[0].cmd = 6;
  stand_in(m::L2_read_dir_gpsctrlx).answer = 6;
  EXPECT_EXIT((stdout_to_stderr(), dispatch(10)), testing::ExitedWithCode(1), "code 15");
  // The stop happened in a child process, so the slot is still occupied here and has to be emptied
  // by hand.
  g->L2_dir_read[0].cmd = 0;
  append(5, 90, 0x000, 0);
  // The count alone makes queue 0 full. When the head of queue 5 is due to move there, it finds no
  // room.
  queue(0).request_num = 70;
  g->L2_dir_stage1[0].cmd = 6;  // stage 1 is held, so it takes nothing from queue 0
  g->L2_dir_stage1[0].addr = 0x080;
  // std::ref makes the loop write to the two stage 2 slots themselves; a plain braced list would
  // hold copies.
  for (model::Request_tag& held : {std::ref(g->L2_dir_stage2[0]), std::ref(g->L2_dir_stage2[1])}) {
    held.cmd = 6;
    held.location = 0;
    held.addr = 0x080;
  }
  // Address 0x080 selects read slot 1. With that slot taken, the stage 2 requests cannot move on,
  // stage 1 stays blocked behind them, and queue 0 is not drained before the transfer.
  g->L2_dir_read[1].cmd = 6;
  stand_in(m::L2_read_dir_gpsctrlx).answer = 4;
  EXPECT_EXIT(dispatch(12), testing::ExitedWithCode(1),
              " L2 directory queue L2_read_queue is full: no room for id 90 t 12.000000 ");
}

TEST_F(DirDispatch, TheFourThreadDispatchUsesTheSingleSlotArbitration) {
  g->L2_dir_stage1[1].cmd = 6;
  g->L2_dir_stage1[1].addr = 0x080;
  g->L2_dir_stage1[1].request_id = 33;
  dispatch(8);
  // The location is 1 in both configurations, as it records the stage 1 slot the request came from
  // and not the slot it enters.
  const int target = kFour ? 0 : 1;  // the single slot with four threads, read odd otherwise
  EXPECT_EQ(g->L2_dir_stage2[target].request_id, 33);
  EXPECT_EQ(g->L2_dir_stage2[target].location, 1);
}

TEST_F(DirDispatch, TheQueueDumpListsTheQueuesInItsOrderThenTheStages) {
  append(0, 5, 0x1280, 12);
  append(4, 6, 0x80, 0);
  g->L2_dir_stage2[1].cmd = 6;
  g->L2_dir_stage2[1].request_id = 7;
  g->L2_dir_stage2[1].location = 2;
  g->L2_dir_stage2[1].addr = 0x80;
  testing::internal::CaptureStderr();
  call_at(30, m::look_at_L2_dir_queues_gpsctrlx);
  const std::string dump = testing::internal::GetCapturedStderr();
  // Queue 4 appears in the dump as the suspend queue and is listed ahead of queue 0, the read
  // queue, so the order is not that of the indexes.
  const std::size_t suspend = dump.find(" L2_suspend_queue  has 1 entries \n     num  0  id 6  cmd  6 ready_t 0 addr       80  \n");
  const std::size_t read = dump.find(" L2_read_queue  has 1 entries \n     num  0  id 5  cmd  6 ready_t 12 addr     1280  \n");
  EXPECT_EQ(dump.find("\n L2 directory queues at t 30.000000 \n\n"), 0u);
  EXPECT_NE(suspend, std::string::npos);
  EXPECT_NE(read, std::string::npos);
  EXPECT_LT(suspend, read);
  // Empty stages and read slots are listed too, with command 0.
  EXPECT_NE(dump.find(" stage 2 entries  \n write odd  cmd 0 id 0 loc  0 addr        0 \n"), std::string::npos);
  EXPECT_NE(dump.find(" read odd   cmd 6 id 7 loc  2 addr       80 \n"), std::string::npos);
  EXPECT_NE(dump.find(" read directory entries  \n num 0  cmd 0 id 0 loc  0 addr        0 \n"), std::string::npos);
}

}  // namespace
}  // namespace nest_test
