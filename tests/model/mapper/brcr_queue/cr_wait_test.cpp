// Placement in the CR queue and the wait for selection: the dispatch-cycle
// wait, the selection and issue, the flush exit with the counts it gives back,
// the re-enable after a reject and the lost-entry stops. (After run_cycles(n)
// cycles 0 to n - 1 have run; an operation dispatched before is placed in
// cycle 0.)
#include <gmock/gmock.h>

#include "tests/model/mapper/brcr_queue/brcr_fixture.hpp"

namespace brcr_test {
namespace {

using testing::ExitedWithCode;
using testing::HasSubstr;

class CrWait : public BrcrTest {};

TEST_F(CrWait, APlacedOperationIsSelectableTwoCyclesLaterAndCountsItsWaitBeforeDispatch) {
  Milestones marks;
  inst* op = dispatch_cr(12, 7);
  op->serialize = 1;
  op->spr_usage = 2;
  op->spr_group = 1;
  run_cycles(1);
  if constexpr (CORVANE_THREADS == 4) {
    // Four threads: selectable in the placement cycle.
    EXPECT_EQ(op->cycle_dispatch, 0);
    EXPECT_EQ(map->cr_slot[7].exec, 0);
    EXPECT_EQ(why(12, 1), 0);
    return;
  }
  EXPECT_EQ(op->cycle_dispatch, 2);
  const model::Cr_slot_tag& e = map->cr_slot[7];
  EXPECT_EQ(e.iid, 12);
  EXPECT_EQ(e.exec, 1);
  EXPECT_EQ(e.opcode_ext_cr, 257);
  EXPECT_EQ(e.is_mfspr, 0);
  EXPECT_EQ(map->grup_cr_issue_q_start, 6);
  EXPECT_EQ(map->cr_issue_q, 1);
  EXPECT_EQ(map->serializer_count, 1);
  EXPECT_EQ(map->dispatch[0].spr_score_board[1].count, 1);
  EXPECT_EQ(st->POWER_CRQ_TRICKLE[1][7].count, 1);
  run_cycles(1);
  EXPECT_EQ(e.exec, 1);
  run_cycles(1);
  EXPECT_EQ(e.exec, 0);
  EXPECT_EQ(why(12, 1), 2);
  using Mark = Milestones::Mark;
  EXPECT_THAT(marks.read(), testing::ElementsAre(Mark{12, 70}, Mark{12, 70}));
}

// The first selectable cycle.
constexpr std::int64_t kSelectable = CORVANE_THREADS == 4 ? 0 : 2;

TEST_F(CrWait, TheQueueAgentsSelectionIsSeenAndTheOperationIssuesToTheCrUnit) {
  run_cycles(1);  // the unset block_cru entries block cycle 0
  inst* op = dispatch_cr(12, 7);
  start_queue_agent();  // runs after the operation in each cycle
  const std::int64_t selected = 1 + kSelectable;
  run_cycles(selected);
  EXPECT_EQ(map->cr_slot[7].exec, 1);  // selected in its first selectable cycle
  EXPECT_EQ(map->cr_unit_free_time, selected + 3);
  EXPECT_EQ(seen[kSetTargets].calls, 0);
  run_cycles(1);
  EXPECT_EQ(seen[kSetDepLoad].cycle, selected + 1);
  EXPECT_EQ(op->u, 0);
  EXPECT_EQ(seen[kSetTargets].cycle, selected + 1);  // the CR unit's issue
  EXPECT_EQ(map->iop_issued[0][12].id, 12);
  EXPECT_EQ(map->iop_issued[0][12].issue_time, selected + 1);
}

TEST_F(CrWait, ReadySourcesAreCountedEachWaitingCycle) {
  dispatch_cr(12, 7);
  run_cycles(4);
  // From the cycle after the first selectable one; nothing selects it or clears the count.
  EXPECT_EQ(st->cr_ready_in_queue, 3 - kSelectable);
  switches.sources_ready = false;
  run_cycles(2);
  EXPECT_EQ(st->cr_ready_in_queue, 3 - kSelectable);
}

// Dispatch asked for a swap of a source whose value was only in the SAR: once
// the mailbox answers, the waiting operation reads the entry named there (its
// queue copy too), or after a killed swap keeps the SAR entry; without it the
// recheck at issue would reject the operation at every try.
TEST_F(CrWait, ASourceWaitingForItsSwapIsRepointedWhenTheMailboxAnswers) {
  if constexpr (CORVANE_THREADS == 4) GTEST_SKIP() << "the four-thread core reads such a source where it is";
  struct Case {
    const char* what;
    std::int64_t id, entry, reg, answer;
    bool repointed;
  };
  for (const Case& k : {Case{"swapped into entry 27", 12, 7, 31, 27, true}, Case{"killed", 13, 6, 30, 1001, false}}) {
    SCOPED_TRACE(k.what);
    inst* op = dispatch_cr(k.id, k.entry);
    const void* read = expect_swap_answer(*op, k.id, k.reg, k.answer, k.repointed);
    EXPECT_EQ(map->cr_slot[k.entry].read[0].rename.addr, read);
    EXPECT_EQ(map->cr_slot[k.entry].read[0].inst_wid, op->read[0].inst_wid);
  }
}

struct FlushCase {
  std::int64_t id, flush_id;
  bool flushed;
};

TEST_F(CrWait, AFlushReleasesTheEntryAtOnceAndCoversIdZeroButNotItsOwnPoint) {
  for (const FlushCase& k : {FlushCase{12, 11, true}, FlushCase{12, 12, false}, FlushCase{0, 500, true}}) {
    SCOPED_TRACE(k.id);
    seen[kClearAndDie] = {};
    dispatch_cr(k.id, 7);
    run_cycles(1);
    map->flush[0] = {};
    map->flush[0].on = 1;
    map->flush[0].id = k.flush_id;
    const std::int64_t c = last_cycle() + 1;
    run_cycles(1);
    EXPECT_EQ(seen[kClearAndDie].calls, k.flushed ? 1 : 0);
    if (k.flushed) {
      EXPECT_EQ(seen[kClearAndDie].cycle, c);
    } else {
      EXPECT_EQ(map->cr_slot[7].iid, k.id);
      map->flush[0].id = k.id - 1;
      run_cycles(1);
    }
    if (k.id != 0) {
      EXPECT_EQ(map->cr_slot[7].iid, kHeld);
      EXPECT_EQ(map->cr_issue_q, 0);
    }
    map->cr_slot[7].iid = 0;
  }
  EXPECT_EQ(map->cr_slot[7].ready_time, 6);  // the second case, released in cycle 4
}

TEST_F(CrWait, AFlushedOperationGivesBackItsSerialisationAtOnceAndItsSprWriteFiveCyclesLater) {
  inst* op = dispatch_cr(12, 7);
  op->serialize = 1;
  op->spr_usage = 2;
  op->spr_group = 2;
  run_cycles(4);  // waiting for selection
  map->flush[0].on = 1;
  map->flush[0].id = 3;
  run_cycles(1);
  EXPECT_EQ(seen[kClearAndDie].cycle, 4);
  EXPECT_EQ(map->serializer_count, 0);
  EXPECT_EQ(map->dispatch[0].spr_score_board[2].count, 1);
  run_cycles(4);
  EXPECT_EQ(map->dispatch[0].spr_score_board[2].count, 1);
  run_cycles(1);
  EXPECT_EQ(map->dispatch[0].spr_score_board[2].count, 0);
}

TEST_F(CrWait, AnSprReadFormTakesAUnifiedQueuePositionAndGivesItBackWhenFlushed) {
  inst* op = dispatch_cr(12, 7);
  op->opcode = 31;
  op->opcode_ext = 339;  // mfspr
  op->groop_slot = 5;
  run_cycles(1);
  const model::Cr_slot_tag& e = map->cr_slot[7];
  EXPECT_EQ(e.is_mfspr, 1);
  if constexpr (CORVANE_THREADS == 4) {
    EXPECT_EQ(map->uniq_pos[kPosition].iid, 0);  // no unified-queue position
    EXPECT_EQ(seen[kLogSlot].calls, 0);
    return;
  }
  EXPECT_EQ(e.slot, 1);
  EXPECT_EQ(op->uniq_order, 2);
  EXPECT_EQ(seen[kLogSlot].calls, 1);
  EXPECT_EQ(map->uniq_pos[kPosition].iid, 12);
  map->flush[0].on = 1;
  map->flush[0].id = 3;
  run_cycles(1);
  EXPECT_EQ(map->uniq_pos[kPosition].iid, 0);
  EXPECT_EQ(map->uniq_pos[kPosition].ready_time, 3);
}

// The flush's release takes the position's held mark off, so that the
// unified queue's refill finds it.
TEST_F(CrWait, AFlushedSprReadFormsPositionIsNoLongerMarkedHeld) {
  if (CORVANE_THREADS == 4) GTEST_SKIP() << "four threads keep no positions";
  const auto marked = [&] { return (model::issue::positions_maybe_free(*map) >> kPosition & 1) == 0; };
  inst* op = dispatch_cr(12, 7);
  op->opcode = 31;
  op->opcode_ext = 339;  // mfspr
  op->groop_slot = 5;
  run_cycles(1);
  ASSERT_EQ(map->uniq_pos[kPosition].iid, 12);
  EXPECT_TRUE(marked());
  map->flush[0].on = 1;
  map->flush[0].id = 3;
  run_cycles(1);
  ASSERT_EQ(map->uniq_pos[kPosition].iid, 0);
  EXPECT_FALSE(marked());
}

TEST_F(CrWait, AfterARejectTheEntryIsSelectableAgainInTheCycleTheOperationReenters) {
  model::Cr_slot_tag& e = map->cr_slot[6];
  e.iid = 12;
  e.exec = 1;
  run_cycles(3);
  inst* op = start<inst>(m::mapper::await_cr_issue_inst, map);
  op->id = 12;
  op->retry_issue = 1;
  run_cycles(1);
  EXPECT_EQ(e.exec, 0);
  EXPECT_EQ(e.tstamp_retry, 3);
  run_cycles(1);
  EXPECT_EQ(e.tstamp_retry, 4);  // again each waiting cycle
}

TEST_F(CrWait, LostEntriesStopTheRun) {
  dispatch_cr(12, 7);
  map->cr_slot[7].iid = 40;
  EXPECT_EXIT(run_cycles(1), ExitedWithCode(1),
              HasSubstr(" dispatched cr logical id 12 groop_slot 0 1st entry occ.!! time 0.000000"));
  map->cr_slot[7].iid = 0;
  run_cycles(1);
  map->cr_slot[7].iid = 0;  // gone while waiting
  EXPECT_EXIT(run_cycles(1), ExitedWithCode(1), HasSubstr("cr 3 issue slot dispeared 12"));
  map->cr_slot[7].iid = 12;
  inst* retried = start<inst>(m::mapper::await_cr_issue_inst, map);
  retried->id = 13;
  retried->retry_issue = 1;
  EXPECT_EXIT(run_cycles(1), ExitedWithCode(1), HasSubstr("cr 2 issue slot dispeared 13"));
}

}  // namespace
}  // namespace brcr_test
