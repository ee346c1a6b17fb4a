// The queue agent's cycle: CR selection (oldest first, the issue test's
// refusals, the CR unit's busy mark, the parameter file's blocked cycles),
// held entries and the compactions, the occupancy statistics; branch
// placement; the queue dump.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/parms/run_parameters.hpp"
#include "stats/pending_samples.hpp"
#include "tests/model/mapper/brcr_queue/brcr_fixture.hpp"

namespace brcr_test {
namespace {

using testing::ExitedWithCode;
using testing::HasSubstr;

const bool unit_replaced = model::replace_method_for_test<&record<kBranchUnit>>(m::br_unit::br_inst);

constexpr int kTopBranch = static_cast<int>(std::extent_v<decltype(model::mapper::br_slot)>) - 1;
constexpr bool kFourThreads = CORVANE_THREADS == 4;

class QueueAgent : public BrcrTest {
 protected:
  void SetUp() override {
    BrcrTest::SetUp();
    start_queue_agent();
    run_cycles(1);  // the unset block_cru entries block cycle 0
  }

  // Releases the operation's entry as the units do, in the next cycle.
  void release(std::int64_t id, std::int64_t br_type) {
    auto* op = record<inst>();
    op->id = id;
    op->br_type = br_type;
    sub_call(m::br_unit::clear_brcr_issue_inst, bru, op);
  }
};

TEST_F(QueueAgent, WhenTheOldestCandidateFailsTheNextIsTestedInTheSameCycle) {
  Milestones marks;
  put_cr(7, 20);
  put_cr(6, 21);
  map->block_issue_id = 21;  // only 21 may issue
  run_cycles(1);
  EXPECT_EQ(why(20, 33), 1);
  EXPECT_EQ(map->cr_slot[7].exec, 0);
  EXPECT_EQ(map->cr_slot[6].exec, 1);
  EXPECT_EQ(map->cr_unit_free_time, 4);
  // The selection in cycle 1 lets the next operation through in cycle 2.
  map->block_issue_id = 0;
  run_cycles(1);
  EXPECT_EQ(map->cr_slot[7].exec, 1);
  EXPECT_EQ(why(20, 2), 0);
  EXPECT_EQ(map->cr_unit_free_time, 5);
  // A busy mark beyond now + 2 refuses.
  put_cr(5, 22);
  map->cr_unit_free_time = 6;
  run_cycles(1);
  EXPECT_EQ(map->cr_slot[5].exec, 0);
  EXPECT_EQ(why(22, 2), 1);
  using Mark = Milestones::Mark;
  EXPECT_THAT(marks.read(), testing::ElementsAre(Mark{20, 455}, Mark{22, 44}));
}

TEST_F(QueueAgent, NoSourcesNoIssueWithTheSourcesWaitCharged) {
  Milestones marks;
  put_cr(7, 20);
  switches.sources_ready = false;
  switches.source_code = 4;  // a load
  run_cycles(1);
  EXPECT_EQ(map->cr_slot[7].exec, 0);
  EXPECT_EQ(why(20, 11), 1);
  EXPECT_THAT(marks.read(), testing::ElementsAre(Milestones::Mark{20, 72}));
}

TEST_F(QueueAgent, AnEmptyCrQueueTestsNothingButIsStillCounted) {
  map->block_issue_id = 5;  // would refuse every candidate
  run_cycles(3);
  EXPECT_EQ(map->cr_unit_free_time, 0);
  EXPECT_EQ(st->POWER_CRQ_HISTO[0].count, 4);
  EXPECT_EQ(st->CRQ[0][0].count, 4);
  EXPECT_EQ(st->POWER_CRQ_READY, 0);
}

// Once a count has found the queue empty it reads no entry until a writer
// drops the mark: an operation placed after empty cycles and the entry a
// release by id 0 finds free and holds are each counted as the queue's one
// entry in one of the next two cycles.
TEST_F(QueueAgent, AnEntryPlacedOrHeldAfterEmptyCyclesIsCounted) {
  const struct {
    const char* name;
    bool placement;  // else the release
  } cases[] = {{"placement", true}, {"release by id 0", false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    map->block_issue_id = 5;  // a placed entry stays unselected
    run_cycles(2);
    const std::int64_t one = st->POWER_CRQ_HISTO[1].count;
    if (k.placement)
      dispatch_cr(5, 7);
    else
      release(0, 0);
    run_cycles(2);
    EXPECT_EQ(st->POWER_CRQ_HISTO[1].count, one + 1);
  }
}

// The count of an empty queue still clears what another queue's count left
// in the shared per-thread table, every row to the last word; an entry held
// after its release keeps the queue from being empty.
TEST_F(QueueAgent, AnEmptyCrQueueClearsTheSharedCountsAndAHeldEntryIsNotEmpty) {
  const std::int64_t all = kernel::run_parameters.number_of_traces;
  auto* const words = reinterpret_cast<std::int64_t*>(st->temp_q_count);
  constexpr std::size_t bytes = sizeof st->temp_q_count;
  const std::size_t count = bytes / sizeof *words;
  std::fill_n(words, count, 5);
  run_cycles(1);
  EXPECT_TRUE(std::all_of(words, words + count, [](std::int64_t v) { return v == 0; }));
  EXPECT_EQ(st->CRQ[all][0].count, 2);
  model::Cr_slot_tag& held = map->cr_slot[7];
  model::brcr::NoCrEntry::drop();  // as the release does
  held.iid = kHeld;
  held.ready_time = cycle_now() + 5;
  run_cycles(1);
  EXPECT_EQ(st->CRQ[all][1].count, 1);
  EXPECT_EQ(st->POWER_CRQ_HISTO[1].count, 1);
  EXPECT_EQ(st->POWER_CRQ_ENTRY_HISTO[7].count, 1);
}

TEST_F(QueueAgent, AReleasedCrEntryAtTheTopEmptiesTwoCyclesLaterAndIsRefilledByCompaction) {
  put_cr(7, 20).exec = 1;
  put_cr(6, 21).exec = 1;
  map->cr_issue_q = 2;
  release(20, 0);  // in cycle 1
  EXPECT_EQ(map->cr_slot[7].iid, kHeld);
  EXPECT_EQ(map->cr_slot[7].ready_time, 3);
  EXPECT_EQ(map->cr_issue_q, 1);
  run_cycles(1);
  EXPECT_EQ(map->cr_slot[7].iid, kHeld);  // a held entry keeps its place
  EXPECT_EQ(map->cr_slot[6].iid, 21);
  run_cycles(1);
  EXPECT_EQ(map->cr_slot[7].iid, 21);
  EXPECT_EQ(map->cr_slot[6].iid, 0);
  EXPECT_EQ(st->POWER_CRQ_TRICKLE[0][6].count, 1);
  EXPECT_EQ(st->POWER_CRQ_TRICKLE[1][7].count, 1);
}

TEST_F(QueueAgent, CrCompactionClosesEveryGapInACycleExceptWithFourThreads) {
  put_cr(7, 20).exec = 1;
  put_cr(2, 21).exec = 1;
  run_cycles(1);
  // One cycle closes the gap of four; with four threads an entry moves two places.
  EXPECT_EQ(map->cr_slot[kFourThreads ? 4 : 6].iid, 21);
  EXPECT_EQ(map->cr_slot[2].iid, 0);
  run_cycles(1);
  EXPECT_EQ(map->cr_slot[6].iid, 21);
}

// An entry is freed in the cycle its hold runs out and counts as empty in
// that cycle's histograms; the cycle before, it counts as occupied.
TEST_F(QueueAgent, AHeldEntryCountsAsEmptyFromTheCycleItsHoldRunsOut) {
  struct Queue {
    const char* name;
    std::int64_t& (*iid)(model::mapper&);
    std::int64_t& (*ready)(model::mapper&);
    model::Count_tag (*histogram)[40];
    model::Count_tag* top_entry;
  };
  const Queue queues[] = {
      {"branch", [](model::mapper& m) -> std::int64_t& { return m.br_slot[kTopBranch].iid; },
       [](model::mapper& m) -> std::int64_t& { return m.br_slot[kTopBranch].ready_time; }, &st->POWER_BRQ_HISTO,
       &st->POWER_BRQ_ENTRY_HISTO[kTopBranch]},
      {"cr", [](model::mapper& m) -> std::int64_t& { return m.cr_slot[7].iid; },
       [](model::mapper& m) -> std::int64_t& { return m.cr_slot[7].ready_time; }, &st->POWER_CRQ_HISTO,
       &st->POWER_CRQ_ENTRY_HISTO[7]},
  };
  for (const Queue& q : queues) {
    SCOPED_TRACE(q.name);
    model::brcr::NoCrEntry::drop();  // as a release does
    q.iid(*map) = kHeld;
    q.ready(*map) = cycle_now() + 2;
    const std::int64_t empty = (*q.histogram)[0].count, one = (*q.histogram)[1].count, top = q.top_entry->count;
    run_cycles(1);  // the cycle before the hold runs out
    EXPECT_EQ(q.iid(*map), kHeld);
    EXPECT_EQ((*q.histogram)[1].count, one + 1);
    EXPECT_EQ(q.top_entry->count, top + 1);
    run_cycles(1);  // the hold's last cycle
    EXPECT_EQ(q.iid(*map), 0);
    EXPECT_EQ((*q.histogram)[0].count, empty + 1);
    EXPECT_EQ((*q.histogram)[1].count, one + 1);
    EXPECT_EQ(q.top_entry->count, top + 1);
  }
}

TEST_F(QueueAgent, HeldBranchEntriesAreNeverPassedAndEmptyThreeCyclesAfterTheRelease) {
  map->br_slot[kTopBranch] = {30, 0, 0, 0x100};
  map->br_slot[kTopBranch - 1] = {31, 0, 0, 0x104};
  map->br_issue_q_used = 2;
  release(30, 2);  // in cycle 1
  EXPECT_EQ(map->br_issue_q_used, 1);
  EXPECT_EQ(map->br_slot[kTopBranch].iid, kHeld);
  run_cycles(2);
  EXPECT_EQ(map->br_slot[kTopBranch].iid, kHeld);
  EXPECT_EQ(map->br_slot[kTopBranch - 1].iid, 31);
  run_cycles(1);  // cycle 4
  EXPECT_EQ(map->br_slot[kTopBranch].iid, 31);
  EXPECT_EQ(map->br_slot[kTopBranch].iiaddr, 0x104);
  EXPECT_EQ(map->br_slot[kTopBranch - 1].iid, 0);
  EXPECT_EQ(st->POWER_BRQ_TRICKLE[1][kTopBranch].count, 1);
}

TEST_F(QueueAgent, BranchCompactionClosesTenGapsACycleAndTwoWithFourThreads) {
  map->br_slot[0] = {30, 0, 0, 0};
  run_cycles(1);
  EXPECT_EQ(map->br_slot[kFourThreads ? 2 : 10].iid, 30);
}

// Each pass moves every entry with an empty position above it up by one,
// until the passes run out or one moves nothing.
TEST_F(QueueAgent, BranchCompactionMovesEntriesUpOnePositionAPass) {
  struct Case {
    const char* name;
    std::vector<int> before;  // occupied entries, highest first
    std::vector<int> after;   // with ten passes
    std::vector<int> after_two;  // with two (four threads)
  };
  constexpr int t = kTopBranch;
  const Case cases[] = {
      {"an empty queue", {}, {}, {}},
      {"a block at the top", {t, t - 1, t - 2}, {t, t - 1, t - 2}, {t, t - 1, t - 2}},
      {"closed in two passes", {t - 1, t - 3}, {t, t - 1}, {t, t - 1}},
      {"more gaps than passes", {5, 0}, {t, 10}, {7, 2}},
  };
  for (const Case& c : cases) {
    for (model::Br_slot_tag& e : map->br_slot) e = {};
    for (std::size_t k = 0; k < c.before.size(); ++k)
      map->br_slot[c.before[k]] = {30 + static_cast<std::int64_t>(k), 0, 0, 0};
    run_cycles(1);
    std::vector<int> now_at;
    std::vector<std::int64_t> ids;
    for (int p = kTopBranch; p >= 0; --p)
      if (map->br_slot[p].iid != 0) {
        now_at.push_back(p);
        ids.push_back(map->br_slot[p].iid);
      }
    EXPECT_EQ(now_at, kFourThreads ? c.after_two : c.after) << c.name;
    for (std::size_t k = 0; k < ids.size(); ++k) EXPECT_EQ(ids[k], 30 + static_cast<std::int64_t>(k)) << c.name;
  }
}

// A position left in one pass and taken in the next counts as both; one taken
// and then left as both a source and a destination.
TEST_F(QueueAgent, BranchCompactionCountsEachPositionsMovesOverAllItsPasses) {
  constexpr int t = kTopBranch;
  map->br_slot[t - 1] = {30, 0, 0, 0};
  map->br_slot[t - 3] = {31, 0, 0, 0};
  run_cycles(1);  // t - 1 to t and t - 3 to t - 2, then t - 2 to t - 1
  const auto& trickle = st->POWER_BRQ_TRICKLE;
  const auto marked = [&trickle](int kind) {
    std::vector<int> at;
    for (int p = 0; p <= t; ++p)
      if (trickle[kind][p].count != 0) at.push_back(p);
    return at;
  };
  EXPECT_EQ(marked(0), (std::vector<int>{t - 3, t - 2}));  // left
  EXPECT_EQ(marked(1), (std::vector<int>{t - 2, t}));      // taken
  EXPECT_EQ(marked(2), (std::vector<int>{t - 1}));         // left, then taken
}

struct SideCase {
  int busy_sides;
  bool selected;
};

TEST_F(QueueAgent, AnSprReadFormIssuesOnlyWithBothSidesOfItsPairFree) {
  const SideCase cases[] = {{0, true}, {1 << 0, false}, {1 << 2, false}, {1 << 1, true}};
  for (const SideCase& k : cases) {
    SCOPED_TRACE(k.busy_sides);
    model::Cr_slot_tag& e = put_cr(7, 20);
    e.is_mfspr = 1;
    e.opcode_cr = 31;
    e.opcode_ext_cr = 339;
    map->cmpl[0].stall_reason[20 % 16] = {};
    map->cr_unit_free_time = 0;
    switches.busy_sides = k.busy_sides;
    run_cycles(1);
    // Four threads check no fixed-point side.
    const bool selected = kFourThreads || k.selected;
    EXPECT_EQ(e.exec, selected ? 1 : 0);
    EXPECT_EQ(e.side, 0);
    EXPECT_EQ(why(20, 2), selected ? 0 : 1);
  }
}

TEST_F(QueueAgent, ABlockedCycleOfTheParameterFileStopsSelectionInThatCycleOnly) {
  run_cycles(19);
  const std::int64_t c = last_cycle() + 1;
  map->block_cru[c % 16].xtime = c + 16;   // the same ring entry, another round
  map->block_cru[(c + 1) % 16].xtime = c;  // another entry
  put_cr(7, 20);
  run_cycles(1);
  EXPECT_EQ(map->cr_slot[7].exec, 1);
  map->block_cru[(c + 1) % 16].xtime = c + 1;
  put_cr(7, 21);
  map->cr_unit_free_time = 0;
  run_cycles(1);
  EXPECT_EQ(map->cr_slot[7].exec, 0);
  run_cycles(1);
  EXPECT_EQ(map->cr_slot[7].exec, 1);
}

// The thread's last completion and the operation's dispatch, as cycles before
// the test cycle (kNoCompletion: none yet, 0).
struct SerialCase {
  std::int64_t last, dispatched;
  bool completing, selected;
};
constexpr std::int64_t kNoCompletion = -1;

TEST_F(QueueAgent, ASerialisingOperationIssuesOnlyNextToCompleteAndPastItsThreadsLastCompletion) {
  run_cycles(99);
  // Margins: 6 when the last completion lies 3 or more after the dispatch, 8
  // when it lies 1 or 2 after, last - dispatched + 8 when not after (so a far
  // earlier completion gives a negative bound, which passes).
  const SerialCase cases[] = {{6, 10, true, false}, {7, 10, true, true},   {8, 10, true, false},
                              {9, 10, true, true},  {5, 3, true, false},   {kNoCompletion, 5, true, true},
                              {kNoCompletion, 5, false, false}};
  for (const SerialCase& k : cases) {
    SCOPED_TRACE(testing::Message() << k.last << " " << k.dispatched << " " << k.completing);
    const std::int64_t c = last_cycle() + 1;
    model::Cr_slot_tag& e = put_cr(7, 20);
    e.serialize = 1;
    e.tstamp = c - k.dispatched;
    map->complete[0].last_cmpl_time = k.last == kNoCompletion ? 0 : c - k.last;
    map->complete[0].cur_gtag = 5;
    map->cmpl[0].sub_gid[3].gid = k.completing ? 5 : 6;
    map->cmpl[0].stall_reason[20 % 16] = {};
    map->cr_unit_free_time = 0;
    run_cycles(1);
    EXPECT_EQ(e.exec, k.selected ? 1 : 0);
    EXPECT_EQ(why(20, 18), k.selected ? 0 : 1);
  }
}

TEST_F(QueueAgent, ASerialiseMarkOtherThanZeroAndOneIsARuntimeError) {
  put_cr(7, 20).serialize = 2;
  EXPECT_EXIT(run_to_stop(1), ExitedWithCode(1), HasSubstr("(RUNTIME_CODE_ERROR) code 15 at line"));
}

TEST_F(QueueAgent, OccupancyIsCountedPerThreadAndInTheTotalsRowWithTheSprReadShare) {
  map->br_slot[3] = {30, 0, 0, 0};
  model::Cr_slot_tag& spr = put_cr(7, 20);
  spr.exec = 1;
  spr.is_mfspr = 1;
  spr.slot = 2;
  put_cr(6, 21).exec = 1;
  run_cycles(1);
  const std::int64_t all = kernel::run_parameters.number_of_traces;
  EXPECT_EQ(st->POWER_BRQ_ENTRY_HISTO[3].count, 1);
  EXPECT_EQ(st->POWER_BRQ_HISTO[1].count, 1);
  EXPECT_EQ(st->BRQ[0][1].count, 1);
  EXPECT_EQ(st->BRQ[all][1].count, 1);
  EXPECT_EQ(st->POWER_CRQ_HISTO[2].count, 1);
  EXPECT_EQ(st->CRQ[all][2].count, 1);
  EXPECT_EQ(st->temp_q_count[all].side2, 1);
  // Slot 2 lies in the second half, or with four threads in the first (even slots).
  EXPECT_EQ(map->unified_queue_count[kFourThreads ? 0 : 1].count, 1);
  EXPECT_EQ(map->unified_queue_quad[2].count, kFourThreads ? 0 : 1);
}

// The rows above the totals row count an empty queue in every cycle, booked
// for the reader; a count in one of them takes its column that cycle. What
// earlier cycles left is booked first and taken off.
TEST_F(QueueAgent, RowsAboveTheThreadsInUseCountEveryCycleOnceAReaderAsks) {
  constexpr int kRows = static_cast<int>(std::extent_v<decltype(model::stat_::BRQ)>);
  const int all = kernel::run_parameters.number_of_traces;
  if (all + 1 >= kRows) GTEST_SKIP() << "no row above the totals row";
  stats::add_pending_samples();
  const auto before = std::make_unique<model::stat_>(*st);
  using Rows = decltype(model::stat_::BRQ);
  const auto added = [&](Rows model::stat_::*rows, int r, int n) {
    return (st->*rows)[r][n].count - (before.get()->*rows)[r][n].count;
  };
  run_cycles(2);
  map->br_slot[3] = {30, all + 1, 0, 0};
  model::Cr_slot_tag& cr = put_cr(7, 20);
  cr.exec = 1;
  cr.trace_iss = all + 1;
  run_cycles(1);
  stats::add_pending_samples();
  for (Rows model::stat_::*rows : {&model::stat_::BRQ, &model::stat_::CRQ}) {
    EXPECT_EQ(added(rows, all + 1, 0), 2);
    EXPECT_EQ(added(rows, all + 1, 1), 1);
    for (int r = all + 2; r < kRows; ++r) EXPECT_EQ(added(rows, r, 0), 3) << "row " << r;
    EXPECT_EQ(added(rows, 0, 0), 3);
    EXPECT_EQ(added(rows, all, 1), 1);
  }
}

TEST_F(QueueAgent, AnSprReadEntryWithASlotOutsideTheQuadsIsARuntimeError) {
  model::Cr_slot_tag& e = put_cr(7, 20);
  e.is_mfspr = 1;
  e.slot = 8;
  EXPECT_EXIT(run_to_stop(1), ExitedWithCode(1), HasSubstr("(RUNTIME_CODE_ERROR) code 15 at line"));
}

TEST_F(QueueAgent, ABranchGoesIntoItsGroupsEntryAndOnToTheBranchUnitInTheSameCycle) {
  map->grup_br_issue_q_start = 9;
  inst* b = start<inst>(m::mapper::route_brcr_ops_inst, map);
  b->etype = 1;
  b->id = 40;
  b->trace = 0;
  b->br_type = 2;
  b->iaddr = 0x2000;
  run_cycles(1);
  EXPECT_EQ(seen[kBranchUnit].cycle, 1);
  EXPECT_EQ(map->br_issue_q_used, 1);
  EXPECT_EQ(map->grup_br_issue_q_start, 8);
  EXPECT_EQ(st->POWER_BRQ_TRICKLE[1][9].count, 1);
  // The queue agent ran before the placement in cycle 1; it moves the entry up in cycle 2.
  EXPECT_EQ(map->br_slot[9].iid, 40);
  EXPECT_EQ(map->br_slot[9].iiaddr, 0x2000);
}

class QueueDump : public BrcrTest {};

TEST_F(QueueDump, ShowsBothQueues) {
  put_cr(1, 20).exec = 1;
  map->br_slot[0] = {30, 0, 0, 0};
  testing::internal::CaptureStderr();
  sub_call(m::mapper::print_order_cr_inst, map, record<inst>());
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_THAT(out, HasSubstr(std::string(33, ' ') + " slot   1 id    20 type        1 \n"));
  EXPECT_THAT(out, HasSubstr(" slot   0 id    30 \n"));
  EXPECT_THAT(out, HasSubstr(" slot   1        \n"));
}

}  // namespace
}  // namespace brcr_test
