// Group completion: the serializer hand-over, the completion rules and their
// charges, the flush exits, merged entries, the architected progress, the
// entry release and the empty-GCT watch.
#include <ostream>
#include <string>

#include "model/common/group_wait.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/mapper/dispatch/gct_sets.hpp"
#include "tests/model/mapper/completion/group_fixture.hpp"

namespace completion_test {
namespace {

constexpr bool kFourThreads = CORVANE_THREADS == 4;

class GroupCompletionTest : public GroupTest {
 protected:
  // The table's kept sets as its entries give them: every write of an entry's
  // valid or group count is reported.
  void expect_sets_kept() {
    EXPECT_EQ(model::GctSets::of(*map), model::GctSets::counted(*map));
  }
};

TEST_F(GroupCompletionTest, AThreadCompletesOneGroupPerCycleThroughTheSerializer) {
  entry(3, 0, 500, 40);
  entry(4, 0, 504, 41);
  group(3);
  group(4);
  run_until(kStart);
  EXPECT_EQ(map->complete[0].cmpl_gtag, 40);
  EXPECT_EQ(map->complete[0].cur_gtag, 40);
  run_until(kStart + 1);
  EXPECT_EQ(map->complete[0].cmpl_gtag, 41);
  EXPECT_EQ(st->grup_cmpl[0].count, 2);
  EXPECT_EQ(l1->complete[0].cur_iid, 504);
  EXPECT_EQ(map->complete[0].last_cmpl_index, 4);
}

// Groups asleep behind the serializer's holder: a flush of the youngest wakes
// only it, and each release wakes the next group in turn, which takes it.
TEST_F(GroupCompletionTest, SleepingGroupsTakeTheSerializerInTurnPastAFlushedOne) {
  model::Cmpl_tag& holder = entry(3, 0, 500, 40, 1);
  entry(4, 0, 504, 41);
  entry(5, 0, 508, 42);
  entry(6, 0, 512, 43);
  for (std::int64_t ci = 3; ci <= 6; ++ci) group(ci);
  run_until(kStart + 2);
  map->flush[0].on = 1;
  map->flush[0].id = 511;  // group 43 only
  model::wake_flushed_waiters(*map, 0);
  run_until(kStart + 3);
  EXPECT_EQ(map->cmpl[6].valid, 0);
  EXPECT_EQ(map->cmpl[5].valid, 1);
  map->flush[0].on = 0;
  holder.count[0].count = 0;
  std::int64_t t = kStart + 3;
  for (const std::int64_t gtag : {40, 41, 42}) {
    while (map->complete[0].cmpl_gtag != gtag && t < kStart + 20) run_until(++t);
    EXPECT_EQ(map->complete[0].cmpl_gtag, gtag) << "at " << t;
  }
  EXPECT_EQ(st->grup_cmpl[0].count, 3);
}

TEST_F(GroupCompletionTest, AFinishedGroupIsHeldWhenItsThreadGroupCompletedThisCycle) {
  entry(3, 0, 500, 40);
  map->complete[0].last_pmu_t = kStart - 3;
  map->cmpl_limit[0][kStart % 16].xtime = kStart;
  group(3);
  run_until(kStart);
  EXPECT_EQ(map->complete[0].cmpl_gtag, 0);
  EXPECT_EQ(st->grup_cmpl_stall[0].count, 1);
  EXPECT_EQ(cpi(0, 10), 3);
  run_until(kStart + 1);
  EXPECT_EQ(map->complete[0].cmpl_gtag, 40);
  EXPECT_EQ(cpi(0, 11), 1);
}

TEST_F(GroupCompletionTest, AGroupBeyondTheCyclesLimitIsHeldWithReason96AlsoAfterACastoutHold) {
  if constexpr (CORVANE_THREADS == 1 || kFourThreads) GTEST_SKIP() << "needs two threads and castout holds";
  fetch_side.cycle_count_preset = 1;
  entry(3, 0, 500, 40);
  entry(4, 1, 700, 60);
  map->castout_hold_cmpl[0][kStart % 16].xtime = kStart;
  group(3);
  group(4);
  run_until(kStart);
  EXPECT_EQ(map->grp_cmpl_count, 2);
  EXPECT_EQ(st->AMC_stats[0][0][19].count, 1);
  EXPECT_EQ(map->complete[0].cmpl_gtag, 0);
  EXPECT_EQ(st->cmpl_stall[1].reason, 96);
  EXPECT_EQ(map->complete[1].cmpl_gtag, 0);
  fetch_side.cycle_count_preset = 0;
  run_until(kStart + 1);
  EXPECT_EQ(map->complete[0].cmpl_gtag, 40);
  EXPECT_EQ(map->complete[1].cmpl_gtag, 60);
}

// While the thread's serializer is held, a waiting group clears its entry's
// castout count in every cycle it is raised (the raise wakes the waiting
// groups, as the rename's does) and, from gct_debug 2, writes its waiting
// line every cycle.
struct SerializerWait {
  std::int64_t level;
  std::size_t lines;  // waiting lines of the second group over kStart + 1 to kStart + 3
};

class SerializerWaitTest : public GroupTest, public testing::WithParamInterface<SerializerWait> {};

TEST_P(SerializerWaitTest, TheWaitingGroupClearsItsCastoutCountEveryCycle) {
  st->gct_debug = GetParam().level;
  st->scroll_begin2 = 0;
  st->scroll_end2 = 1000;
  entry(3, 0, 500, 40, 1);  // holds the serializer: a member never finishes
  model::Cmpl_tag& waiting = entry(4, 0, 504, 41);
  group(3);
  group(4);
  run_until(kStart);
  testing::internal::CaptureStderr();
  for (std::int64_t t = kStart + 1; t <= kStart + 3; ++t) {
    waiting.castout_needed = 7;
    model::wake_serializer_waiters();
    run_until(t);
    EXPECT_EQ(waiting.castout_needed, 0);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  std::size_t lines = 0;
  for (std::size_t at = err.find("taken serializer count 0 id 504 trace 0 gtag 41 at "); at != std::string::npos;
       at = err.find("taken serializer count 0 id 504", at + 1))
    ++lines;
  EXPECT_EQ(lines, GetParam().lines) << err;
  EXPECT_EQ(map->complete[0].cmpl_gtag, 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, SerializerWaitTest, testing::Values(SerializerWait{2, 3}, SerializerWait{1, 0}),
                         [](const auto& i) { return "GctDebug" + std::to_string(i.param.level); });

TEST_F(GroupCompletionTest, FlushExitsFreeTheEntryAndChargeOnlyTheSerializersHolder) {
  entry(3, 0, 500, 40, 1);
  entry(4, 0, 504, 41);
  map->flush[0].type_of_flush = 1;
  map->complete[0].last_pmu_t = kStart - 1;
  group(3);
  group(4);
  model::GctSets::of(*map);  // known before the frees
  run_until(kStart + 2);
  EXPECT_EQ(map->complete[0].serializer, 1);
  EXPECT_EQ(cpi(0, 12), 3);  // held without a next-to-finish member
  map->flush[0].on = 1;
  map->flush[0].id = 503;  // group 41 only: exit A
  model::wake_flushed_waiters(*map, 0);  // as every writer of the flush record does
  run_until(kStart + 3);
  EXPECT_EQ(map->cmpl[4].valid, 0);
  EXPECT_EQ(map->cmpl[4].ready_time, kStart + 3 + (kFourThreads ? 10 : 15));
  EXPECT_EQ(map->flush[0].gct_used, 1);
  expect_sets_kept();
  EXPECT_EQ(cpi_total(0), 4);
  map->flush[0].id = 499;  // now group 40: exit B
  model::wake_flushed_waiters(*map, 0);
  run_until(kStart + 4);
  EXPECT_EQ(cpi(0, 12), 5);
  EXPECT_EQ(map->complete[0].serializer, 0);
  EXPECT_EQ(map->cmpl[3].valid, 0);
  expect_sets_kept();
  EXPECT_EQ(map->flush[0].gct_used, 0);
  EXPECT_EQ(fetch_side.empty_gct_agents, 1);
  EXPECT_EQ(fetch_side.empty_gct_u, 0);
  EXPECT_EQ(group_agents(), 0);
}

TEST_F(GroupCompletionTest, AMergedEntryMovesToItsNextGroupAndIsFreedByItsLast) {
  if constexpr (kFourThreads) GTEST_SKIP() << "every group frees its entry";
  model::Cmpl_tag& e = entry(3, 0, 500, 40);
  e.grup_cnt = 3;  // both merges came before the first group's agent started
  for (int k = 1; k < 3; ++k) {
    e.sub_iid[k].iid = 500 + 10 * k;
    e.sub_gid[k].gid = 40 + k;
    e.grp_max_id[k].iid = 509 + 10 * k;
  }
  for (int k = 0; k < 3; ++k) group(3, k);
  model::GctSets::of(*map);  // known before the closes
  run_until(kStart);
  EXPECT_EQ(e.iid, 510);
  EXPECT_EQ(e.gid, 41);
  EXPECT_EQ(e.gct_pos, 1);  // given by the first group's agent, the count raised before it started
  EXPECT_EQ(map->flush[0].gct_pos, 1);
  // With eight threads no thread completes in a third cycle in a row.
  const std::int64_t third = kStart + (CORVANE_THREADS == 8 ? 3 : 2);
  run_until(third - 1);
  EXPECT_EQ(map->complete[0].cmpl_gtag, 41);
  run_until(third);
  EXPECT_EQ(map->complete[0].cmpl_gtag, 42);
  EXPECT_EQ(e.valid, 1);
  expect_sets_kept();  // its groups closed, the entry still valid
  run_until(third + 2);
  EXPECT_EQ(e.valid, 0);
  expect_sets_kept();
  EXPECT_EQ(e.ready_time, third + 2 + 2);
  EXPECT_EQ(st->print_trace[0].number, 529);
  EXPECT_EQ(map->flush[0].gct_pos, 0);
}

TEST_F(GroupCompletionTest, TheNextToFinishMemberIsChargedWithItsCodeWhenItFinishes) {
  model::Cmpl_tag& e = entry(3, 0, 500, 40, 1);
  e.finished[6] = {502, 0, 205, 0, 0, kStart + 3, 0};  // finishes in kStart + 3
  e.finished[7] = {503, 0, 206, 0, 0, 0, 0};
  map->complete[0].last_pmu_t = kStart - 1;
  group(3);
  run_until(kStart);
  EXPECT_EQ(map->complete[0].ntf_op_number, 6);
  EXPECT_EQ(e.finished[6].pmu_r, 205);
  run_until(kStart + 3);
  EXPECT_EQ(cpi(0, 25), 4);  // code 205 for the cycles since the last charge
  EXPECT_EQ(map->complete[0].ntf_op_number, 7);
  EXPECT_EQ(cpi(0, 12), 0);
}

TEST_F(GroupCompletionTest, ACpiStackRuleOutsideItsCasesIsRuntimeError15) {
  st->cosk_pmu_cpi_stackx = 4;
  entry(3, 0, 500, 40, 1).finished[6] = {502, 0, 205, 0, 0, 0, 0};
  group(3);
  EXPECT_EXIT(run_until_stop(kStart), ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

TEST_F(GroupCompletionTest, AnFpscrGroupCompletesSixCyclesAfterTakingTheSerializer) {
  entry(3, 0, 500, 40).fpscr_modify = 1;
  group(3);
  run_until(kStart + 5);
  EXPECT_EQ(map->complete[0].cmpl_gtag, 0);
  run_until(kStart + 6);
  EXPECT_EQ(map->complete[0].cmpl_gtag, 40);
}

TEST_F(GroupCompletionTest, CompletionRecordsTheThreadsArchitectedProgress) {
  entry(3, 0, 500, 40, 0, 6);
  map->extra_bcp8[0].count = 3;
  group(3);
  run_until(kStart);
  EXPECT_EQ(st->print_trace[0].number, 505);
  EXPECT_EQ(instance<model::core>("CORE")->arch_inst_count_t0, 505);
  EXPECT_EQ(st->CMPL_WAIT[0][140].count, 6);

  st->bcp8_bump_count = 1;
  entry(4, 0, 506, 41, 0, 2);
  group(4);
  run_until(kStart + 2);
  EXPECT_EQ(st->print_trace[0].number, 507 + 3);
  EXPECT_EQ(instance<model::core>("CORE")->arch_inst_count_t0, 510);
}

TEST_F(GroupCompletionTest, TheEmptyGctWatchLastsUntilTheThreadHasAnEntryAgain) {
  entry(3, 0, 500, 40).finished[5].pmu_r = 501;
  fetch_side.progress = 1;
  group(3);
  run_until(kStart + 2);
  EXPECT_EQ(map->flush[0].gct_used, 0);
  EXPECT_EQ(fetch_side.empty_gct_agents, 1);
  EXPECT_EQ(fetch_side.empty_gct_u, 1);
  EXPECT_EQ(fetch_side.empty_gct_id, 500);
  run_until(kStart + 6);
  EXPECT_EQ(group_agents(), 1);
  EXPECT_EQ(st->cmpl_stall[0].reason, 102);
  map->flush[0].gct_used = 1;
  run_until(kStart + 7);
  EXPECT_EQ(group_agents(), 0);
}

TEST_F(GroupCompletionTest, AWrongPathGroupNeverCompletesWithTheEndOfTraceOption) {
  entry(3, 0, 800000005, 40);
  st->end_of_trace_option2 = 1;
  group(3);
  run_until(kStart + 5);
  EXPECT_EQ(map->complete[0].cmpl_gtag, 0);
  EXPECT_EQ(group_agents(), 1);
}

TEST_F(GroupCompletionTest, AWrongPathGroupThatCompletesEndsTheRunACycleLater) {
  // The nest's store credits as the core's start-up gives them, so that the
  // end of the run finds nothing held.
  model::gps& nest = *model::deref<model::gps>(instance<model::L1Dcache>("L1D")->newgps);
  nest.L1_5_store_q_avail = model::fetch::kBuild.l15_store_q;
  nest.L1_5_store_q_avail_o = nest.L1_5_store_q_avail_e = model::fetch::kBuild.l15_store_q / 2;
  entry(3, 0, 800000005, 40);
  group(3);
  EXPECT_EXIT(run_until_stop(kStart + 1), ::testing::ExitedWithCode(1),
              "wg complete id 800000005 trace 0 gtag 40 at 10.000000\n(.|\n)*zel based time 11.000000");
}

// A finished group is held inside its thread's completion block window
// [start, end) and, with delayed flushing, while a flush is pending at or
// before its first operation.
TEST_F(GroupCompletionTest, ABlockWindowOrAPendingDelayedFlushHoldsTheGroup) {
  struct Case {
    const char* name;
    std::int64_t block_start, block_end;  // from kStart; equal: no window
    std::int64_t delayed, pend_id;        // pend_id 0: no flush pending
    std::int64_t completes;               // from kStart; -1: not by kStart + 12
  } cases[] = {{"inside the block window", 0, 3, 0, 0, 3},
               {"before the block window", 1, 3, 0, 0, 0},
               {"a flush pending at the group", 0, 0, 1, 500, -1},
               {"a flush pending after the group", 0, 0, 1, 501, 0},
               {"a pending flush without delayed flushing", 0, 0, 0, 500, 0}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    restart();
    entry(3, 0, 500, 40);
    if (row.block_start != row.block_end)
      map->block_completion[0] = {kStart + row.block_start, kStart + row.block_end};
    map->delayed_flushing = row.delayed;
    if (row.pend_id != 0) {
      map->flush[0].pend_t = kStart - 1;
      map->flush[0].pend_id = row.pend_id;
    }
    group(3);
    std::int64_t completed = -1;
    for (std::int64_t t = kStart; t <= kStart + 12 && completed < 0; ++t) {
      run_until(t);
      if (map->complete[0].cmpl_gtag == 40) completed = t - kStart;
    }
    EXPECT_EQ(completed, row.completes);
  }
}

// With the end-of-trace option a completion whose group holds the thread's
// end mark, its last instruction, asks for the thread's restart; the group
// before it does not.
TEST_F(GroupCompletionTest, ACompletionReachingTheEndMarkAsksForTheRestart) {
  for (const std::int64_t mark : {503, 504}) {
    SCOPED_TRACE(mark);
    restart();
    st->end_of_trace_option2 = 1;
    st->kill_on[0].count = mark;
    entry(3, 0, 500, 40);  // four architected operations, 500 to 503
    group(3);
    run_until(kStart);
    EXPECT_EQ(map->complete[0].cmpl_gtag, 40);
    EXPECT_EQ(st->kill_on[0].restart, mark <= 503 ? 3 : 0);
  }
}

// With cosk_pmu_cpi_beginx 2 the thread's CPI stack starts at its first
// completion: what was charged before is cleared, later completions keep it.
TEST_F(GroupCompletionTest, TheFirstCompletionClearsTheCpiStackWhenItStartsThere) {
  for (const std::int64_t begin : {0, 2}) {
    SCOPED_TRACE(begin);
    restart();
    st->cosk_pmu_cpi_beginx = begin;
    st->PMU_CPI[0][3].count = 9;
    entry(3, 0, 500, 40);
    entry(4, 0, 504, 41);
    group(3);
    run_until(kStart);
    EXPECT_EQ(st->PMU_CPI[0][3].count, begin == 2 ? 0 : 9);
    st->PMU_CPI[0][3].count = 7;
    group(4);
    run_until(kStart + 3);
    EXPECT_EQ(map->complete[0].cmpl_gtag, 41);
    EXPECT_EQ(st->PMU_CPI[0][3].count, 7) << "a later completion keeps the stack";
  }
}

// The four-thread build's extra GPR renames (architected registers 32 to 35)
// of a thread are given back from its register half when its last entry
// holding one is freed; the other builds have none to give back.
TEST_F(GroupCompletionTest, TheLastEntryWithExtraGprRenamesGivesThemBackInTheFourThreadBuild) {
  for (const bool other_holder : {false, true}) {
    SCOPED_TRACE(other_holder ? "another entry still holds one" : "the last holder");
    restart();
    entry(3, 0, 500, 40).egpr = 1;
    if (other_holder) entry(5, 0, 504, 41, 1).egpr = 1;
    const struct {
      int index;
      std::int64_t arch_reg, thread;
    } renames[] = {{4, 32, 0}, {6, 35, 0}, {7, 36, 0}, {9, 33, 1}};
    for (const auto& r : renames) {
      model::Rename_entry_tag& x = map->gpr_rename[0][r.index];
      x.valid = 1;
      x.arch_reg = r.arch_reg;
      x.trace_reg = r.thread;
    }
    map->gpr_used[0].count = 4;
    group(3);
    run_until(kStart + 3);
    const bool freed = kFourThreads && !other_holder;
    EXPECT_EQ(map->gpr_used[0].count, freed ? 2 : 4);
    EXPECT_EQ(map->gpr_rename[0][4].valid, freed ? 0 : 1);
    EXPECT_EQ(map->gpr_rename[0][6].valid, freed ? 0 : 1);
    EXPECT_EQ(map->gpr_rename[0][7].valid, 1);  // another register
    EXPECT_EQ(map->gpr_rename[0][9].valid, 1);  // another thread's
  }
}

// A group with loads completes only once the thread's sync in progress has
// been acknowledged: at the ack, or five cycles after an ack that came less
// than twelve cycles after its dispatch, or two cycles after a later ack; a
// sync group itself is held five cycles. The four-thread build holds neither.
struct SyncHold {
  const char* name;
  std::int64_t loads, hwsync, sync_iid, ack;  // the ack's cycle from kStart
  std::int64_t completes;                     // from kStart; -1: not by kStart + 30
  friend void PrintTo(const SyncHold& row, std::ostream* os) { *os << row.name; }
};

class SyncHoldTest : public GroupTest, public testing::WithParamInterface<SyncHold> {};

TEST_P(SyncHoldTest, TheGroupCompletesInItsCycle) {
  const SyncHold& row = GetParam();
  model::Cmpl_tag& e = entry(3, 0, 500, 40);
  e.grp_number[0].number_loads = row.loads;
  e.hwsync = row.hwsync;
  model::Hwsync_in_prog_tag& h = l1->hwsync_in_prog[0];
  h.iid = row.sync_iid;
  h.ack_t = kStart + row.ack;
  group(3);
  std::int64_t completed = -1;
  for (std::int64_t t = kStart; t <= kStart + 30 && completed < 0; ++t) {
    run_until(t);
    if (map->complete[0].cmpl_gtag == 40) completed = t - kStart;
  }
  EXPECT_EQ(completed, kFourThreads ? 0 : row.completes) << "the four-thread build has no sync holds";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SyncHoldTest,
    testing::Values(SyncHold{"AckInTheDispatchCycle", 1, 0, 0, 0, 0}, SyncHold{"AckThreeCyclesLater", 1, 0, 0, 3, 8},
                    SyncHold{"AckTwentyCyclesLater", 1, 0, 0, 20, 22},
                    SyncHold{"NoLoadsIgnoreTheAck", 0, 0, 0, 20, 0},
                    SyncHold{"SyncStillInProgress", 1, 0, 7, 0, -1}, SyncHold{"SyncGroup", 0, 1, 0, 0, 5}),
    [](const auto& i) { return std::string(i.param.name); });

// The extra CR renames (architected register 8) of a thread are given back
// when its last entry holding one is freed.
TEST_F(GroupCompletionTest, TheLastEntryWithExtraCrRenamesGivesThemBack) {
  for (const bool other_holder : {false, true}) {
    SCOPED_TRACE(other_holder ? "another entry still holds one" : "the last holder");
    restart();
    entry(3, 0, 500, 40).ecr = 1;
    if (other_holder) entry(5, 0, 504, 41, 1).ecr = 1;
    const struct {
      int index;
      std::int64_t arch_reg, thread;
    } renames[] = {{4, 8, 0}, {6, 8, 0}, {7, 3, 0}, {9, 8, 1}};
    for (const auto& r : renames) {
      model::Rename_entry_tag& x = map->cr_rename[r.index];
      x.valid = 1;
      x.arch_reg = r.arch_reg;
      x.trace_reg = r.thread;
    }
    map->cr_used = 4;
    group(3);
    run_until(kStart + 3);
    EXPECT_EQ(map->cmpl[3].valid, 0);
    const std::int64_t freed = other_holder ? 0 : 2;
    EXPECT_EQ(map->cr_used, 4 - freed);
    EXPECT_EQ(map->cr_rename[4].valid, other_holder ? 1 : 0);
    EXPECT_EQ(map->cr_rename[6].valid, other_holder ? 1 : 0);
    EXPECT_EQ(map->cr_rename[7].valid, 1);  // another register
    EXPECT_EQ(map->cr_rename[9].valid, 1);  // another thread's
  }
}

}  // namespace
}  // namespace completion_test
