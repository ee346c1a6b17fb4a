// The flush of a mispredicted branch, run as misprediction detection runs it
// (a sub-call on the branch's fetch unit): its counts and flush record, the
// hold agents it leaves for the mapper, the repair of the global history from
// the branch's fetch-time snapshot and its true outcome, and the restore of
// the history at the refetch point of a flush. The methods of the mapper and
// the link-stack repair stand in as recorders.
#include <gmock/gmock.h>
#include <unistd.h>

#include "model/common/common.hpp"
#include "tests/model/front/branch/branch_fixture.hpp"

namespace branch_test {
namespace {

using kernel::Ctx;
using kernel::Task;
using model::inst;
using testing::ExitedWithCode;
using testing::HasSubstr;

constexpr bool kFourThreads = CORVANE_THREADS == 4;

// What a stand-in saw at its latest call.
struct Seen {
  int calls = 0;
  std::int64_t cycle = -1, id = -1, trace = -1, x = -1, y = -1;
  const void* data = nullptr;
};
enum Standin { kFlushRenames, kDelayCompletion, kDelayDispatch, kLinkRepair, kPointerReset, kPatternRestore, kCount };
Seen seen[kCount];

template <int N, class Data>
Task<> record(Ctx c) {
  const Data& d = *c.data<Data>();
  Seen& s = seen[N];
  ++s.calls;
  s.cycle = static_cast<std::int64_t>(model::cycle());
  s.id = d.id;
  s.trace = d.trace;
  s.x = d.x;
  s.y = d.y;
  s.data = &d;
  co_return;
}

const bool standins =
    model::replace_method_for_test<&record<kFlushRenames, inst>>(m::mapper::flush_renames_and_cmpl_inst) &&
    model::replace_method_for_test<&record<kDelayCompletion, model::ref>>(m::mapper::delay_completion_ref) &&
    model::replace_method_for_test<&record<kDelayDispatch, model::ref>>(m::mapper::delay_dispatch_ref) &&
    model::replace_method_for_test<&record<kLinkRepair, inst>>(m::ifetch_unit::correct_br_link_stack_inst) &&
    model::replace_method_for_test<&record<kPointerReset, inst>>(m::ifetch_unit::flush_px_link_stack_inst) &&
    model::replace_method_for_test<&record<kPatternRestore, inst>>(m::br_unit::restore_pattern_cache_inst);

constexpr std::int64_t kGroup = 2;      // the branch's GCT entry
constexpr std::int64_t kSubGroup = 1;   // and sub-group
constexpr std::int64_t kArchId = 77;

class BranchFlush : public BranchTest {
 protected:
  void SetUp() override {
    BranchTest::SetUp();
    for (Seen& s : seen) s = {};
  }

  // A mispredicted branch of thread 0 whose fetch-time ring held 10 .. 13 at
  // positions 0 .. 3, its own value (clock 6) the 12.
  inst* branch(std::int64_t id, std::int64_t type = 3, std::int64_t taken = 1, std::int64_t iaddr = 0x1000) {
    auto* b = record<inst>();
    b->id = id;
    b->br_type = type;
    b->actually_taken = taken;
    b->iaddr = iaddr;
    b->cmpl_index = kGroup;
    b->cmpl_sub_index = kSubGroup;
    b->arch_id = kArchId;
    model::Flush_info_tag& g = b->flush_info;
    for (int k = 0; k < 4; ++k) g.ghist[k].pat = 10 + k;
    g.gclock = 6;
    g.global_pattern = 40;
    g.compress_flag = 1;
    g.no_br_counter = 9;
    return b;
  }

  void flush(inst* b) { sub_call(m::ifetch_unit::flush_and_correct_br_inst, ifu, b); }
  void correct(inst* b) { sub_call(m::ifetch_unit::correct_global_pattern_inst, ifu, b); }
  void restore(inst* b) { sub_call(m::ifetch_unit::restore_global_pattern_inst, ifu, b); }

  // The ring entry of cycle c + j, for the last cycle's c.
  std::int64_t ring(std::int64_t j) const { return ifu->ghist[(last_cycle() + j) % 4].pat; }

  std::int64_t power_flush(int column) const { return st->POWER_FLUSH[0][column].count; }
};

TEST_F(BranchFlush, CountsMarksTheFlushRecordAndLeavesTheRepairsAndHoldsBehind) {
  st->BHT_ACC[1].count = 4;
  map->flush[0] = {};
  map->flush[0].si_gtag = 6;
  map->flush[0].br_gtag = 6;
  map->flush[0].context_switch = 1;
  map->complete[0].cur_gtag = 31;
  map->cmpl[kGroup].sub_gid[3].gid = 31;
  inst* b = branch(500);
  flush(b);
  const std::int64_t c = last_cycle();
  EXPECT_EQ(st->flush_type[0].type, 3);
  EXPECT_EQ(st->BHT_ACC[1].count, 5);
  EXPECT_EQ(b->writing_BHT, 2);
  EXPECT_EQ(st->POWER_FLUSH_TOT[5].count, 1);
  EXPECT_EQ(st->any_flush_tr[0].count, 1);
  EXPECT_EQ(st->any_flush[c % 20].tstamp, c);
  const model::Flush_tag& f = map->flush[0];
  EXPECT_EQ(f.id, 500);
  EXPECT_EQ(f.on, 1);
  EXPECT_EQ(f.br_gtag, 0);
  EXPECT_EQ(f.si_gtag, 0);
  EXPECT_EQ(f.context_switch, 0) << "the thread's current group is one of the entry's";
  // The link stack is repaired by an agent of its own on a copy of the branch.
  EXPECT_EQ(seen[kLinkRepair].calls, 1);
  EXPECT_EQ(seen[kLinkRepair].id, 500);
  EXPECT_EQ(seen[kLinkRepair].cycle, c);
  EXPECT_NE(seen[kLinkRepair].data, b);
  EXPECT_EQ(seen[kFlushRenames].calls, 1);
  EXPECT_EQ(seen[kFlushRenames].data, b);
  for (Standin h : {kDelayCompletion, kDelayDispatch}) {
    EXPECT_EQ(seen[h].calls, 1) << h;
    EXPECT_EQ(seen[h].cycle, c) << h;
    EXPECT_EQ(seen[h].trace, 0) << h;
    EXPECT_EQ(seen[h].id, 500) << h;
  }
  EXPECT_EQ(seen[kDelayCompletion].x, 2);
  EXPECT_EQ(seen[kDelayCompletion].y, 5);
  // The history was repaired too: the branch's own value shifted, a taken 1 appended.
  EXPECT_EQ(ring(1), 12 * 2 + 1);
}

TEST_F(BranchFlush, TheContextSwitchMarkStaysWhenTheThreadsCurrentGroupIsNotInTheEntry) {
  map->flush[0].context_switch = 1;
  map->complete[0].cur_gtag = 0;  // an empty sub-group tag is no match
  flush(branch(500));
  EXPECT_EQ(map->flush[0].context_switch, 1);
}

TEST_F(BranchFlush, DispatchIsHeldOneCycleAfterTheLastOperationOfItsSubGroupElseSixCyclesFromFourOn) {
  struct Case {
    std::int64_t last_id;
    std::int64_t delay, length;
  };
  for (const Case& k : {Case{kArchId, 0, 1}, Case{kArchId + 1, 4, 6}}) {
    map->cmpl[kGroup].grp_max_id[kSubGroup].iid = k.last_id;
    flush(branch(500));
    EXPECT_EQ(seen[kDelayDispatch].x, k.delay) << k.last_id;
    EXPECT_EQ(seen[kDelayDispatch].y, k.length) << k.last_id;
  }
}

TEST_F(BranchFlush, EachKindOfBranchCountsInItsOwnFlushColumnAndOtherKindsAreRuntimeErrors) {
  struct Case {
    std::int64_t type;
    int column;
  };
  for (const Case& k : {Case{3, 6}, Case{4, 7}, Case{5, 7}, Case{6, 8}, Case{7, 8}}) {
    const std::int64_t before = power_flush(k.column);
    flush(branch(500, k.type));
    EXPECT_EQ(power_flush(k.column), before + 1) << k.type;
  }
  EXPECT_EQ(power_flush(5), 5);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        flush(branch(500, 2));
      },
      ExitedWithCode(1), HasSubstr("(RUNTIME_CODE_ERROR) code 15 at line"));
}

TEST_F(BranchFlush, InDelayedModeTheFlushRecordIsNotSwitchedOn) {
  map->delayed_flushing = 1;
  map->flush[0].on = 0;
  flush(branch(500));
  EXPECT_EQ(map->flush[0].id, 500);
  EXPECT_EQ(map->flush[0].on, 0);
}

TEST_F(BranchFlush, AtTheTracesEndOnlyARealBranchClearsTheRestartMark) {
  st->end_of_trace_option2 = 1;
  st->kill_on[0].restart = 1;
  flush(branch(800000005));
  EXPECT_EQ(st->kill_on[0].restart, 1) << "a wrong-path branch";
  flush(branch(500));
  EXPECT_EQ(st->kill_on[0].restart, 0);
}

TEST_F(BranchFlush, TheRecentFlushRingKeepsTwentyCycles) {
  run_cycles(3);
  flush(branch(500));
  const std::int64_t c = last_cycle();
  run_cycles(18);
  flush(branch(501));
  EXPECT_EQ(st->any_flush[c % 20].tstamp, c) << "c + 19 has a slot of its own";
  EXPECT_EQ(st->any_flush[(c + 19) % 20].tstamp, c + 19);
  flush(branch(502));
  EXPECT_EQ(st->any_flush[c % 20].tstamp, c + 20) << "c + 20 overwrites c";
  EXPECT_EQ(st->any_flush[(c + 1) % 20].tstamp, 999000000) << "a slot no flush wrote keeps its start value";
}

// The flush's debug lines exist in the builds with scroll prints only.
TEST_F(BranchFlush, TheFlushLinePrintsUnderItsDebugBit) {
  for (std::int64_t level : {2, 4}) {
    st->flush_debug = level;
    testing::internal::CaptureStderr();
    flush(branch(500));
    const std::string err = testing::internal::GetCapturedStderr();
    if (level == 2 && kScrollPrints)
      EXPECT_THAT(err, HasSubstr("FLUSH -- BRANCH flush - id 500 trace 0 at "));
    else
      EXPECT_EQ(err, "");
  }
}

TEST_F(BranchFlush, TheHistoryRepairPrintsItsTwoHalvesOfALineUnderBhtPrint) {
  for (std::int64_t on : {1, 0}) {
    st->bht_print = on;
    testing::internal::CaptureStderr();
    correct(branch(500));
    const std::string err = testing::internal::GetCapturedStderr();
    if (on != 0 && kScrollPrints) {
      EXPECT_THAT(err, HasSubstr(" BRupgv: id      500 ghv        c iaddr     1000 "));  // its own value, 12
      EXPECT_THAT(err, HasSubstr(" ghv       19 t "));  // 12 and a taken outcome
      EXPECT_THAT(err, testing::EndsWith(" \n"));
    } else {
      EXPECT_EQ(err, "");
    }
  }
}

TEST_F(BranchFlush, WithOneThreadTheFlushDrawsTheNextSteeringSide) {
  if (CORVANE_THREADS != 1) GTEST_SKIP() << "one-thread steering";
  bool drew[2] = {false, false};
  for (int n = 0; n < 20; ++n) {
    map->uniq_toggle_same_count = 5;
    map->next_gen_side = 7;
    flush(branch(500));
    ASSERT_TRUE(map->next_gen_side == 0 || map->next_gen_side == 1) << map->next_gen_side;
    drew[map->next_gen_side] = true;
    EXPECT_EQ(map->uniq_toggle_same_count, 0);
  }
  EXPECT_TRUE(drew[0] && drew[1]);
}

// The history repair, by outcome and address of the branch (own value h = 12,
// the snapshot's next values 13, 10, 11; pad 3 of value 0x15 at fetch).
struct HistoryCase {
  const char* name;
  std::int64_t taken, iaddr;
  std::int64_t now, next;    // ring entries of this cycle and the next
  std::int64_t pad;          // pad_ghv_cosk left (the pad value moves with a not-taken branch)
  bool shifts;               // global_pattern + 1 and compress_flag toggled
};

class HistoryRepair : public BranchFlush, public testing::WithParamInterface<HistoryCase> {};

TEST_P(HistoryRepair, PutsBackTheSnapshotAndTheTrueOutcome) {
  const HistoryCase& k = GetParam();
  ifu->pad_ghv_cosk = 9;
  ifu->pad_ghv_cosk_val = 0x99;
  ifu->big_ghv[0].pat = 4;
  inst* b = branch(500, 3, k.taken, k.iaddr);
  b->pad_ghv = 3;
  b->pad_ghv_val = 0x15;
  correct(b);
  EXPECT_EQ(ring(0), k.now);
  EXPECT_EQ(ring(1), k.next);
  EXPECT_EQ(ring(2), 10) << "the snapshot's later entries follow";
  EXPECT_EQ(ring(3), 11);
  EXPECT_EQ(ifu->pad_ghv_cosk, k.pad);
  EXPECT_EQ(ifu->pad_ghv_cosk_val, kFourThreads || k.taken ? 0x99 : 0x15);
  EXPECT_EQ(ifu->global_pattern, k.shifts ? 41 : 40);
  EXPECT_EQ(ifu->compress_flag, k.shifts ? 0 : 1);
  EXPECT_EQ(ifu->big_ghv[0].pat, k.taken ? 5 : 4);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, HistoryRepair,
    kFourThreads ? testing::Values(HistoryCase{"Taken", 1, 0x1000, 12, 12 * 2 + 1, 9, true},
                                   HistoryCase{"NotTakenInTheLastWordSlot", 0, 0x101c, 12, 12 * 2, 9, true},
                                   HistoryCase{"NotTaken", 0, 0x1018, 12, 12, 9, false})
                 : testing::Values(HistoryCase{"Taken", 1, 0x1000, 12 << 3, (12 << 3) * 2 + 1, 0, true},
                                   HistoryCase{"NotTakenInTheLastWordSlot", 0, 0x101c, 12, 13, 4, true},
                                   HistoryCase{"NotTaken", 0, 0x1018, 12, 12, 3, false}),
    [](const testing::TestParamInfo<HistoryCase>& p) { return std::string(p.param.name); });

TEST_F(BranchFlush, ThePatternCacheIsRestoredOnlyWhenAskedAndOtherSwitchValuesAreRuntimeErrors) {
  for (std::int64_t on : {0, 1}) {
    bru->bcctr_restore_on_flush = on;
    correct(branch(500));
    restore(branch(501));
    EXPECT_EQ(seen[kPatternRestore].calls, 2 * on) << on;
  }
  bru->bcctr_restore_on_flush = 2;
  EXPECT_EXIT(
      {
        dup2(2, 1);
        restore(branch(501));
      },
      ExitedWithCode(1), HasSubstr("(RUNTIME_CODE_ERROR) code 15 at line"));
}

TEST_F(BranchFlush, ADirectionOtherThanTakenOrNotIsARuntimeError) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        correct(branch(500, 3, 2));
      },
      ExitedWithCode(1), HasSubstr("(RUNTIME_CODE_ERROR) code 15 at line"));
}

TEST_F(BranchFlush, TheRestorePutsTheOperationsOwnValueAtTheNextCyclesEntry) {
  for (std::int64_t clock : {4, 5, 6, 7}) {
    inst* op = branch(600);
    op->flush_info.gclock = clock;
    op->pad_ghv = 2;
    op->pad_ghv_val = 0x6;
    ifu->pad_ghv_cosk = ifu->pad_ghv_cosk_val = 0;
    restore(op);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(ring(1 + j), 10 + (clock + j) % 4) << clock << " " << j;
    EXPECT_EQ(ifu->global_pattern, 40);
    EXPECT_EQ(ifu->compress_flag, 1);
    EXPECT_EQ(ifu->no_br_counter, 9);
    EXPECT_EQ(ifu->pad_ghv_cosk, kFourThreads ? 0 : 2);
    EXPECT_EQ(ifu->pad_ghv_cosk_val, kFourThreads ? 0 : 0x6);
    EXPECT_EQ(map->flush[0].restored_ghv_xt, last_cycle());
  }
  EXPECT_EQ(seen[kPointerReset].calls, 4);
  EXPECT_EQ(seen[kPointerReset].id, 600);
}

TEST_F(BranchFlush, RestoresOfOneCycleCountOnce) {
  run_cycles(3);  // a unit's last restore starts at cycle 0
  restore(branch(600));
  EXPECT_EQ(st->POWER_IFU[16].count, 1);
  EXPECT_EQ(ifu->restored_LK_t, last_cycle());
  // Two refetch points of the thread in the next cycle.
  for (inst* op : {branch(601), branch(602)})
    T_inject(op, ifu, &kernel::MethodOf<&probe<model::ifetch_unit, inst>>::entry, 1.0);
  run_cycles(1);
  EXPECT_EQ(seen[kPointerReset].calls, 3);
  EXPECT_EQ(st->POWER_IFU[16].count, 2);
}

}  // namespace
}  // namespace branch_test
