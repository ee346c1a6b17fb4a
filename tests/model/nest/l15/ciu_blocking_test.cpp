// The account of blocked L1.5 work: the cycles marked by location and
// victim, when repeated blocks start marking, the removal of a starving
// victim's marks, the stops, and the way an interrupted castout read goes
// back to stage 1.
#include <set>

#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

using model::l15::kFourThreads;
using model::l15::kNever;

constexpr auto kBlock = m::check_block_ciu_gpsctrlx;
constexpr auto kRejectCastout = m::reject_co_read_gpsctrlx;
constexpr auto kStwcxLevel = m::decrement_stwcx_level_gpsctrlx;

// Only this callee is replaced. Blocking and castout rejection run for real, so the tests check
// the ring, counters and queues they change.
const bool replaced = stand_ins_for<kStwcxLevel>();

constexpr std::int64_t kVictim = 70;
// The two addresses differ in bit 7 (0x80), which selects the interleave.
constexpr std::int64_t kEven = 0x1000, kOdd = 0x1080;

// block_ciu_dispatch is a ring of 20 entries indexed by cycle modulo 20, each holding a victim id
// and the cycle it stands for. Slots are reused every 20 cycles, so an entry counts only while its
// stored cycle is not in the past.
class CiuBlocking : public DriverStepTest {
 protected:
  void block(Cycle t, std::int64_t location, std::int64_t victim, std::int64_t blocker, std::int64_t ops = 2,
             std::int64_t id = kVictim) {
    g->ciu_block_location = location;
    g->ciu_block_victim = victim;
    g->ciu_blocker = blocker;
    g->ciu_block_op_count = ops;
    // A master of 3 makes the method count nothing, so zero is needed here for the block to be
    // accounted.
    g->ciu_victim_master = 0;
    run_at(t, {kBlock}, [&] { words().o = id; });
  }
  // The offsets from t of the cycles marked for `id`.
  std::set<std::int64_t> marks(Cycle t, std::int64_t id = kVictim) {
    // Entries for cycles before t are left out, which hides what earlier blocks wrote, and the set
    // makes the result independent of slot order.
    std::set<std::int64_t> m;
    for (const auto& e : g->block_ciu_dispatch)
      if (e.iid == id && static_cast<Cycle>(e.xt) >= t) m.insert(e.xt - static_cast<std::int64_t>(t));
    return m;
  }
  // Needed between rows only two cycles apart: a mark left for cycle 104 would show up as offset 2
  // for a step at 102 and could help complete a run.
  void clear_ring() {
    for (auto& e : g->block_ciu_dispatch) e.xt = e.iid = 0;
  }
};

TEST_F(CiuBlocking, TheMarkedCyclesByLocationAndVictim) {
  using Marks = std::set<std::int64_t>;
  // Marks lie two cycles apart from t + 4. At location 0 victim 4 gets one per operation, so 3
  // give {4, 6, 8}, and victim 8 gets one less. At location 1 victims 4, 9 and 10 get t + 6 alone
  // unless built for four threads.
  struct Case {
    std::int64_t location, victim, ops;
    Marks marked, marked_four_threads;
  } cases[] = {
      {0, 4, 2, {4, 6}, {4, 6}},       {0, 4, 3, {4, 6, 8}, {4, 6, 8}}, {0, 9, 3, {4, 6, 8}, {4, 6, 8}},
      {0, 10, 2, {4, 6}, {4, 6}},      {0, 8, 2, {4}, {4}},             {0, 8, 3, {4, 6}, {4, 6}},
      {0, 14, 2, {4}, {4}},            {1, 4, 2, {6}, {4, 6}},          {1, 10, 3, {6}, {4, 6, 8}},
      {1, 9, 2, {6}, {4, 6}},          {1, 8, 3, {4}, {4}},             {1, 14, 2, {4}, {4}},
      {2, 4, 3, {4, 6}, {4, 6}},       {2, 9, 2, {4, 6}, {4, 6}},       {2, 8, 3, {4}, {4}},
      {2, 14, 2, {}, {}},
  };
  // Row of the statistics arrays for a victim type: 4, 8, 14, 9 and 10 map to 0, 1, 2, 3 and 4.
  // The -1 entries are types the table does not use; a new row with such a victim needs a real
  // index here first.
  const int index_of[] = {-1, -1, -1, -1, 0, -1, -1, -1, 1, 3, 4, -1, -1, -1, 2};
  Cycle t = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE("location " + std::to_string(c.location) + " victim " + std::to_string(c.victim) + " ops " +
                 std::to_string(c.ops));
    clear_ring();
    // Class-0 and repeated class-1 blocks before: this one marks at level 3.
    g->ciu_block_op[0].cnt = 1;
    g->ciu_block_op[1].cnt = 5;
    const int v = index_of[c.victim];
    const std::int64_t counted = out->block_op[c.location][v][1].count, at = out->block_op_loc[c.location][v].count;
    // The index order turns round: block_op takes the location before the victim row, block_ciu
    // the victim row before the location.
    const auto& levels = out->block_ciu[v][c.location];
    const std::int64_t level2 = levels[1].count, level3 = levels[2].count;
    const std::int64_t located = out->block_ciu_loc[v][c.location].count;
    block(t, c.location, c.victim, 1, c.ops);
    EXPECT_EQ(marks(t), kFourThreads ? c.marked_four_threads : c.marked);
    EXPECT_EQ(out->block_op[c.location][v][1].count, counted + 1) << "type 1";
    EXPECT_EQ(out->block_op_loc[c.location][v].count, at + 1);
    EXPECT_EQ(levels[2].count, level3 + 1) << "level 3 in entry 2";
    EXPECT_EQ(levels[1].count, level2);
    EXPECT_EQ(out->block_ciu_loc[v][c.location].count, located + 1);
    EXPECT_EQ(g->ciu_block_op[0].cnt, 0) << "no starving run";
    EXPECT_EQ(g->ciu_block_op[1].cnt, 0);
    t += 2;
  }
}

TEST_F(CiuBlocking, RepeatedLoadBlocksMarkEveryFifthTime) {
  std::vector<int> marking;
  for (int n = 1; n <= 10; ++n) {
    // A step of 20 is one full turn of the ring, so the slots a block wants hold at most outdated
    // cycles.
    const Cycle t = 100 + 20 * static_cast<Cycle>(n);
    const std::int64_t level2 = out->block_ciu[3][1][1].count;
    block(t, 1, 9, 1);
    if (!marks(t).empty()) marking.push_back(n);
    EXPECT_EQ(out->block_ciu[3][1][1].count, level2 + (n % 5 == 0 ? 1 : 0)) << "level 2, block " << n;
    // The class-1 count goes 1, 2, 3, 4; the fifth block marks and returns it to 0. No class-0
    // block came before, so the level is 2 and not 3.
    EXPECT_EQ(g->ciu_block_op[1].cnt, n % 5) << "block " << n;
  }
  EXPECT_EQ(marking, (std::vector<int>{5, 10}));
}

TEST_F(CiuBlocking, BlocksOfClassZeroMarkAtOnce) {
  // Blockers 5, 33 and 100 are counted under types 5, 4 and 0, and each marks on its first block
  // instead of waiting for a fifth.
  struct Case {
    std::int64_t blocker, type;
  } cases[] = {{5, 5}, {33, 4}, {100, 0}};
  Cycle t = 100;
  for (const Case& c : cases) {
    clear_ring();
    const std::int64_t typed = out->block_op[2][1][c.type].count, level2 = out->block_ciu[1][2][1].count;
    const std::int64_t class0 = g->ciu_block_op[0].cnt;
    block(t, 2, 8, c.blocker);
    EXPECT_EQ(marks(t), (std::set<std::int64_t>{4})) << c.blocker;
    EXPECT_EQ(out->block_op[2][1][c.type].count, typed + 1) << c.blocker;
    EXPECT_EQ(out->block_ciu[1][2][1].count, level2 + 1);
    EXPECT_EQ(class0, 0);
    t += 2;
  }
}

TEST_F(CiuBlocking, AVictimWithFourMarkedCyclesInARowLosesItsMarks) {
  const Cycle t = 100;
  g->block_ciu_dispatch[t % 20] = {kVictim, static_cast<std::int64_t>(t)};
  g->block_ciu_dispatch[(t + 2) % 20] = {kVictim, static_cast<std::int64_t>(t + 2)};
  // Not part of the run, but it has the same victim and so must go as well; the next entry has
  // another id and must stay.
  g->block_ciu_dispatch[(t + 12) % 20] = {kVictim, static_cast<std::int64_t>(t + 12)};
  g->block_ciu_dispatch[(t + 14) % 20] = {kVictim + 1, static_cast<std::int64_t>(t + 14)};
  g->ciu_block_op[0].cnt = 1;
  block(t, 0, 4, 5, 3);  // marks t + 4, 6, 8: the run t .. t + 6
  EXPECT_TRUE(marks(t).empty());
  EXPECT_EQ(marks(t, kVictim + 1), (std::set<std::int64_t>{14})) << "another victim's mark stays";
  EXPECT_EQ(g->ciu_block_op[0].cnt, 2) << "not reset after a starving run";

  // Three in a row are no run.
  clear_ring();
  // With the ring cleared, the marks at t and t + 2 no longer precede the new ones, so three are
  // all there are.
  block(t + 2, 0, 4, 5, 3);
  EXPECT_EQ(marks(t + 2), (std::set<std::int64_t>{4, 6, 8}));
}

TEST_F(CiuBlocking, ACycleMarkedTwiceKeepsItsFirstVictim) {
  const Cycle t = 100;
  g->block_ciu_dispatch[(t + 4) % 20] = {99, static_cast<std::int64_t>(t + 4)};
  // Slot 6 holds cycle 86, a full turn old, so the block may take it over. Slot 4 holds 104, still
  // to come, and stays with id 99.
  g->block_ciu_dispatch[(t + 6) % 20] = {99, static_cast<std::int64_t>(t + 6 - 20)};  // stale
  g->ciu_block_op[0].cnt = 1;
  block(t, 2, 4, 5);
  EXPECT_EQ(marks(t), (std::set<std::int64_t>{6}));
  EXPECT_EQ(marks(t, 99), (std::set<std::int64_t>{4}));
}

TEST_F(CiuBlocking, WorkThatIsNotAccountedAndBlocksThatStop) {
  g->ciu_block_op[0].cnt = 1;
  const auto before = out->block_op_loc[1][0].count;
  block(100, 1, 0, 1);
  block(102, 1, 4, 0);
  // block() would put the master back to 0, so this case writes the fields and runs the step
  // itself.
  g->ciu_victim_master = 3;
  g->ciu_block_location = 1;
  g->ciu_block_victim = 4;
  g->ciu_blocker = 1;
  run_at(104, {kBlock});
  EXPECT_EQ(out->block_op_loc[1][0].count, before) << "victim 0, blocker 0 and a store prefetch count nothing";

  g->ciu_blocker_id = 12;
  // The messages are regular expressions, hence the escaped question marks and parentheses. In the
  // fifth row the operation count is at fault: 3 stops the run for victim 14, where the table
  // above passes with 2.
  struct Case {
    std::int64_t location, victim, blocker, ops;
    const char* message;
  } cases[] = {
      {1, 5, 1, 2, " block victim \\? 5 location 1 blocker 1 id 12 t 110.000000 "},
      {1, 9, 4, 2, " id 70 type 9 blocked at location 1 by ciu type \\? 4 t 110.000000 "},
      {2, 10, 14, 2, " id 70 type 10 blocked at location 2 by ciu type \\? 14 t 110.000000 "},
      {1, 9, 8, 2, " id 70 type 9 blocked at location 1 by ciu type \\? 8 id 12 t 110.000000 "},
      {0, 14, 5, 3, " op count 3 for rejected store id 70 t 110.000000 "},
      {1, 9, 11, 2, "RUNTIME_CODE_ERROR\\) code 15 at line"},
      {3, 9, 1, 2, "RUNTIME_CODE_ERROR\\) code 15 at line"},
  };
  for (const Case& c : cases) {
    // Each row runs in a child process, so cycle 110 can be reused and no row changes the state of
    // the next. The match reads standard error only, so standard output is redirected first.
    EXPECT_EXIT(
        {
          stdout_to_stderr();
          block(110, c.location, c.victim, c.blocker, c.ops);
        },
        testing::ExitedWithCode(1), c.message);
  }
}

TEST_F(CiuBlocking, AHeldStageThreeEntryIsAccountedAtLocationZero) {
  g->stage2_L1_5[0] = request(14, 10, 0x1000);
  g->stage2_L1_5[0].op_count = 2;
  g->stage1_L1_5[3] = request(14, 10, 0x1000);
  // The read pipe is taken until cycle 20 by command 5, so at cycle 10 the command 14 entry cannot
  // move on and is counted as a type 5 block.
  g->L1_5_cache_t[0][0].ready_time = 20;
  g->L1_5_cache_t[0][0].cmdx = 5;
  g->ciu_block_op[0].cnt = 1;
  const std::int64_t counted = out->block_op[0][2][5].count;
  run_at(10, {m::L1_5_select_stage3_gpsctrlx});
  EXPECT_EQ(out->block_op[0][2][5].count, counted + 1) << "a store-read finish blocked by an L2 prefetch";
  EXPECT_EQ(marks(10, 10), (std::set<std::int64_t>{4}));
}

class RejectCastout : public CiuBlocking {
 protected:
  // A castout read in stage 1 slot 1 whose parked copy is queue entry 2.
  Request_tag& held(std::int64_t id) {
    g->stage1_L1_5[1] = request(8, id, kOdd);
    Request_tag& copy = g->rc_queue[2];
    copy = request(8, id, kOdd);
    // kNever parks the copy. Its release moves state into ready_time, so the 3 set below is the
    // value the tests look for.
    copy.ready_time = kNever;
    copy.state = 3;
    // It shares the id but not the command, so a look-up by id alone could release this entry
    // instead of the copy.
    g->rc_queue[1] = request(9, id, kOdd);  // the machine's reload
    g->rc_request_num = 3;
    return copy;
  }
  void reject(Cycle t, std::int64_t location) {
    g->ciu_block_location = location;
    run_at(t, {kRejectCastout});
  }
};

TEST_F(RejectCastout, TheCastoutReadTakenFromStageThreeGoesToStageOne) {
  if constexpr (kFourThreads) GTEST_SKIP() << "the four-thread rules";
  Request_tag& parked = held(80);
  g->stage3_L1_5[0] = request(8, 81, kEven);
  reject(10, 1);
  EXPECT_EQ(parked.ready_time, 3) << "released: its state";
  EXPECT_EQ(g->rc_queue[1].ready_time, 0);
  EXPECT_EQ(g->stage1_L1_5[1].request_id, 81);
  EXPECT_EQ(g->stage1_L1_5[1].ready_time, 10);

  g->stwcx_fast_path = 1;
  g->stage2_L1_5[0] = request(8, 82, kEven);
  // Read 81 now sits in stage 1 and needs a queue entry of its own, or the second rejection would
  // stop the run.
  g->rc_queue[0] = request(8, 81, kEven);
  reject(12, 0);
  EXPECT_EQ(g->stage1_L1_5[1].request_id, 82) << "the fast path rejects from stage 2";
  EXPECT_EQ(g->stage1_L1_5[1].ready_time, 12);
}

TEST_F(RejectCastout, TheStops) {
  if constexpr (kFourThreads) GTEST_SKIP() << "the four-thread rules";
  g->stage3_L1_5[0] = request(8, 81, kEven);
  for (const std::int64_t location : {0, 2})
    EXPECT_EXIT(reject(10, location), testing::ExitedWithCode(1),
                "  co read line id 81 reject at location " + std::to_string(location) + " t 10.000000 ");
  g->stage1_L1_5[1] = request(8, 80, kOdd);
  // Three entries are counted but none holds read 80, so there is no copy to release.
  g->rc_request_num = 3;
  EXPECT_EXIT(reject(10, 1), testing::ExitedWithCode(1), " replaced co read line id 80 not in rc_queue 3 t 10.000000 ");
}

TEST_F(RejectCastout, WithFourThreadsByLocation) {
  if constexpr (!kFourThreads) GTEST_SKIP() << "four-thread rules";
  Cycle t = 10;
  for (const std::int64_t location : {0, 1, 2}) {
    SCOPED_TRACE("location " + std::to_string(location));
    // Set up again for each location, because a step replaces stage 1, releases copies and may
    // empty stage 2.
    Request_tag& parked = held(80);
    g->stage3_L1_5[0] = request(8, 81, kEven);
    g->stage2_L1_5[0] = request(8, 82, kOdd);
    Request_tag& staged_copy = g->rc_queue[3];
    staged_copy = request(8, 82, kOdd);
    staged_copy.ready_time = kNever;
    g->rc_queue[4] = request(8, 84, kEven);
    g->rc_request_num = 5;
    g->stage2_t[1][0].ready_time = 50;
    run_at(t += 2, {kRejectCastout}, [&] {
      g->ciu_block_location = location;
      // Index of the queue entry that supplies the read at location 2, here the one with id 84.
      words().bb = 4;
    });
    EXPECT_EQ(parked.ready_time, 3);
    EXPECT_EQ(g->stage1_L1_5[1].request_id, location == 0 ? 82 : location == 1 ? 81 : 84);
    EXPECT_EQ(g->stage1_L1_5[1].ready_time, static_cast<std::int64_t>(t));
    EXPECT_EQ(g->co_reject_wins_stage2t, static_cast<std::int64_t>(t));
    // Read 82 has an odd address, so taking it from stage 2 clears the time of interleave 1; the
    // other two locations leave it at 50.
    EXPECT_EQ(g->stage2_t[1][0].ready_time, location == 0 ? 0 : 50) << "the copied read's interleave";
    EXPECT_EQ(staged_copy.ready_time, location == 2 ? 0 : kNever);
    EXPECT_EQ(g->stage2_L1_5[0].cmd, location == 2 ? 0 : 8);
  }
  g->stage1_L1_5[1] = request(8, 90, kOdd);
  EXPECT_EXIT(run_at(t + 2, {kRejectCastout}, [&] { g->ciu_block_location = 1; }), testing::ExitedWithCode(1),
              " replaced co read line id 90 not in rc_queue t ");
}

// The copy of a castout read staged in stage 2 may sit in the queue's first
// entry; without a copy the run stops.
TEST_F(RejectCastout, WithFourThreadsTheStagedCastoutsCopyIsReleasedWhereverItSits) {
  if constexpr (!kFourThreads) GTEST_SKIP() << "four-thread rules";
  held(80);
  g->stage2_L1_5[0] = request(8, 82, kOdd);
  Request_tag& first = g->rc_queue[0];
  first = request(8, 82, kOdd);
  first.ready_time = kNever;
  // A nonzero state makes the release visible: ready_time must become 6.
  first.state = 6;
  g->rc_queue[4] = request(8, 84, kEven);
  g->rc_request_num = 5;
  const auto at_stage2 = [&] {
    g->ciu_block_location = 2;
    words().bb = 4;
  };
  run_at(12, {kRejectCastout}, at_stage2);
  EXPECT_EQ(first.ready_time, 6);
  EXPECT_EQ(g->stage2_L1_5[0].cmd, 0);
  EXPECT_EQ(g->stage1_L1_5[1].request_id, 84);

  // Puts read 80 and its copy back so that the stage 1 look-up succeeds and the stop comes from
  // read 83, which has no copy.
  held(80);
  g->stage2_L1_5[0] = request(8, 83, kOdd);
  EXPECT_EXIT(run_at(14, {kRejectCastout}, at_stage2), testing::ExitedWithCode(1),
              " replaced stage2 read line id 83 not in rc_queue cmd 8 t ");
}

}  // namespace
}  // namespace nest_test
