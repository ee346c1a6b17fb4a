// The register tests of dispatch: room in a rename class, the SPR scoreboard
// and the drains, the rename rails of a group's targets; the dispatch-delay
// rings and the flush holds that read them.
#include <iterator>
#include <utility>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/delay_rings.hpp"
#include "tests/model/mapper/dispatch/admission_fixture.hpp"

namespace dispatch_test {
namespace {

using kernel::Ctx;
using kernel::Task;
using model::inst;


// Runs one dispatch step at a time on a hand-built mapper state and checks the op's answer, the
// stall columns and the logjam codes it leaves. A test builds an op whose step list names the step
// under test, writes the pools, scoreboards or delay rings that the step reads, then runs one
// cycle. The ring slots depend on the cycle, so a ring has to be filled just before the cycle that
// reads it. RailTest reuses this for whole groups, and DelayTest for the code that fills the rings
// and for the flush holds that read them.
class RegisterTest : public AdmissionTest {
 protected:
  // An op that asks class y for `reg` entries.
  inst* asks(std::int64_t y, std::int64_t reg) {
    inst* o = leader({m::mapper::test_reg_inst});
    o->y = y;
    o->reg = reg;
    return o;
  }
  // Ring index of the sample `back` cycles before the cycle to be run next. The 64 keeps the
  // dividend positive in the first cycles: at cycle 1, four back is (1 - 4 + 64) % 32 = 29. Once a
  // cycle has run, slot(1) names the slot of that very cycle, which is how the tests read back
  // what it sampled.
  std::int64_t slot(std::int64_t back = 0) const { return (next_cycle() - back + 64) % 32; }
};

// The FPSCR and NON room is the pool's entries (FPSCR 100; NON 100, with four
// and eight threads 500) less the previous cycle's sampled use.
TEST_F(RegisterTest, ARenameClassHasRoomByItsFreeEntriesOrItsSampledUse) {
  // room_before goes into the previous cycle's slot and room_now into the current one. The cases
  // give the two opposite values, so a test that read the wrong slot would turn the expected
  // answer round.
  struct Case {
    const char* what;
    std::int64_t y, reg;
    std::int64_t room_before, room_now;  // each pool's entries less the ring's sample
    bool future_ready;
    bool room;
  };
  // Taken from the array, since the NON pool's size depends on the thread count. With 100 entries
  // the "100 in use" case leaves room 0 and rejects; with 500 it leaves 400 and passes.
  const std::int64_t non_entries = std::size(map_->non_rename);
  const Case cases[] = {
      {"nothing needed", 5, 0, 0, 100, false, true},
      {"FPSCR: the previous cycle's use counts", 5, 1, 0, 100, false, false},
      {"FPSCR: the current use does not", 5, 1, 1, 0, false, true},
      {"NON: one entry short", 6, 2, 1, 100, false, false},
      {"NON: just enough", 6, 2, 2, 0, false, true},
      {"NON: 100 in use, room as the pool has more", 6, 1, non_entries - 100, 100, false, non_entries > 100},
      {"a free CR entry whose ready time is ahead", 2, 1, 100, 100, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    // Leaves CR entry 5 as the one candidate, so that the ready-time case cannot be met by some
    // other free entry. A free entry whose ready time is still ahead does not count as room.
    for (auto& e : map_->cr_rename) e.valid = 1;
    map_->cr_rename[5] = {};
    if (k.future_ready) map_->cr_rename[5].ready_time = next_cycle() + 1;
    // Both rings get the same room, whichever class the case asks for, so y alone decides which of
    // them matters. A room of 1 in NON becomes a sampled use of non_entries - 1, one short of a
    // request for 2.
    for (const auto& [back, room] : {std::pair{1, k.room_before}, std::pair{0, k.room_now}}) {
      map_->delay_fpscr_used[slot(back)].used = 100 - room;
      map_->delay_non_used[slot(back)].used = non_entries - room;
    }
    inst* o = asks(k.y, k.reg);
    run_cycles(1);
    if (k.room) {
      EXPECT_EQ(answer(o), 1);
      EXPECT_EQ(o->dispatch_held, 0);
    } else {
      EXPECT_EQ(answer(o), -1) << "in the reject's wait";
      EXPECT_EQ(o->dispatch_held, 1);
      EXPECT_EQ(map_->test_grup_logjam, 1);
      EXPECT_EQ(stalls(2), 1) << "the reject counts the attempt";
    }
  }
}

TEST_F(RegisterTest, AShortClassRejectsThenGivesUpOrTestsAgain) {
  inst* o = asks(6, 1);
  // A use equal to the whole pool leaves room 0, so even a request for one entry fails.
  map_->delay_non_used[slot(1)].used = std::size(map_->non_rename);
  run_cycles(1);
  // The pool number is the class plus one: class 6 books 7 here, and the rail tests below book 1,
  // 3 and 8 for classes 0, 2 and 7.
  EXPECT_EQ(st_->lj_rename_pool, 7);
  EXPECT_EQ(stalls(9), 1);
  EXPECT_EQ(st_->DISPATCH[kThreads][9].count, 1) << "the all-threads row";
  // The cycle has moved on, so this is a different slot from the one filled above: slot(1) is now
  // the cycle that just ran.
  map_->delay_non_used[slot(1)].used = 0;  // the sample the retry reads
  run_cycles(1);
  // With retries the op tests again and finds room; without them it has given up and answers 0.
  // The held mark of the first reject stays in both cases.
  EXPECT_EQ(answer(o), kRetries ? 1 : 0);
  EXPECT_EQ(o->dispatch_held, 1);
}

TEST_F(RegisterTest, AnOpFlushedBeforeItsTestEndsThere) {
  inst* o = asks(5, 1);
  // Both are set as if the op had taken them on its way in. A flushed op has to give them back, or
  // later ops of the thread would find dispatch occupied.
  map_->serializer[0].taken = map_->dispatcher_busy[0].taken = 1;
  map_->flush[0] = {};
  map_->flush[0].on = 1;
  // The flush id lies below the leader's id of 100, so the op is among those flushed. It ends
  // before the room test, which is why no attempt is booked in column 2.
  map_->flush[0].id = 50;
  run_cycles(1);
  EXPECT_FALSE(alive(o));
  EXPECT_EQ(map_->serializer[0].taken, 0);
  EXPECT_EQ(map_->dispatcher_busy[0].taken, 0);
  EXPECT_EQ(stalls(2), 0);
}

TEST_F(RegisterTest, TheFirstSprGroupWithOutstandingWritesHolds) {
  inst* o = leader({m::mapper::test_scoreboards_inst});
  // The op reads groups 0 and 2. Group 0 has no write outstanding and lets it pass, group 1 is
  // busy but not read, so group 2 is the first to hold and its number ends up in x.
  o->member_spr_read_grp[0].count = o->member_spr_read_grp[2].count = 1;
  map_->dispatch[0].spr_score_board[1].count = 4;  // a group the op does not read
  map_->dispatch[0].spr_score_board[2].count = 1;
  run_cycles(1);
  EXPECT_EQ(answer(o), 0);
  EXPECT_EQ(o->x, 2);
  EXPECT_EQ(o->held_at_dispatch, 1);
  EXPECT_EQ(map_->test_grup_logjam, 7);
  EXPECT_EQ(stalls(10), 1);
}

TEST_F(RegisterTest, TheFirstOpOfAnExpandedSequenceFlushesInsteadOfHolding) {
  map_->dispatch[0].spr_score_board[0].count = 1;
  map_->dispatcher_busy[0].taken = 1;
  inst* first = leader({m::mapper::test_scoreboards_inst});
  first->member_spr_read_grp[0].count = 1;
  // Marks the op as the first of its expanded sequence. Such an op asks for a flush with code 44
  // and ends, giving the dispatcher back, where the op without the mark below stays and answers 0.
  first->expand_seq = 1;
  run_cycles(1);
  ASSERT_EQ(hold_flushes.size(), 1u);
  EXPECT_EQ(hold_flushes[0].code, 44);
  EXPECT_EQ(map_->dispatcher_busy[0].taken, 0);
  EXPECT_FALSE(alive(first));
  inst* later = leader({m::mapper::test_scoreboards_inst});
  later->member_spr_read_grp[0].count = 1;
  run_cycles(1);
  EXPECT_EQ(answer(later), 0);
  // Still the one flush from the first op: the later op met the same outstanding write and added
  // none.
  EXPECT_EQ(hold_flushes.size(), 1u);
}

TEST_F(RegisterTest, AnEieioWaitsForQuietRings) {
  struct Case {
    const char* what;
    std::int64_t lmq_back, lsu_back;  // -1: no traffic
    bool held;
  };
  // The load-miss ring is read now and 4 cycles back, the load-store ring now
  // and 3 cycles back.
  const Case cases[] = {
      {"quiet", -1, -1, false},
      {"load misses now", 0, -1, true},
      {"load misses 4 back", 4, -1, true},
      {"load misses 3 back", 3, -1, false},
      {"load-store traffic 3 back", -1, 3, true},
      {"load-store traffic 4 back", -1, 4, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    // One sample in one slot is enough to hold the op if the step reads that slot. At cycle 10, a
    // load miss four back sits in slot 6 and holds, while one three back sits in slot 7 and is not
    // looked at.
    if (k.lmq_back >= 0) map_->delay_lmq_used[0][slot(k.lmq_back)].used = 1;
    if (k.lsu_back >= 0) map_->delay_fx_issue_lsu[0][slot(k.lsu_back)].used = 1;
    inst* o = leader({m::mapper::test_scoreboards_inst});
    // This opcode pair is the eieio instruction of the Power architecture.
    o->opcode = 31;
    o->opcode_ext = 854;
    run_cycles(1);
    EXPECT_EQ(answer(o), k.held ? 0 : 1);
    EXPECT_EQ(stalls(12), k.held ? 1 : 0);
  }
}

TEST_F(RegisterTest, FourThreadsDrainBeforeIsyncAndSync) {
  if (!kFour) GTEST_SKIP() << "four threads";
  // By the time the sync below is tested this sample is two cycles old, outside the window of one
  // cycle back and now. The sync's flush therefore comes from the load-store sample.
  map_->delay_lmq_used[0][slot(1)].used = 1;
  inst* isync = leader({m::mapper::test_scoreboards_inst});
  isync->isync_in_group_member = 1;
  run_cycles(1);
  EXPECT_EQ(answer(isync), 0);
  EXPECT_EQ(isync->held_at_dispatch, 2);
  EXPECT_EQ(stalls(11), 1);

  map_->delay_fx_issue_lsu[0][slot()].used = 1;  // a sync reads one cycle back and now
  inst* sync = leader({m::mapper::test_scoreboards_inst});
  sync->etype = 0x20000;
  // As with the scoreboard, the first op of an expanded sequence turns its hold into a flush, here
  // with the sync's code 46.
  sync->expand_seq = 1;
  run_cycles(1);
  ASSERT_EQ(hold_flushes.size(), 1u);
  EXPECT_EQ(hold_flushes[0].code, 46);
}

// The rails, through the whole admission test of a group whose other tests
// pass.
class RailTest : public RegisterTest {
 protected:
  // Builds a leader that runs the complete admission test, so a rail result also depends on the
  // other tests passing first.
  inst* group_of(int members) { return leader({m::mapper::test_grup_properties_inst}, members); }
  // Keeps the member's use flag and the group's writer total in step. Call it once for each member
  // and class: a second call would raise the total while the flag stays 1.
  void writes(int i, int cls) {
    group().op[i].reg[cls].use = 1;
    ++group().reg_type[cls].nwrite;
  }
  // The reject row the rails booked: thread row columns and the rail.
  void expect_hold(const inst* o, int column) {
    // A missing rail is a reject like a missing pool entry, hence -1 and logjam 1. lj_rename shows
    // that the rails caused it.
    EXPECT_EQ(answer(o), -1);
    EXPECT_EQ(stalls(column), 1);
    EXPECT_EQ(map_->test_grup_logjam, 1);
    EXPECT_EQ(map_->lj_rename, 1);
  }
};

TEST_F(RailTest, AnFpscrOnlyGroupNeedsNoRail) {
  // The rails are left empty on purpose: the group dispatches all the same, which shows that class
  // 5 looks at none of them.
  inst* o = group_of(1);
  writes(0, 5);
  run_cycles(1);
  EXPECT_EQ(answer(o), 1);
  EXPECT_EQ(group().assign_time, next_cycle() - 1);
  EXPECT_EQ(map_->lj_rename, 0);
}

TEST_F(RailTest, LinkAndCountWritersTakeTheRailsOfTheirRank) {
  struct Case {
    std::int64_t thread_group;
    std::int64_t second_rail;  // the rail the second writer tests
  };
  // Thread group 0 sends its rank 2 writer to rail 1, thread group 1 sends it to rail 2.
  const Case cases[] = {{0, 1}, {1, 2}};
  for (const Case& k : cases) {
    // One thread has no thread group 1, and four threads follow a rule of their own, tested next.
    if (kFour || (kThreads == 1 && k.thread_group == 1)) continue;
    SCOPED_TRACE(k.thread_group);
    SetUp();
    fill_rails();
    inst* o = group_of(2);
    o->trace_grup_ifu = k.thread_group;
    writes(0, 3);
    writes(1, 3);
    group().op[0].lkct_write = 1;
    group().op[1].lkct_write = 2;
    // Empties this single rail after fill_rails has filled the rest. The first writer still finds
    // its rail, so the hold and z point at the second writer's.
    map_->lkct[k.second_rail].s_index = 1000;
    run_cycles(1);
    expect_hold(o, 6);
    EXPECT_EQ(o->z, k.second_rail) << "the second writer's rail";
  }
}

TEST_F(RailTest, FourThreadBranchesOfRanksOneAndTwoTestRailTwo) {
  if (!kFour) GTEST_SKIP() << "four threads";
  fill_rails();
  inst* o = group_of(2);
  for (int i = 0; i < 2; ++i) {
    writes(i, 3);
    group().op[i].br = 1;
    group().op[i].lkct_write = i + 1;
  }
  map_->lkct[2].s_index = 1000;
  run_cycles(1);
  expect_hold(o, 6);
  EXPECT_EQ(o->z, 2);
}

TEST_F(RailTest, TheGprRailIsTestedBeforeTheFprRail) {
  fill_rails();
  inst* o = group_of(1);
  writes(0, 0);
  writes(0, 1);
  // With four threads the member's position, 0 here, picks the rail; otherwise the thread's
  // slot_grup index does.
  map_->gpr[0][kFour ? 0 : map_->slot_grup[0].index].s_index = 1000;
  run_cycles(1);
  expect_hold(o, 3);
  EXPECT_EQ(stalls(4), 0);
  EXPECT_EQ(st_->lj_rename_pool, 1);
}

TEST_F(RailTest, AnEmptyVectorRailBooksTheFloatingPointColumn) {
  fill_rails();
  inst* o = group_of(1);
  writes(0, 7);
  map_->vmx[0][0].s_index = 1000;
  run_cycles(1);
  expect_hold(o, 4);
  // The column is shared with the FPR rail, so the pool number, 8 for class 7, is what tells a
  // vector hold from a floating-point one.
  EXPECT_EQ(st_->lj_rename_pool, 8);
}

TEST_F(RailTest, TheUnifiedMapperRailHoldsFirst) {
  if (kFour) GTEST_SKIP() << "no unified-mapper test with four threads";
  inst* o = group_of(2);  // every class rail empty
  writes(0, 3);
  writes(1, 1);
  map_->umapper_buffer[0].s_index = 5;
  run_cycles(1);
  expect_hold(o, 13);
  EXPECT_EQ(o->u, 1) << "the FPR writer's position";
  // Both writers' class rails are empty as well. A class test that ran first would have booked the
  // link and count column 6.
  EXPECT_EQ(stalls(6), 0);
}

// A compare folded into its branch leaves the branch writing the CR field
// from a branch slot, which has no CR rail: the group needs a free entry of
// the pool for it, one more beside another target on its rail.
TEST_F(RailTest, ACrWriterInABranchSlotNeedsAFreeEntryOfThePool) {
  struct Case {
    const char* what;
    int members;      // a non-branch CR writer in slot 0 leads when there are two
    int free_entries;
    bool dispatches;
  };
  const Case cases[] = {
      {"the branch alone, one free entry", 1, 1, true},
      {"the branch alone, none free", 1, 0, false},
      {"beside a writer on its rail, one free entry", 2, 1, true},
      {"beside a writer on its rail, none free", 2, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    fill_rails();
    // With the branch alone every CR rail is emptied, so a dispatch proves that it needs none.
    // With two members the rails stay filled, because the writer in slot 0 does need its own.
    if (k.members == 1)
      for (auto& r : map_->cr) r.s_index = 1000;  // the branch looks at none
    inst* o = group_of(k.members);
    for (int i = 0; i < k.members; ++i) writes(i, 2);
    const int branch = k.members - 1;
    // Slot 6 is a branch slot. The branch is the last member: index 0 when alone, index 1 behind
    // the other writer.
    group().op[branch].slot = 6;
    group().op[branch].br = 1;
    // Occupies the whole pool, then frees the wanted number of entries from 30 on, so the count of
    // free entries is exact.
    for (auto& e : map_->cr_rename) e.valid = 1;
    for (int e = 0; e < k.free_entries; ++e) map_->cr_rename[30 + e].valid = 0;
    run_cycles(1);
    if (k.dispatches) {
      EXPECT_EQ(answer(o), 1);
      EXPECT_EQ(map_->lj_rename, 0);
    } else {
      expect_hold(o, 5);
      EXPECT_EQ(st_->lj_rename_pool, 3);
    }
  }
}

// A rail past its row stops the run with a line that names the member that
// needs it, not the group's leader.
TEST_F(RailTest, ARailOutsideItsRowStopsNamingTheMember) {
  struct Case {
    int cls;
    // Set to the table's size, the first index past its end. The CR case applies only if that
    // index is below 6, since from slot 6 on a CR writer is a branch and reads no rail.
    std::int64_t slot;
    const char* table;
    bool applies;
  };
  const Case cases[] = {
      {4, static_cast<std::int64_t>(std::size(map_->xer)), "xer rails", true},
      {2, static_cast<std::int64_t>(std::size(map_->cr)), "cr rails", std::size(map_->cr) < 6},  // a non-branch slot
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.table);
    if (!k.applies) continue;
    SetUp();
    fill_rails();
    group_of(2);
    writes(1, k.cls);
    group().op[1].slot = k.slot;
    // Differs from the leader's id of 100, so the expected line can match only if the message
    // takes its id from the member.
    group().op[1].iid = 101;
    group().op[1].trace_op = 0;
    // The run happens in a child process of the death test, so the stop ends the child and the
    // loop goes on to the next case.
    EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1),
                "ERROR: id 101 trace 0 slot " + std::to_string(k.slot) + ": " + k.table + " index " +
                    std::to_string(k.slot) + " lies outside its table");
  }
}

TEST_F(RailTest, AGprRailBeyondTheRowStopsWithItsLine) {
  if (kFour) GTEST_SKIP() << "four threads take the position itself";
  fill_rails();
  group_of(1);
  writes(0, 0);
  map_->slot_grup[0].index = std::size(map_->gpr[0]);
  EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1),
              "ERROR stalled gpr id 100 sub_id 0 trace 0 trace_grup 0 gpr slot TOO BIG " +
                  std::to_string(std::size(map_->gpr[0])) + " num 0 t");
}

// Sampling of the delay rings and the flush holds.
class DelayTest : public RegisterTest {};

TEST_F(DelayTest, APageTableFetchStartedNowSamplesNothing) {
  for (bool started_now : {true, false}) {
    SCOPED_TRACE(started_now);
    SetUp();
    // A fetch stamped with the cycle being sampled is not counted yet; one stamped a cycle earlier
    // is.
    st_->pteg_fetch[0].xtime = started_now ? next_cycle() : next_cycle() - 1;
    // A second value sampled in the same step. Finding 5 in both cases shows that the sampling ran
    // and that the 0 for the page-table fetch was its result.
    map_->flush[0].gct_used = 5;
    inst* o = leader({m::mapper::update_delay_array_inst});
    o->x = 9999;
    run_cycles(1);
    EXPECT_EQ(map_->delay_pteg_misses[0][slot(1)].used, started_now ? 0 : 1);
    EXPECT_EQ(map_->delay_gct_used[0][slot(1)].used, 5);
    EXPECT_EQ(answer(o), 1);
  }
}

// The statistics step's sample, started by an agent of the pass: an agent it
// starts after the sampling runs before the sample, and one that agent starts
// runs after it.
template <std::int64_t Use>
void use_fpscr(Ctx c) {
  c.self<model::mapper>()->fpscr_used = Use;
}
void use_fpscr_then_start_another(Ctx c) {
  use_fpscr<5>(c);
  // Started while the pass is under way, this agent queues behind the sample and so must not
  // affect it.
  kernel::spawn<&use_fpscr<6>>(kernel::type_id::ctrl, c.object);
}
void start_sampling_then_a_user(Ctx c) {
  model::start_delay_sampling(c.object);
  kernel::spawn<&use_fpscr_then_start_another>(kernel::type_id::ctrl, c.object);
}
// Installed during static initialisation, before the tests run. The test below then reaches the
// replacement by starting the ordinary reset_sw_ctrl method.
const bool starter = model::replace_method_for_test<&start_sampling_then_a_user>(m::mapper::reset_sw_ctrl);

TEST_F(DelayTest, TheStepsSampleTakesEveryThreadAfterTheAgentsStartedBeforeItsSecondAgent) {
  // The last thread is used so that a sampling loop that stopped early would leave 0 in the ring.
  map_->flush[kThreads - 1].gct_used = 9;
  // The three values date the sample: 3 in the ring would mean it was taken before the first user
  // ran, 6 that it came after the second. Only 5 is right.
  map_->fpscr_used = 3;
  start<model::ctrl>(m::mapper::reset_sw_ctrl, map_);
  run_cycles(1);
  const std::int64_t s = slot(1);
  EXPECT_EQ(map_->delay_gct_used[kThreads - 1][s].used, 9);
  EXPECT_EQ(map_->delay_fpscr_used[s].used, 5);
  EXPECT_EQ(map_->fpscr_used, 6);
  EXPECT_EQ(agents_with_data(kernel::type_id::bb), 0);  // both sampling agents ended
}

struct Hold {
  std::int64_t thread, code, id;
  bool released;
};
// Shared with ask_hold, which gets nothing but the context. Each case refills it before the cycle,
// and ask_hold writes the answer back into it.
Hold hold;

// Passes thread, flush code and id in the three dummy fields that check_flush_hold_ctrl works on,
// then waits for its answer. True means that the hold is over.
Task<> ask_hold(Ctx c) {
  auto* d = c.data<model::ctrl>();
  d->dummy = hold.thread;
  d->dummy1 = hold.code;
  d->dummy2 = hold.id;
  hold.released = co_await model::test(m::mapper::check_flush_hold_ctrl, c.object);
}

const bool replaced = model::replace_method_for_test<&ask_hold>(m::mapper::sort_out_flush_holds_ctrl);

TEST_F(DelayTest, AFlushHoldLastsWhileItsCauseDoes) {
  struct Case {
    const char* what;
    std::int64_t code;
    // A plain function pointer, so the lambdas in the table must not capture; they get the current
    // cycle through `now`.
    void (*set)(model::mapper&, model::L1Dcache&, model::stat_&, std::int64_t now);
    bool released;
  };
  const Case cases[] = {
      {"scoreboard {0, 0, 3}", 44, [](auto& m, auto&, auto&, auto) { m.dispatch[0].spr_score_board[2].count = 3; },
       false},
      {"scoreboard {0, 0, 0}", 44, [](auto&, auto&, auto&, auto) {}, true},
      {"isync drain: use only in the current slot", 45,
       [](auto& m, auto&, auto&, auto now) { m.delay_lmq_used[0][now % 32].used = 1; }, true},
      {"sync drain: use in the previous slot", 46,
       [](auto& m, auto&, auto&, auto now) { m.delay_fx_issue_lsu[0][(now - 1) % 32].used = 1; }, false},
      {"balance flush, demand miss 320 cycles old", 56,
       [](auto&, auto& dc, auto&, auto now) {
         // The age is the cycle run less xt. A demand miss keeps the hold up to and including 320
         // cycles; the next case, at 321, releases it. Four threads release in both.
         dc.LMQ[3].using_ = dc.LMQ[3].L2_miss_pending = 1;
         dc.L2_miss_counter[0].xt = now - 320;
       },
       kFour},
      {"balance flush, demand miss 321 cycles old", 62,
       [](auto&, auto& dc, auto&, auto now) {
         dc.LMQ[3].using_ = dc.LMQ[3].L2_miss_pending = 1;
         dc.L2_miss_counter[0].xt = now - 321;
       },
       true},
      {"balance flush, a prefetch-only miss", 56,
       [](auto&, auto& dc, auto&, auto now) {
         // As fresh as a miss can be, yet marked prefetched, so it does not keep the hold.
         dc.LMQ[3].using_ = dc.LMQ[3].L2_miss_pending = dc.LMQ[3].prefetched = 1;
         dc.L2_miss_counter[0].xt = now;
       },
       true},
      {"balance flush, a page-table fetch", 62,
       [](auto&, auto& dc, auto& st, auto now) {
         // No LMQ entry is in use here: the outstanding page-table fetch alone keeps the hold,
         // except with four threads.
         st.pteg_fetch[0].xtime = 1;
         dc.L2_miss_counter[0].xt = now;
       },
       kFour},
      {"code 50", 50, [](auto& m, auto&, auto&, auto) { m.dispatch[0].spr_score_board[0].count = 1; }, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    // `now` is the cycle that run_cycles is about to run, so the ages and ring slots set here are
    // exact when the check reads them.
    k.set(*map_, *dc_, *st_, next_cycle());
    hold = {0, k.code, 55, false};
    start<model::ctrl>(m::mapper::sort_out_flush_holds_ctrl, map_);
    run_cycles(1);
    EXPECT_EQ(hold.released, k.released);
  }
}

}  // namespace
}  // namespace dispatch_test
