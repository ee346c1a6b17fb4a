// The admission of a dispatch group by its leading op, the reject of a failed
// attempt, the end of a dispatch that goes no further, the stall windows and
// the BIQ tests.
#include <iterator>

#include "kernel/method.hpp"
#include "model/front/fetch_stats/slot_rows.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/gct_sets.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_taken.hpp"
#include "tests/model/mapper/dispatch/admission_fixture.hpp"

namespace dispatch_test {
namespace {

using kernel::Ctx;
using kernel::Task;
using model::inst;

constexpr std::int64_t kCapacity = kThreads == 1 ? 127 : kThreads == 2 ? 254 : kThreads == 4 ? 252 : 1016;
constexpr std::int64_t kMargin = kFour ? 4 : 6;
constexpr std::int64_t kUniqLimit = kFour ? 24 : 32;

// A group whose every test passes unless the test changes it.
class GroupTest : public AdmissionTest {
 protected:
  void SetUp() override {
    AdmissionTest::SetUp();
    fill_rails();
  }
  inst* attempt(int members = 1, std::int64_t t = 0) {
    return leader({m::mapper::test_grup_properties_inst}, members, t);
  }
  model::ifetch_unit* ifu() { return instance<model::ifetch_unit>("IFU"); }
  // Runs the attempt's first cycle: it passes (true) or is held in a reject.
  bool passes(const inst* o, int column) {
    run_cycles(1);
    EXPECT_EQ(answer(o) == 1, stalls(column) == 0) << "a pass books nothing, a hold its column";
    return answer(o) == 1;
  }
};

// Of the group's eight rename-class counts only FPSCR (5) and NON (6) are
// tested; op.reg holds the count of the class the walk ended at: the short
// one, or the last class when every test passes (op.y is written again by
// the later tests and the reject).
TEST_F(GroupTest, TheRenameCountWalkEndsAtTheShortClassOrTheLast) {
  struct Case {
    const char* what;
    std::int64_t fpscr_count;
    std::int64_t fpscr_used, non_used;  // the previous cycle's samples
    bool passes;
    std::int64_t y;
  };
  const std::int64_t non_full = std::size(map_->non_rename);
  const Case cases[] = {
      {"every class has room", 6, 0, 0, true, 7},
      {"FPSCR short", 6, 100, 0, false, 5},
      {"NON short", 6, 0, non_full, false, 6},
      {"NON short, no FPSCR count", 0, 100, non_full, false, 6},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    const std::int64_t before = (next_cycle() + 63) % 32;
    map_->delay_fpscr_used[before].used = k.fpscr_used;
    map_->delay_non_used[before].used = k.non_used;
    inst* o = attempt();
    for (std::int64_t y = 0; y < 8; ++y) group().reg_type[y].nwrite = y + 1;
    group().reg_type[5].nwrite = k.fpscr_count;
    run_cycles(1);
    EXPECT_EQ(answer(o) == 1, k.passes);
    EXPECT_EQ(o->reg, group().reg_type[k.y].nwrite) << "each class's count differs";
  }
}

TEST_F(GroupTest, TheLoadQueueShareOfAThread) {
  struct Case {
    const char* what;
    std::int64_t active, loads, count;  // count: the thread's LRQ entries, or the cache's with one active thread
    bool passes;
  };
  const std::int64_t share = kCapacity / 2;
  const Case cases[] = {
      {"a group without loads", 2, 0, kCapacity, true},
      {"two threads: the thread's share", 2, 1, share - kMargin, true},
      {"two threads: beyond the share", 2, 1, share - kMargin + 1, false},
      {"one thread: the whole capacity", 1, 1, kCapacity - kMargin, true},
      {"one thread: beyond", 1, 1, kCapacity - kMargin + 1, false},
  };
  for (const Case& k : cases) {
    if (kThreads == 1 && k.active == 2) continue;
    SCOPED_TRACE(k.what);
    SetUp();
    map_->ifetch_number_of_traces = k.active;
    inst* o = attempt();
    group().loads = k.loads;
    if (k.active == 1)
      dc_->load_q_used = k.count;
    else
      map_->flush[0].lrq_used = k.count;
    EXPECT_EQ(passes(o, 18), k.passes);
  }
}

TEST_F(GroupTest, ACompletionEntryFreedThisCycleIsNotUsable) {
  for (auto& e : map_->cmpl) e.valid = 1;
  map_->cmpl[3].valid = 0;
  map_->cmpl[3].ready_time = next_cycle();
  inst* o = attempt();
  EXPECT_FALSE(passes(o, 14));
  EXPECT_EQ(map_->lj_cmpl, 1);
  run_cycles(1);
  EXPECT_EQ(answer(o), kRetries ? 1 : 0) << "a retry takes it; two and eight threads give up the attempt";
}

// The completion-entry test reads only the entries the table's kept sets
// name as not valid: an entry freed while the group is held counts once its
// writer reports it, as the completion's release and the flush's free do.
TEST_F(GroupTest, TheCompletionEntryTestFollowsTheTablesKeptSets) {
  for (auto& e : map_->cmpl) e.valid = 1;
  model::GctSets::forget();  // the admission learns the entries written here
  inst* o = attempt();
  EXPECT_FALSE(passes(o, 14));
  map_->cmpl[5].valid = 0;
  map_->cmpl[5].ready_time = 0;
  model::GctSets::wrote(*map_, map_->cmpl[5]);
  run_cycles(1);
  if (!kRetries) {
    EXPECT_EQ(answer(o), 0) << "two and eight threads give up the attempt";
    o = attempt();
    run_cycles(1);
  }
  EXPECT_EQ(answer(o), 1);
  EXPECT_EQ(stalls(14), 1);
}

// Held on a full completion table, the group is rejected again every cycle,
// each cycle booking the test's row and the reject's counts, until the
// table's kept sets report a free entry; two and eight threads give up the
// attempt at the first reject.
TEST_F(GroupTest, AGroupHeldOnAFullCompletionTableBooksEveryHeldCycle) {
  for (auto& e : map_->cmpl) e.valid = 1;
  model::GctSets::forget();
  inst* o = attempt();
  if (!kRetries) {
    run_cycles(2);
    EXPECT_EQ(answer(o), 0);
    EXPECT_EQ(stalls(14), 1);
    return;
  }
  constexpr int kHeld = 4;
  for (int k = 1; k <= kHeld; ++k) {
    SCOPED_TRACE(k);
    const std::int64_t cycle = next_cycle();
    map_->test_grup_logjam = 0;
    run_cycles(1);
    EXPECT_EQ(answer(o), -1) << "held";
    EXPECT_EQ(stalls(14), k) << "the completion table's column";
    EXPECT_EQ(stalls(2), k) << "the reject's column";
    EXPECT_EQ(st_->dispatch_reject[0].count, k);
    EXPECT_EQ(o->dispatch_held, k);
    EXPECT_EQ(map_->test_grup_logjam, 2);
    EXPECT_EQ(map_->dispatch_info[o->trace_grup_ifu].failed, cycle);
  }
  map_->cmpl[5].valid = 0;
  map_->cmpl[5].ready_time = 0;
  model::GctSets::wrote(*map_, map_->cmpl[5]);
  run_cycles(1);
  EXPECT_EQ(answer(o), 1);
  EXPECT_EQ(stalls(14), kHeld);
  EXPECT_EQ(st_->dispatch_reject[0].count, kHeld);
}

TEST_F(GroupTest, BranchesStartTheBranchQueueBelowItsFirstOccupiedPosition) {
  struct Case {
    std::int64_t occupied;
    bool passes;
    std::int64_t start;  // refused: the branches left without a position (op.z), which the hold's flush sees
  };
  const Case cases[] = {{3, true, kFour ? 1 : 2}, {10, true, kFour ? 1 : 9}, {1, false, 1}, {0, false, 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.occupied);
    SetUp();
    inst* o = attempt();
    group().num_branches = 2;
    if (k.occupied < 10) map_->br_slot[k.occupied].iid = 5;
    EXPECT_EQ(passes(o, 16), k.passes);
    EXPECT_EQ(k.passes ? map_->grup_br_issue_q_start : o->z, k.start);
  }
}

// The FX/LS queue's test reads the positions by their taken bits, and a bit
// may outlive its entry: such a position is free.
TEST_F(GroupTest, TheFxQueueStartLiesBelowItsFirstHeldPosition) {
  struct Case {
    const char* what;
    std::int64_t stale, held;  // a taken bit without its entry, an entry with its bit (10: none)
    bool passes;
    std::int64_t start;
  };
  const Case cases[] = {
      {"a free queue", 10, 10, true, kFour ? 1 : 9},
      {"a bit that outlived its entry below a held position", 0, 4, true, kFour ? 1 : 3},
      {"a held position without room below it", 10, 1, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    inst* o = attempt();
    group().fx_issues = 2;
    model::issue::FxTaken& taken = model::issue::fx_taken(*map_);
    if (k.stale < 10) taken.half[0].add(static_cast<int>(k.stale));
    if (k.held < 10) {
      fx_entry(*map_, 1, k.held).iid = 5;
      taken.half[1].add(static_cast<int>(k.held));
    }
    EXPECT_EQ(passes(o, 20), k.passes);
    if (k.passes) EXPECT_EQ(map_->grup_fx_issue_q_start, k.start);
  }
}

TEST_F(GroupTest, TheUnifiedQueuesTakeAGroupUpToTheirLimit) {
  struct Case {
    const char* what;
    std::int64_t need;
    bool first_try, passes;
  };
  const Case cases[] = {
      {"up to the limit", 2, false, true},
      {"one above", 3, false, false},
      {"a first try counts 1 as 3", 1, true, false},
      {"a later try counts 1 as 1", 1, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    map_->unified_queue_count[0].count = kUniqLimit - 2;
    map_->first_try_dsp = k.first_try;
    inst* o = attempt();
    group().fx_side_issues[0].count = k.need;
    EXPECT_EQ(passes(o, 21), k.passes);
  }
}

TEST_F(GroupTest, TheMappingLimitHoldsForItsCycle) {
  map_->issued_too_many_uniq_xtime = next_cycle();
  inst* o = attempt();
  EXPECT_FALSE(passes(o, 22));
  run_cycles(1);
  EXPECT_EQ(answer(o), 1) << "the next cycle passes";
  EXPECT_EQ(stalls(22), 1);
}

TEST_F(GroupTest, AnExpandedOpShortOfTheBiqFlushesItsThread) {
  map_->dispatcher_busy[0].taken = 1;
  inst* o = attempt();
  o->expand_seq = 1;
  group().num_branches = 1;
  group().has_branch[0].iid = 55;  // no BIQ entry holds it
  run_cycles(1);
  ASSERT_EQ(hold_flushes.size(), 1u);
  EXPECT_EQ(hold_flushes[0].code, 57);
  EXPECT_EQ(map_->dispatcher_busy[0].taken, 0);
  EXPECT_EQ(map_->lj_biq, 0);
  EXPECT_FALSE(alive(o));

  SetUp();
  inst* later = attempt();
  group().num_branches = 1;
  group().has_branch[0].iid = 55;
  EXPECT_FALSE(passes(later, 15));
  EXPECT_TRUE(hold_flushes.empty());
}

TEST_F(GroupTest, AFullQueueOfTheLaterTestsStartsTwoThreadGroupsOver) {
  inst* o = attempt();
  group().fp_issues = 1;
  map_->fp_slot[0].iid = 9;
  const std::int64_t first = next_cycle();
  EXPECT_FALSE(passes(o, 23));
  run_cycles(1);
  EXPECT_EQ(map_->start_dsp_sb_wait, kRetries ? first : first + 1) << "the loop head starts every test";
  EXPECT_EQ(stalls(23), 2);
}

// Each later test that finds its resource short books its own code and
// column and leaves its own flag raised; the row beside it just passes.
TEST_F(GroupTest, EachShortResourceBooksItsCodeColumnAndFlag) {
  constexpr std::int64_t kBiqThreshold = kFour ? 31 : 79;
  struct Parts {
    model::mapper& map;
    model::stat_& st;
    model::L1Dcache& dc;
    model::Grup_tag& g;
  };
  struct Case {
    const char* what;
    void (*set)(const Parts&);
    bool passes;
    std::int64_t code;
    int column;
    std::int64_t model::mapper::*flag;
  };
  const Case cases[] = {
      {"BIQ fill: above the threshold with an older branch", [](const Parts& f) {
         f.st.biq_count[0].count = kBiqThreshold + 1;
       }, false, 9, 15, &model::mapper::lj_biq},
      {"BIQ fill: at the threshold", [](const Parts& f) {
         f.st.biq_count[0].count = kBiqThreshold;
       }, true, 0, 15, nullptr},
      {"CR queue: no room below the occupied position", [](const Parts& f) {
         f.g.has_cr_logicals = 2;
         f.map.cr_slot[1].iid = 5;
       }, false, 9, 17, &model::mapper::lj_biq},
      {"SRQ: one thread, the cache's count", [](const Parts& f) {
         f.map.ifetch_number_of_traces = 1;
         f.g.stores = 1;
         f.dc.store_q_used = kCapacity - kMargin + 1;
       }, false, 4, 19, &model::mapper::lj_store_q_used},
      {"SRQ: one thread at the capacity", [](const Parts& f) {
         f.map.ifetch_number_of_traces = 1;
         f.g.stores = 1;
         f.dc.store_q_used = kCapacity - kMargin;
       }, true, 0, 19, nullptr},
      {"SRQ: two threads, the thread's SRQ entries", [](const Parts& f) {
         f.map.ifetch_number_of_traces = 2;
         f.g.stores = 1;
         f.dc.complete[0].srq_used = kCapacity / 2 - kMargin + 1;
       }, false, 4, 19, &model::mapper::lj_store_q_used},
      {"FX queue: an entry of side 1 in the way", [](const Parts& f) {
         f.g.fx_issues = 2;
         model::issue::FxTaken& taken = model::issue::fx_taken(f.map);  // the bits known before the entry
         fx_entry(f.map, 1, 1).iid = 5;
         taken.half[1].add(1);  // as the placement marks its entry
       }, false, 5, 20, &model::mapper::lj_fx_issue_q},
      {"vector queue: a shared entry at the mirrored position", [](const Parts& f) {
         f.g.vmx_shared_issue[0].slot = 1;
         f.map.vmx_shared_slot[3].iid = 5;
       }, false, 10, 23, &model::mapper::lj_vmx_issue_q},
      {"vector queue: a shared entry at the same position", [](const Parts& f) {
         f.g.vmx_shared_issue[0].slot = 1;
         f.map.vmx_shared_slot[0].iid = 5;
       }, true, 0, 23, nullptr},
      {"vector queue: a private entry at the mirrored position", [](const Parts& f) {
         f.g.vmx_private_issue[1].slot = 1;
         f.map.vmx_private_slot[2].iid = 5;
       }, false, 10, 23, &model::mapper::lj_vmx_issue_q},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    inst* o = attempt();
    ifu()->BIQ[0].used = 1;  // a branch older than the leader holds an entry
    ifu()->BIQ[0].iid = o->id - 10;
    k.set({*map_, *st_, *dc_, group()});
    EXPECT_EQ(passes(o, k.column), k.passes);
    if (k.passes) continue;
    EXPECT_EQ(map_->test_grup_logjam, k.code);
    EXPECT_EQ(map_->*k.flag, 1);
    EXPECT_EQ(stalls(k.column, kThreads), 1) << "the all-threads row too";
  }
}

// A stall window holds the group without a code or column of its own.
TEST_F(GroupTest, AStallWindowHoldsWithoutACode) {
  const std::int64_t c = next_cycle();
  map_->block_dispatch[0] = {c, c + 1};
  inst* o = attempt();
  run_cycles(1);
  EXPECT_EQ(answer(o), -1);
  EXPECT_EQ(map_->test_grup_logjam, 0);
  EXPECT_EQ(map_->lj_vmx_issue_q, 1);
  EXPECT_EQ(o->dispatch_held, 1);
  EXPECT_EQ(st_->in_dispatch_path_time, c + 1);
  run_cycles(1);
  EXPECT_EQ(answer(o), kRetries ? 1 : 0) << "the window has closed";
}

TEST_F(GroupTest, AGroupRecordWithoutTheOpsTagStops) {
  inst* o = attempt();
  group().ggtag = o->gtag + 1;
  EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1), " first inst id 100 tr 0 couldnt find grup gtag 7 ggtag 8");
}

TEST_F(GroupTest, AFlushedLeaderEndsAtTheNextFlushCheck) {
  map_->flush[0].on = 1;
  map_->flush[0].id = 500;
  inst* o = attempt();
  o->id = 0;  // an op without an id is behind every flush
  run_cycles(1);
  EXPECT_EQ(answer(o), -1);
  EXPECT_EQ(o->x, 3) << "in the end of its dispatch";
  run_cycles(4);
  EXPECT_FALSE(alive(o));
}

// The reject.
class RejectTest : public AdmissionTest {
 protected:
  inst* rejected(std::int64_t t = 0) { return leader({m::mapper::dispatch_reject_inst}, 1, t); }
};

TEST_F(RejectTest, ARejectBooksTheAttemptWaitsACycleAndAnswersPerBuild) {
  inst* o = rejected();
  map_->first_try_dsp = 1;
  run_cycles(1);
  EXPECT_EQ(answer(o), -1) << "waiting";
  EXPECT_EQ(map_->dispatch[0].dispatch_state, 2);
  EXPECT_EQ(stalls(2), 1);
  EXPECT_EQ(st_->dispatch_reject[0].count, 1);
  EXPECT_EQ(map_->first_try_dsp, 0);
  EXPECT_EQ(map_->dispatch_stalls, 1) << "the balance decision's first pass";
  run_cycles(1);
  EXPECT_EQ(answer(o), kRetries ? 1 : 0);
}

TEST_F(RejectTest, NoBalanceDecisionInTheCycleOfTheLastBalanceFlush) {
  map_->balanced_flush_other_guy_time = next_cycle();
  rejected();
  run_cycles(1);
  EXPECT_EQ(map_->dispatch_stalls, 0);
  EXPECT_EQ(stalls(2), 1);
}

TEST_F(RejectTest, AShortVirtualRoomBlocksTheNextCycle) {
  run_cycles(31 - next_cycle());
  ASSERT_EQ(next_cycle(), 31);
  dc_->store_q_used = dc_->complete[0].srq_used = 100000;
  rejected();
  run_cycles(1);
  EXPECT_EQ(map_->block_dispatch_lsrq[0].xtime, 32);
}

// The marks have no reader in a run that reads no power row: none is written.
TEST_F(RejectTest, TheStageSlotMarksOfTheRejectedOp) {
  struct Case {
    std::int64_t slot, etype, access;
    bool power;  // the run reads the power rows
    std::int64_t mark, uniq_mark;  // -1: not written
  };
  const Case cases[] = {
      {3, kFixedPoint, 1, true, 1, 1},     {9, kFixedPoint, 0, true, 0, 0},
      {3, kFixedPoint, 2, true, 1, -1},    {3, kFloatingPoint, 2, true, 1, 1},
      {3, kFixedPoint, 1, false, -1, -1},  {9, kFixedPoint, 0, false, -1, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.slot << (k.power ? " power" : ""));
    SetUp();
    st_->power_scroll2 = k.power ? 1 : 0;
    st_->dispatch_stage_slot[k.slot].slot = st_->dispatch_stage_slot_uniq[1][k.slot].slot = -1;
    model::fetch_stats::slot_rows_written = model::fetch_stats::slot_blocks_written = 0;
    inst* o = rejected();
    o->groop_slot = k.slot;
    o->etype = k.etype;
    o->access = k.access;
    o->myside = 1;
    run_cycles(1);
    EXPECT_EQ(st_->dispatch_stage_slot[k.slot].slot, k.mark);
    EXPECT_EQ(st_->dispatch_stage_slot_uniq[1][k.slot].slot, k.uniq_mark);
    // A written side row is marked for the sampling's clear.
    EXPECT_EQ((model::fetch_stats::slot_rows_written >> 1 & 1) != 0, k.uniq_mark != -1);
    // So is the core row's block of the slot, and no other.
    const std::uint32_t block = std::uint32_t{1} << (k.slot / model::fetch_stats::kSlotBlock);
    EXPECT_EQ(model::fetch_stats::slot_blocks_written, k.mark != -1 ? block : 0u);
  }
}

TEST_F(RejectTest, AnOpFlushedDuringTheWaitEndsItsDispatchWithoutPhantoms) {
  inst* o = rejected();
  group().fx_issue[0].slot = 1;
  group().has_trace[0].iid = o->id;
  run_cycles(1);
  map_->flush[0].on = 1;
  map_->flush[0].id = o->id - 1;
  run_cycles(1);
  EXPECT_EQ(answer(o), -1);
  EXPECT_EQ(group().fx_issue[0].phantom, 0);
  EXPECT_EQ(group().has_trace[0].iid, kRetries ? o->id : 0);
  run_cycles(4);
  EXPECT_FALSE(alive(o));
}

// The end of a dispatch that goes no further.
class CleanUpTest : public AdmissionTest {};

TEST_F(CleanUpTest, TheOpHoldsItsDispatchResourcesFourCycles) {
  run_cycles(4 - next_cycle());
  const std::int64_t T = next_cycle();
  ASSERT_EQ(T, 4);
  map_->decoder_cyc_stall[4].xt = 4;
  for (auto& s : map_->serializer) s.taken = 1;
  for (auto& s : map_->dispatcher_busy) s.taken = 1;
  inst* o = leader({m::mapper::clean_up_dispatch_inst}, 1, kThreads - 1);
  for (int c = 0; c < 4; ++c) {
    run_cycles(1);
    EXPECT_EQ(map_->serializer[o->trace_grup_ifu].taken, 1) << c;
    EXPECT_EQ(map_->lj_vmx_issue_q, 1);
  }
  run_cycles(1);
  EXPECT_FALSE(alive(o));
  EXPECT_EQ(map_->lj_vmx_issue_q, 0);
  for (std::size_t g = 0; g < std::size(map_->serializer); ++g) {
    const bool freed = kRetries || static_cast<std::int64_t>(g) == o->trace_grup_ifu;
    EXPECT_EQ(map_->serializer[g].taken, freed ? 0 : 1) << g;
    EXPECT_EQ(map_->dispatcher_busy[g].taken, freed ? 0 : 1) << g;
  }
  EXPECT_EQ(map_->decoder_cyc_stall[9].xt_block, 9);
  EXPECT_EQ(map_->decoder_cyc_stall[0].xt_block, 10);
}

// The stall windows.
class WindowTest : public AdmissionTest {
 protected:
  // The answer of an op that asks in the next cycle.
  std::int64_t ask() {
    inst* o = leader({m::mapper::test_delay_dispatch_inst});
    run_cycles(1);
    return answer(o);
  }
};

TEST_F(WindowTest, AVirtualQueueMarkBlocksTheCycleItNames) {
  const std::int64_t c = next_cycle();
  map_->block_dispatch_lsrq[(c + 1) % 32].xtime = c + 1;
  EXPECT_EQ(ask(), 1);
  EXPECT_EQ(ask(), 0);
  EXPECT_EQ(stalls(17), 1);
  EXPECT_EQ(stalls(18), 1);
  EXPECT_EQ(ask(), 1);
  run_cycles(c + 33 - next_cycle());
  EXPECT_EQ(ask(), 1) << "a stale mark in the same slot";
}

TEST_F(WindowTest, AHoldWindowIsHalfOpen) {
  const std::int64_t c = next_cycle();
  map_->block_dispatch[0] = {c, c + 4};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(ask(), 0) << k;
  EXPECT_EQ(ask(), 1);
  EXPECT_EQ(stalls(24), 4);
}

TEST_F(WindowTest, TheMarkDecidesWhenBothBlock) {
  const std::int64_t c = next_cycle();
  map_->block_dispatch_lsrq[c % 32].xtime = c;
  map_->block_dispatch_grup[0] = {c, c + 1};
  EXPECT_EQ(ask(), 0);
  EXPECT_EQ(stalls(17), 1);
  EXPECT_EQ(stalls(24), 0);
}

// The BIQ tests, asked of a thread's fetch unit.
model::MethodId biq_method;
std::int64_t biq_answer;

Task<> ask_biq(Ctx c) { biq_answer = co_await model::call(biq_method, c.object); }

const bool replaced = model::replace_method_for_test<&ask_biq>(m::ifetch_unit::flush_px_link_stack_inst);

class BiqTest : public AdmissionTest {
 protected:
  model::ifetch_unit* ifu() { return instance<model::ifetch_unit>("IFU"); }
  void entry(int k, std::int64_t used, std::int64_t iid, std::int64_t btag) {
    ifu()->BIQ[k].used = used;
    ifu()->BIQ[k].iid = iid;
    ifu()->BIQ[k].btag = btag;
  }
  std::int64_t ask(model::MethodId id, std::int64_t x, inst** op = nullptr) {
    biq_method = id;
    biq_answer = -1;
    auto* o = start<inst>(m::ifetch_unit::flush_px_link_stack_inst, ifu());
    keep(o);
    o->x = o->id = x;
    run_cycles(1);
    if (op) *op = o;
    return biq_answer;
  }
};

TEST_F(BiqTest, TheQueueAnswersFromItsFirstUsedMatch) {
  entry(2, 0, 70, 1);
  entry(5, 1, 60, 2);
  entry(9, 1, 70, 3);
  entry(11, 1, 70, 4);
  EXPECT_EQ(ask(m::ifetch_unit::check_biq_inst, 70), 1);
  EXPECT_EQ(ask(m::ifetch_unit::check_biq_inst, 65), 0);
  EXPECT_EQ(ask(m::ifetch_unit::biq_full_since_me_inst, 70), 1) << "only older or equal branches";
  EXPECT_EQ(ask(m::ifetch_unit::biq_full_since_me_inst, 69), 0);
  inst* o = nullptr;
  ask(m::ifetch_unit::assign_late_biq_inst, 70, &o);
  EXPECT_EQ(o->btag, 3) << "the lower of two entries; an unused one never matches";
  EXPECT_EQ(o->y, 9);
}

TEST_F(BiqTest, ABranchWithoutAnEntryStops) {
  entry(4, 0, 70, 1);
  biq_method = m::ifetch_unit::assign_late_biq_inst;
  auto* o = start<inst>(m::ifetch_unit::flush_px_link_stack_inst, ifu());
  o->id = 70;
  EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1), " br dispatched without a BIQ \\?\\?\\? id 70 time");
}

}  // namespace
}  // namespace dispatch_test
