// The wait of an operation in the LSQA and the per-cycle scheduler: delay,
// holds, asking, the signal and the hand-over to the pipe of the side, the
// scan orders, blocked sides, the sides of a unit, the hang rule, flushes,
// the entry given back on a re-entry, and the parameters the scheduler
// refuses.
#include <gmock/gmock.h>

#include <vector>

#include "tests/model/mapper/lsqa/lsqa_fixture.hpp"

namespace lsqa_test {
namespace {

using testing::HasSubstr;

class Wait : public LsqaTest {
 protected:
  void SetUp() override {
    LsqaTest::SetUp();
    router = new_op();
    router->id = 0;
  }
  // An operation moved into side `side` (go 101), its wait started in cycle `start`.
  model::inst* waiting(std::int64_t side, std::int64_t start, std::int64_t access = 1) {
    model::inst* op = queued(100, 3, access);
    op->myside = side;
    slot(3).side = side;
    mailbox(op).go = 101;
    reach(start);
    start_on_op(m::mapper::await_lsqa_issue_inst, op);
    return op;
  }
  // An operation asking for issue on the side, without an agent.
  void asking(std::int64_t id, int n, std::int64_t side, std::int64_t trace = 0, std::int64_t gtag = 7) {
    model::inst* op = queued(id, n, 1, trace);
    slot(n).side = side;
    slot(n).gtag = gtag;
    mailbox(op).go = 100;
  }
  void schedule(std::int64_t cycle) { call_at(cycle, m::mapper::lsqa_issue_inst, router); }
  // Runs the scheduler in each cycle up to `last`.
  void schedule_through(std::int64_t last) {
    for (auto c = static_cast<std::int64_t>(now()); c <= last; ++c) schedule(c);
  }
  std::int64_t go_of_slot(int n) { return static_cast<model::Mail_tag*>(slot(n).exec.addr)->go; }
  model::inst* router = nullptr;
};

TEST_F(Wait, AnOperationAsksACycleAfterEnteringAndGoesToThePipeOfItsSide) {
  struct Case {
    std::int64_t access;
    const char* pipe;
  };
  for (const Case& k : {Case{1, "load"}, Case{0, "stagen"}}) {
    SCOPED_TRACE(k.pipe);
    restart();
    model::inst* op = waiting(6, 20, k.access);
    schedule(20);
    EXPECT_EQ(mailbox(op).go, 101) << "counting down its delay";
    EXPECT_EQ(stall(op, 85), 1);
    schedule(21);
    EXPECT_EQ(mailbox(op).go, 101) << "asked, and signalled in the same cycle";
    EXPECT_EQ(map->lsqa_issue[6].next, 3);
    schedule_through(22);
    EXPECT_EQ(seen.unit_method, k.pipe);
    EXPECT_EQ(seen.unit, fx_unit(6 % kUnits));
    EXPECT_EQ(seen.unit_cycle, 22);
  }
}

TEST_F(Wait, HoldsAreWaitedOutAfterTheDelayEachWithItsStallCounter) {
  seen.emq_holds = 2;
  seen.lmq_holds = 1;
  model::inst* op = waiting(0, 20);
  run_cycles(4);
  EXPECT_EQ(mailbox(op).go, 101);
  run_cycles(1);
  EXPECT_EQ(mailbox(op).go, 100) << "asking in cycle 24";
  EXPECT_EQ(stall(op, 85), 3);
  EXPECT_EQ(stall(op, 86), 1);
}

TEST_F(Wait, AFlushAboveTheFlushIdEndsTheAskingOperationAtTheNextCheck) {
  for (const std::int64_t flush_id : {99, 100}) {
    SCOPED_TRACE(flush_id);
    restart();
    model::inst* op = waiting(0, 20);
    reach(22);
    ASSERT_EQ(mailbox(op).go, 100);
    map->flush[0].on = 1;
    map->flush[0].id = flush_id;
    run_cycles(2);
    const bool flushed = flush_id < op->id;
    EXPECT_EQ(seen.flush_releases, flushed ? 1 : 0);
    EXPECT_EQ(seen.ended, flushed ? 1 : 0);
    EXPECT_EQ(seen.unit_cycle, -1);
  }
}

TEST_F(Wait, ARejectedLoadWaitsTheRejectDelayAndGivesBackItsEntryUnlessHalfOfAKeptPair) {
  struct Case {
    const char* name;
    std::int64_t paired_claims;
    bool piece;
    bool kept;
  };
  const Case cases[] = {{"single claims", 0, true, false},
                        {"paired claims, a paired piece", 1, true, true},
                        {"paired claims, no piece", 1, false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    map->lsqa_get_paired_lrqs = k.paired_claims;
    map->lsqa_reject_delay = 3;
    map->lsqa_lrq[0] = {100, 0, 0, 2, 5};
    map->lsqa_lrq_used[2].cnt = 1;
    model::inst* op = queued(100, 3);
    op->myside = 2;
    slot(3).side = 2;
    mailbox(op).go = 101;
    op->retry_issue = 1;
    op->lsqa_ls_tag = 1;
    if (k.piece) {
      op->expand_type = op->expand_max = 2;
      op->issue_flag = 0x100000;
    }
    reach(30);
    start_on_op(m::mapper::await_lsqa_issue_inst, op);
    run_cycles(3);
    EXPECT_EQ(map->lsqa_lrq_used[2].cnt, k.kept ? 1 : 0);
    EXPECT_EQ(map->lsqa_lrq[0].iid, k.kept ? 100 : 0);
    EXPECT_EQ(mailbox(op).go, 101) << "the reject delay";
    run_cycles(1);
    EXPECT_EQ(mailbox(op).go, 100);
    EXPECT_EQ(op->lsqa_ls_tag, 0);
  }
}

TEST_F(Wait, TheSchedulerSignalsTheTopSlotOrTheOneAfterTheLastSignalled) {
  struct Case {
    std::int64_t mode, last;
    int signalled;
  };
  for (const Case& k : {Case{0, 40, 90}, Case{1, 40, 90}, Case{1, 90, 10}, Case{1, 10, 40}}) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode << " last " << k.last);
    restart();
    map->lsqa_issue_mode = k.mode;
    map->lsqa_issue[1].next = k.last;
    for (const int n : {10, 40, 90}) asking(200 + n, n, 1);
    asking(500, 100, 2);  // another side
    schedule(10);
    for (const int n : {10, 40, 90}) EXPECT_EQ(go_of_slot(n), n == k.signalled ? 101 : 100) << n;
    EXPECT_EQ(go_of_slot(100), 101) << "its own side's one";
    EXPECT_EQ(map->lsqa_issue[1].next, k.signalled);
  }
}

TEST_F(Wait, ABlockedSideSignalsNothingThatCycleAndIsStillSampled) {
  asking(200, 10, 4);
  map->lsqa_lrq_used[4].cnt = 3;
  map->lsqa_srq_used[4].cnt = 40;  // beyond the last bucket
  map->lsqa_block[4][12 % 10].xt = 12;
  schedule(12);
  EXPECT_EQ(go_of_slot(10), 100);
  EXPECT_EQ(bucket(4, 0, 1), 1);
  EXPECT_EQ(bucket(4, 1, 3), 1);
  EXPECT_EQ(bucket(4, 2, 31), 1);
  EXPECT_EQ(bucket(0, 0, 0), 1) << "every side each cycle";
  schedule(13);
  EXPECT_EQ(go_of_slot(10), 101);
}

// Sides s and s + 4 share unit s: the unit takes one of them a cycle, side s
// first in even cycles and side s + 4 in odd ones; a side alone, or beside a
// blocked partner, takes it in any cycle.
TEST_F(Wait, TheTwoSidesOfAUnitTakeItInTurnsOneOfThemACycle) {
  struct Case {
    const char* name;
    std::int64_t cycle;
    bool low_asks, high_asks, high_blocked;
    bool low_signalled, high_signalled;
  };
  const Case cases[] = {
      {"both ask, even cycle", 10, true, true, false, true, false},
      {"both ask, odd cycle", 11, true, true, false, false, true},
      {"the low side alone, odd cycle", 11, true, false, false, true, false},
      {"the high side alone, even cycle", 10, false, true, false, false, true},
      {"the high side blocked, odd cycle", 11, true, true, true, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    if (k.low_asks) asking(200, 10, 1);
    if (k.high_asks) asking(201, 20, 5);
    asking(300, 30, 2);  // a side of another unit
    if (k.high_blocked) map->lsqa_block[5][k.cycle % 10].xt = k.cycle;
    schedule(k.cycle);
    if (k.low_asks) EXPECT_EQ(go_of_slot(10), k.low_signalled ? 101 : 100);
    if (k.high_asks) EXPECT_EQ(go_of_slot(20), k.high_signalled ? 101 : 100);
    EXPECT_EQ(go_of_slot(30), 101);
  }
  // The one left asking goes in the next cycle.
  restart();
  asking(200, 10, 1);
  asking(201, 20, 5);
  schedule(10);
  schedule(11);
  EXPECT_EQ(go_of_slot(10), 101);
  EXPECT_EQ(go_of_slot(20), 101);
}

// The sides are signalled, and their lines printed, in side order, whichever
// side of a unit takes the cycle.
TEST_F(Wait, TheSignalLinesComeInSideOrderInEveryCycle) {
  for (const std::int64_t cycle : {10, 11}) {
    SCOPED_TRACE(cycle);
    restart();
    l1->lsqa_debug = 1;
    l1->lsqa_print_t0 = 0;
    l1->lsqa_print_t1 = 1000;
    asking(200, 10, 5);  // unit 1's high side, alone on its unit
    asking(201, 20, 2);
    testing::internal::CaptureStderr();
    schedule(cycle);
    const std::string lines = testing::internal::GetCapturedStderr();
    const std::size_t two = lines.find(" new side 2 "), five = lines.find(" new side 5 ");
    ASSERT_NE(two, std::string::npos) << lines;
    ASSERT_NE(five, std::string::npos) << lines;
    EXPECT_LT(two, five) << lines;
  }
}

// The four-thread core runs sides u, u + 2, u + 4 and u + 6 on its unit u:
// of those asking, a side below 4 comes first in even cycles and one above in
// odd ones, and of the two of that half the lower in cycles 4k and 4k + 1 and
// the upper in the next two, so each side comes first once in four cycles.
// Sides u and u + 4 alone take their turns as in the other builds.
TEST_F(Wait, TheFourSidesOfAFourThreadUnitTakeItInTurns) {
  if (kUnits != 2) GTEST_SKIP() << "two sides a unit outside the four-thread core";
  struct Case {
    const char* name;
    std::int64_t cycle;
    std::vector<std::int64_t> sides;
    std::int64_t signalled;
  };
  const Case cases[] = {
      {"all four, cycle 4k", 12, {0, 2, 4, 6}, 0},
      {"all four, cycle 4k + 1", 13, {0, 2, 4, 6}, 4},
      {"all four, cycle 4k + 2", 14, {0, 2, 4, 6}, 2},
      {"all four, cycle 4k + 3", 15, {0, 2, 4, 6}, 6},
      {"sides 0 and 4, even cycle", 14, {0, 4}, 0},
      {"sides 0 and 4, odd cycle", 15, {0, 4}, 4},
      {"sides 0 and 2, odd cycle 4k + 1", 13, {0, 2}, 0},
      {"sides 0 and 2, odd cycle 4k + 3", 15, {0, 2}, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    const auto slot_of_side = [](std::int64_t side) { return 10 + static_cast<int>(side); };
    for (const std::int64_t side : k.sides) asking(200 + side, slot_of_side(side), side);
    asking(300, 50, 3);  // a side of the other unit
    schedule(k.cycle);
    for (const std::int64_t side : k.sides)
      EXPECT_EQ(go_of_slot(slot_of_side(side)), side == k.signalled ? 101 : 100) << "side " << side;
    EXPECT_EQ(go_of_slot(50), 101);
  }
}

TEST_F(Wait, UnderTheNtcPleaseLockOnlyTheLockedThreadsOlderGroupsAreSignalled) {
  for (const std::int64_t hang_detect : {1, 0}) {
    SCOPED_TRACE(hang_detect);
    restart();
    map->lsqa_hang_detect = hang_detect;
    map->cur_ntc_plz_gtag = 5;
    map->cur_ntc_plz_tr = 1;
    map->complete[1].cur_gtag = 5;
    asking(200, 20, 0, 1, 5);  // the locked group
    asking(201, 60, 0, 1, 6);  // a younger group of the locked thread
    asking(300, 70, 3, 0, 2);  // another thread, alone on its side
    schedule(10);
    EXPECT_EQ(go_of_slot(20), hang_detect != 0 ? 101 : 100);
    EXPECT_EQ(go_of_slot(60), hang_detect != 0 ? 100 : 101);
    EXPECT_EQ(go_of_slot(70), hang_detect != 0 ? 100 : 101);
  }
}

TEST_F(Wait, AStoreDataOperationOrAMissingSlotStopsTheRun) {
  struct Case {
    const char* name;
    std::int64_t access;
    bool slot_there;
    const char* line;
  };
  const Case cases[] = {{"store data", 2, true, " store data id 100 tr 0 going to lsu? t 22.000000 \n"},
                        {"no slot", 1, false, " lsqa issue slot dispeared 100\n"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    model::inst* op = waiting(0, 20, k.access);
    if (!k.slot_there) slot(3).iid = 0;
    EXPECT_EXIT(
        {
          run_until(21);
          mailbox(op).go = 101;
          run_until_stop(23);
        },
        testing::ExitedWithCode(1), HasSubstr(k.line));
  }
}

// A size of 0 and a side without a unit stop the run at the first LSQA
// cycle; entry totals of 0 (no limit) and counts past the histogram's last
// bucket run.
TEST_F(Wait, TheSchedulerRefusesOnlyASizeOfZeroAndASideOutOfRange) {
  using Set = void (*)(model::mapper&, std::int64_t);
  const Set size = [](model::mapper& m, std::int64_t v) { m.lsqa_size = v; };
  const Set loads = [](model::mapper& m, std::int64_t v) { m.lsqa_lrq_total = v; };
  const Set stores = [](model::mapper& m, std::int64_t v) { m.lsqa_srq_total = v; };
  const Set side = [](model::mapper& m, std::int64_t v) { m.addr_to_lsqa[1][6].index = v; };
  struct Case {
    const char* name;
    Set set;
    std::int64_t value;
    const char* line;  // nullptr: accepted
  };
  const Case cases[] = {
      {"size 1", size, 1, nullptr},
      {"size 32", size, 32, nullptr},
      {"size 0", size, 0, "ERROR: the mapper's lsqa_size is 0; with use_lsqa it must be at least 1\n"},
      {"load total 0", loads, 0, nullptr},
      {"load total 32", loads, 32, nullptr},
      {"store total 0", stores, 0, nullptr},
      {"store total 32", stores, 32, nullptr},
      {"side 7", side, 7, nullptr},
      {"side 8", side, 8, "ERROR: the mapper's addr_to_lsqa[1][6].index is 8; with use_lsqa it must lie in 0 to 7\n"},
      {"side -1", side, -1,
       "ERROR: the mapper's addr_to_lsqa[1][6].index is -1; with use_lsqa it must lie in 0 to 7\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    k.set(*map, k.value);
    if (k.line == nullptr) {
      EXPECT_EQ(call_at(10, m::mapper::lsqa_issue_inst, router), 1);
      continue;
    }
    EXPECT_EXIT(
        {
          operands_test::stdout_to_stderr();
          schedule(11);
        },
        testing::ExitedWithCode(1), HasSubstr(k.line));
  }
}

}  // namespace
}  // namespace lsqa_test
