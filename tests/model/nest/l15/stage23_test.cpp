// Stages 2 and 3 of the L1.5: the scan orders, the filter's refusals, the
// rejected-store list, the check against the array slots two cycles ahead,
// the store-conditional pre-emption and the way a held entry goes back.
#include <set>

#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

using model::l15::kNever;

// Each test writes entries straight into the stage arrays, runs one stage at a chosen cycle and
// reads back where the entries and timers ended up. Stage 2 moves entries from stage1_L1_5 to
// stage2_L1_5, where castouts, store reads and store-read finishes use slot 0 and reloads slot 1.
// Stage 3 passes them on if the array slots in L1_5_cache_t are free two cycles ahead, or sends
// them back to where they are offered again. Timers and array slots are indexed by interleave
// first, then by 0 for reading and 1 for writing. Loops raise the cycle from case to case and
// clear by hand what the last case left behind.
constexpr auto kStage2 = m::L1_5_select_stage2_gpsctrlx;
constexpr auto kStage3 = m::L1_5_select_stage3_gpsctrlx;
constexpr auto kBlock = m::check_block_ciu_gpsctrlx;
constexpr auto kRejectCastout = m::reject_co_read_gpsctrlx;
constexpr auto kStwcxLevel = m::decrement_stwcx_level_gpsctrlx;

const bool replaced = stand_ins_for<kBlock, kRejectCastout, kStwcxLevel>();

constexpr std::int64_t kEven = 0x0000, kOdd = 0x0080;  // lines of interleave 0 and 1

class Stages23 : public DriverStepTest {
 protected:
  Request_tag& in_stage1(int slot, std::int64_t cmd, std::int64_t id, std::int64_t addr) {
    Request_tag& e = g->stage1_L1_5[slot];
    e = request(cmd, id, addr);
    return e;
  }
  Request_tag& in_stage2(int slot, std::int64_t cmd, std::int64_t id, std::int64_t addr) {
    Request_tag& e = g->stage2_L1_5[slot];
    e = request(cmd, id, addr);
    // The count is set apart from the others so that a test can follow it: the held-entry test
    // expects this 3 again in ciu_block_op_count, while a pre-empting store-conditional shows 1.
    e.op_count = 3;
    return e;
  }
  // Clears the commands and the stage-2 timers, so that one loop pass cannot hold up the next. The
  // other fields of an entry keep their old values, which is enough because in_stage1 overwrites
  // the whole entry.
  void empty_stage1() {
    for (Request_tag& e : g->stage1_L1_5) e.cmd = 0;
    for (auto& interleave : g->stage2_t)
      for (auto& timer : interleave) timer.ready_time = 0;
  }
};

TEST_F(Stages23, BothInterleavesBusyMoveNothingButTheStageTwoSlotsEmpty) {
  in_stage1(1, 8, 1, kEven);
  in_stage2(0, 8, 2, kOdd);
  // One timer per interleave is enough to make both busy: the write timer of interleave 0 and the
  // read timer of interleave 1 run to 11, one cycle past the run at 10.
  g->stage2_t[0][1].ready_time = 11;
  g->stage2_t[1][0].ready_time = 11;
  run_at(10, {kStage2});
  EXPECT_EQ(g->stage2_L1_5[0].cmd, 0);
  EXPECT_EQ(g->stage1_L1_5[1].cmd, 8);
}

TEST_F(Stages23, AReadAndAWriteOfDifferentInterleavesMoveTogetherTwoReadsNever) {
  std::set<std::int64_t> orders;
  // The scan order is drawn anew in each run, so the loop makes 195 runs to meet all six orders.
  // What must move is worked out from the order drawn, not fixed beforehand.
  for (Cycle t = 10; t < 400; t += 2) {
    empty_stage1();
    in_stage1(0, 9, 1, kEven);
    in_stage1(1, 8, 2, kOdd);
    // The castout in slot 1 and the finish in slot 3 compete for stage-2 slot 0, while the reload
    // has slot 1 and the other interleave to itself. It therefore moves whichever of the two wins.
    in_stage1(3, 14, 3, kOdd);
    run_at(t, {kStage2});
    orders.insert(g->stage1_start);
    ASSERT_GE(g->stage1_start, 0);
    ASSERT_LT(g->stage1_start, 6);
    const auto& order = g->stage2_seq[g->stage1_start];
    // Finds which of the two rivals the drawn order names first. With choices 2, 3, 0, 1, for
    // example, first stops at 1, choice 3 wins and request 3 is expected in stage-2 slot 0.
    int first = 0;
    while (order[first].choice != 1 && order[first].choice != 3) ++first;
    EXPECT_EQ(g->stage2_L1_5[0].request_id, order[first].choice == 1 ? 2 : 3) << "order " << g->stage1_start;
    EXPECT_EQ(g->stage2_L1_5[1].request_id, 1);
    EXPECT_EQ(g->stage1_L1_5[0].cmd, 0);
    if (g->stage2_L1_5[0].request_id == 3) {
      // The finish is copied and not removed: its stage-1 entry stays with ready time kNever, so
      // it cannot be chosen again until stage 3 either takes it or sets the time back.
      EXPECT_EQ(g->stage1_L1_5[3].ready_time, kNever) << "a store-read finish waits in stage 1";
      EXPECT_EQ(g->stage1_L1_5[1].cmd, 8);
    } else {
      EXPECT_EQ(g->stage1_L1_5[1].cmd, 0);
    }
    EXPECT_EQ(g->stage2_t[1][0].ready_time, static_cast<std::int64_t>(t + 2)) << "op_count 0 holds 2 cycles";
    EXPECT_EQ(g->stage2_t[0][1].ready_time, static_cast<std::int64_t>(t + 2));
  }
  EXPECT_EQ(orders.size(), 6u) << "every scan order is drawn";
}

TEST_F(Stages23, WithFourThreadsTheHoldFollowsTheOperationCount) {
  if constexpr (!model::l15::kFourThreads) GTEST_SKIP() << "four-thread rule";
  for (const std::int64_t ops : {2, 3}) {
    empty_stage1();
    in_stage1(1, 8, 1, kEven).op_count = ops;
    // Two operations run at cycle 14 and hold the interleave to 16; three run at 16 and hold it to
    // 20.
    const Cycle t = 10 + 2 * static_cast<Cycle>(ops);
    run_at(t, {kStage2});
    EXPECT_EQ(g->stage2_t[0][0].ready_time, static_cast<std::int64_t>(t + (ops < 3 ? 2 : 4))) << ops;
  }
}

TEST_F(Stages23, AStoreRejectedFurtherDownIsOfferedFirst) {
  for (Cycle t = 10; t < 40; t += 2) {
    empty_stage1();
    // Location 2 marks a store sent back by stage 3, as against 1 for one refused by stage 2. It
    // fixes the order at 4 in each pass, where an ordinary run draws one.
    in_stage1(2, 4, 1, kEven).location = 2;
    run_at(t, {kStage2});
    EXPECT_EQ(g->stage1_start, 4);
  }
  if constexpr (model::l15::kFourThreads) {
    empty_stage1();
    // The stamp equals the cycle of the run, and stage 1 is empty, so order 3 here comes from the
    // stamp alone.
    g->co_reject_wins_stage2t = 50;
    run_at(50, {kStage2});
    EXPECT_EQ(g->stage1_start, 3) << "after a castout-read rejection";
  }
}

TEST_F(Stages23, TheFilterRefusals) {
  struct Case {
    const char* what;
    std::function<void(gps&)> set;
    bool moves;
  } cases[] = {
      {"a free read", [](gps&) {}, true},
      {"the read slot is taken",
       [](gps& n) {
         n.stage1_L1_5[0] = request(14, 9, kOdd);  // offered first
         for (auto& order : n.stage2_seq)
           for (int k = 0; k < 4; ++k) order[k].choice = k;
       },
       false},
      {"own interleave held by its timer", [](gps& n) { n.stage2_t[0][1].ready_time = 100; }, false},
      {"the other interleave's read timer", [](gps& n) { n.stage2_t[1][0].ready_time = 100; }, false},
      {"the other interleave's write timer only", [](gps& n) { n.stage2_t[1][1].ready_time = 100; }, true},
  };
  Cycle t = 10;
  for (const Case& c : cases) {
    empty_stage1();
    // All six orders are overwritten with 1, 2, 3, 0, so the random draw has no influence and the
    // castout is offered first. The case with the taken slot puts 0, 1, 2, 3 back so that its
    // rival comes first.
    for (auto& order : g->stage2_seq)
      for (int k = 0; k < 4; ++k) order[k].choice = (k + 1) % 4;  // slot 1 first
    in_stage1(1, 8, 1, kEven);
    c.set(*g);
    run_at(t += 2, {kStage2});
    // The id alone would not do: the first case moves request 1 into this slot, and an emptied
    // slot is marked by its command.
    EXPECT_EQ(g->stage2_L1_5[0].cmd != 0 && g->stage2_L1_5[0].request_id == 1, c.moves) << c.what;
    EXPECT_EQ(g->stage1_L1_5[1].cmd == 0, c.moves) << c.what << ": a refused castout stays";
  }
}

// Unlike a refused castout, which stays in stage 1, a refused store read leaves its slot and joins
// rejected_store with location 1 and a ready time two cycles on. In the second case the finish
// stands behind the store in the scan order and still causes the refusal.
TEST_F(Stages23, ARefusedStoreReadGoesToTheRejectedList) {
  struct Case {
    const char* what;
    std::function<void(gps&)> set;
  } cases[] = {
      {"all RC machines in use", [](gps& n) { n.L1_5_rcq_num = model::l15::kRcMachines; }},
      {"a store-read finish in slot 3 and location 0", [](gps& n) { n.stage1_L1_5[3] = request(14, 7, kEven); }},
      {"the other stage-2 slot holds its interleave", [](gps& n) { n.stage1_L1_5[0] = request(9, 8, kOdd); }},
  };
  Cycle t = 10;
  for (const Case& c : cases) {
    empty_stage1();
    g->rejected_store_num = 0;
    g->L1_5_rcq_num = 0;
    for (auto& order : g->stage2_seq)
      for (int k = 0; k < 4; ++k) order[k].choice = k;  // the write in slot 0 first
    in_stage1(2, 4, 5, kOdd);
    c.set(*g);
    run_at(t += 2, {kStage2});
    EXPECT_EQ(g->stage1_L1_5[2].cmd, 0) << c.what;
    ASSERT_EQ(g->rejected_store_num, 1) << c.what;
    const Request_tag& r = g->rejected_store[0];
    EXPECT_EQ(r.request_id, 5);
    EXPECT_EQ(r.state, 5);
    EXPECT_EQ(r.location, 1);
    EXPECT_EQ(r.ready_time, static_cast<std::int64_t>(t + 2));
  }
  if constexpr (!model::l15::kFourThreads) {
    empty_stage1();
    g->rejected_store_num = 0;
    // The odd-numbered machines serve interleave 1. Filling just these refuses the store although
    // L1_5_rcq_num is 0, so the total count is not the only condition.
    for (int m = 1; m < model::l15::kRcMachines; m += 2) g->rc_L1_5[m].cmd = 3;
    in_stage1(2, 4, 6, kOdd);
    run_at(t += 2, {kStage2});
    EXPECT_EQ(g->rejected_store_num, 1) << "no free machine of its interleave";
  }
}

TEST_F(Stages23, AStoreReadRejectedIntoAFullListStopsTheRun) {
  // Raising the count is enough to make the list full. The next rejection must end the run with a
  // message rather than write past the last entry.
  g->rejected_store_num = model::l15::kRejected;
  g->L1_5_rcq_num = model::l15::kRcMachines;
  in_stage1(2, 4, 5, kOdd);
  EXPECT_EXIT(run_at(10, {kStage2}), testing::ExitedWithCode(1),
              "the rejected-store list is full \\([0-9]+ entries\\) for request id 5");
}

TEST_F(Stages23, AnEntryPassesWhenItsSlotsAreFreeTwoCyclesAhead) {
  in_stage2(0, 8, 1, kEven);
  in_stage2(1, 9, 2, kOdd);
  // The slots are still busy at 10, but an entry that stage 3 takes now needs them at 12, so a
  // ready time equal to t + 2 counts as free.
  g->L1_5_cache_t[0][0].ready_time = 12;  // free at t + 2
  g->L1_5_cache_t[1][1].ready_time = 12;
  run_at(10, {kStage3});
  EXPECT_EQ(g->stage3_L1_5[0].request_id, 1);
  EXPECT_EQ(g->stage3_L1_5[1].request_id, 2);
  EXPECT_TRUE(stand_in(kBlock).seen.empty());
}

TEST_F(Stages23, AHeldEntryGoesBackByCommandAndBlocksCoreDispatch) {
  struct Case {
    std::int64_t cmd, master;
  } cases[] = {{4, 2}, {4, 1}, {8, 0}, {9, 0}, {10, 0}, {14, 0}};
  Cycle t = 10;
  for (const Case& c : cases) {
    reset_stand_ins();
    g->rejected_store_num = 0;
    t += 10;
    const std::int64_t interrupts = out->L1_5_interrupt[c.cmd].count;
    // Reloads go into slot 0 here as well, so that the one busy slot, the read slot of interleave
    // 0, holds every case.
    Request_tag& e = in_stage2(0, c.cmd, 40, kEven);
    e.master = c.master;
    e.state = 5;
    g->rc_queue[3] = request(c.cmd, 40, kEven);
    g->rc_queue[3].ready_time = kNever;
    g->stage1_L1_5[3] = request(14, 40, kEven);
    g->stage1_L1_5[3].ready_time = kNever;
    model::L1_5_cache_t_tag& held = g->L1_5_cache_t[0][0];
    // Busy to t + 5 is three cycles past the t + 2 that stage 3 checks.
    held.ready_time = static_cast<std::int64_t>(t + 5);
    held.cmdx = 3;
    held.seq3 = request(3, 77, kEven);
    // The sub-command turns the blocker code from plain command 3 into the 33 expected below; the
    // id 77 comes from the same seq3 entry.
    held.seq3.sub_cmd = 1;
    run_at(t, {kStage3});
    EXPECT_EQ(g->stage3_L1_5[0].cmd, 0) << c.cmd;
    EXPECT_EQ(out->L1_5_interrupt[c.cmd].count, interrupts + 1);
    EXPECT_EQ(g->ciu_blocker, 33) << "a prefetching load in the slot";
    EXPECT_EQ(g->ciu_blocker_id, 77);
    EXPECT_EQ(g->ciu_block_victim, c.cmd);
    EXPECT_EQ(g->ciu_block_op_count, 3);
    EXPECT_EQ(g->ciu_victim_master, c.master);
    EXPECT_EQ(g->ciu_block_location, 0);
    const auto& blocks = stand_in(kBlock).seen;
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].o, 40);
    switch (c.cmd) {
      case 4:
        ASSERT_EQ(g->rejected_store_num, 1);
        EXPECT_EQ(g->rejected_store[0].location, 2);
        EXPECT_EQ(g->rejected_store[0].ready_time, static_cast<std::int64_t>(t));
        // The entry starts with state 5 in both store cases, so the 4 for master 2 is set on the
        // way back. That case also lowers the store-conditional level once.
        EXPECT_EQ(g->rejected_store[0].state, c.master == 2 ? 4 : 5);
        EXPECT_EQ(stand_in(kStwcxLevel).seen.size(), c.master == 2 ? 1u : 0u);
        break;
      case 8: EXPECT_EQ(stand_in(kRejectCastout).seen.size(), 1u); break;
      case 14: EXPECT_EQ(g->stage1_L1_5[3].ready_time, static_cast<std::int64_t>(t)); break;
      default: EXPECT_EQ(g->rc_queue[3].ready_time, static_cast<std::int64_t>(t)); break;
    }
  }
}

TEST_F(Stages23, AHeldEntryWhoseCastoutRejectionOrBlockCheckAnswersOtherThanOneIsARuntimeError) {
  struct Case {
    model::MethodId step;
    std::int64_t cmd;
  } cases[] = {{kRejectCastout, 8}, {kBlock, 8}, {kBlock, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    reset_stand_ins();
    in_stage2(0, c.cmd, 40, kEven);
    g->rc_queue[3] = request(c.cmd, 40, kEven);
    g->L1_5_cache_t[0][0].ready_time = 20;
    // The callers accept 1 alone; 2 stands for any other answer.
    stand_in(c.step).answer = 2;
    // EXPECT_EXIT matches its pattern against stderr, so the output of the run is first sent
    // there. The run happens in a child process, and the parent's cycle stays at 0 for the next
    // case.
    EXPECT_EXIT((stdout_to_stderr(), run_at(10, {kStage3})), testing::ExitedWithCode(1), "code 15");
  }
}

TEST_F(Stages23, AStoreConditionalPreemptsStageThree) {
  g->stwcx_fast_path = 1;
  Request_tag& stwcx = g->L1_5_store_q[2];
  stwcx = request(4, 30, kOdd);
  stwcx.state = 4;
  stwcx.master = 2;
  stwcx.reply = 2;
  in_stage2(0, 8, 1, kEven);
  in_stage2(1, 9, 2, kOdd);
  // The displaced reload has to be found in the request queue when it goes back; without this
  // entry the run would stop instead.
  g->rc_queue[0] = request(9, 2, kOdd);
  g->stage1_L1_5[1].cmd = 0;
  run_at(10, {kStage3});
  const Request_tag& s3 = g->stage3_L1_5[0];
  EXPECT_EQ(s3.request_id, 30);
  EXPECT_EQ(s3.reply, 6);
  EXPECT_EQ(s3.op_count, 1);
  EXPECT_EQ(s3.sector_count, 1) << "its one sector, which its store write takes";
  EXPECT_EQ(stwcx.reply, 0);
  EXPECT_EQ(g->stwcx_preemp_t, 10);
  EXPECT_EQ(g->stage3_L1_5[1].cmd, 0);
  EXPECT_EQ(g->ciu_blocker, 6);
  EXPECT_EQ(stand_in(kBlock).seen.size(), 2u) << "both stage-2 entries go back";
}

TEST_F(Stages23, AStoreConditionalPreemptsOnlyWhenItsInterleaveIsFreeTwoCyclesOn) {
  struct Case {
    const char* what;
    int busy_interleave, busy_slot;
    Cycle busy_past_t2;  // cycles the slot stays busy past t + 2
    bool preempts;
  } cases[] = {
      {"a reload in its write slot one cycle past", 1, 1, 1, false},
      {"a reload in its write slot ending then", 1, 1, 0, true},
      {"a read in its read slot one cycle past", 1, 0, 1, false},
      {"the other interleave busy", 0, 1, 1, true},
  };
  g->stwcx_fast_path = 1;
  Cycle t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Request_tag& stwcx = g->L1_5_store_q[2];
    stwcx = request(4, 30, kOdd);
    stwcx.state = 4;
    stwcx.master = 2;
    stwcx.reply = 2;
    for (auto& interleave : g->L1_5_cache_t)
      for (auto& slot : interleave) slot.ready_time = slot.ready_time_disp = 0;
    // At cycle 10 a slot busy one cycle past is ready at 13 and blocks, while one ready at 12 does
    // not. Either slot of the store's own interleave counts, the other interleave does not.
    g->L1_5_cache_t[c.busy_interleave][c.busy_slot].ready_time = static_cast<std::int64_t>(t + 2 + c.busy_past_t2);
    run_at(t, {kStage3});
    EXPECT_EQ(g->stage3_L1_5[0].cmd, c.preempts ? 4 : 0);
    EXPECT_EQ(stwcx.reply, c.preempts ? 0 : 2) << "a held store-conditional still waits for the fast path";
    // Nothing in this loop clears the stamp, so the 0 expected in the third case, after a
    // pre-emption in the second, shows that the run itself resets it.
    EXPECT_EQ(g->stwcx_preemp_t, c.preempts ? static_cast<std::int64_t>(t) : 0);
    t += 10;
  }
}

// These states must not arise: an entry meets a busy write slot while the read slot of that
// interleave is free, or a reload meets a write in the other interleave. Stage 3 ends the run
// instead of sending the entry back.
TEST_F(Stages23, TheConsistencyStopsOfStageThree) {
  struct Case {
    const char* what;
    int slot;
    std::int64_t addr;
    int busy_interleave, busy_slot;
    const char* message;
  } cases[] = {
      {"a write of interleave 0 meets a writer of interleave 1", 1, kEven, 1, 1,
       " stage 3 id 5 writer blocked by writer \\?  t 10"},
      {"only the writer holds interleave 0", 0, kEven, 0, 1, " stage 3 id 5 blocked by writer \\?  t 10"},
      {"only the writer holds interleave 1", 0, kOdd, 1, 1, " stage 3 id 5 reader blocked by writer \\?  t 10"},
  };
  for (const Case& c : cases) {
    in_stage2(c.slot, c.slot == 0 ? 8 : 9, 5, c.addr);
    g->L1_5_cache_t[c.busy_interleave][c.busy_slot].ready_time = 20;
    EXPECT_EXIT(run_at(10, {kStage3}), testing::ExitedWithCode(1), c.message) << c.what;
    // The child process ends with the run, but the busy slot was set in the parent, so it is
    // undone here before the next case.
    g->L1_5_cache_t[c.busy_interleave][c.busy_slot].ready_time = 0;
    g->stage2_L1_5[c.slot].cmd = 0;
  }
}

TEST_F(Stages23, AHeldReloadMissingFromTheRequestQueueStopsTheRun) {
  in_stage2(1, 9, 5, kEven);
  // The count is there for the message, which prints it after the queue's name; no queue entry
  // carries id 5.
  g->rc_request_num = 3;
  g->L1_5_cache_t[0][0].ready_time = 20;
  EXPECT_EXIT(run_at(10, {kStage3}), testing::ExitedWithCode(1), " stg3 line rld id 5 not in rc_queue 3 t 10");
}

}  // namespace
}  // namespace nest_test
