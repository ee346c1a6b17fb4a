// The data-ERAT lookup: its early answers, what an entry must match to hit,
// a hit's bookkeeping (use times, the row's tree-update list, the tree update
// agent and its kind, the statistics), the row hash that has no body and the
// second lookup entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/model/nest/translation/translate_fixture.hpp"

namespace translation_test {
namespace {

using Lookup = TranslateTest;

TEST_F(Lookup, EarlyAnswersLookNothingUp) {
  // The first row is also guarded and carries opcode_ext 9999, each of which answers 1 in a later
  // row, so its expected 0 shows that the wrong guess is decided before both.
  const struct {
    const char* what;
    std::int64_t guess_erat_wrong, guarded, opcode_ext, expand_seq, answer;
    std::size_t clears;
  } cases[] = {
      {"a wrong ERAT guess", 1, 1, 9999, 1, 0, 0},
      {"a guarded access", 0, 1, 0, 1, 1, 0},
      {"no translation", 0, 0, 9999, 1, 1, 0},
      {"SLB invalidate-all", 0, 0, 498, 1, 1, 1},
  };
  // The cases run on in cycles 1 to 4 without restart(), so the event counts pile up and the one
  // check after the loop covers all four.
  std::int64_t at = 1;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    clears.clear();
    auto* o = op(20, CORVANE_THREADS - 1);
    o->opcode = 31;
    o->guess_erat_wrong = k.guess_erat_wrong;
    o->guarded = k.guarded;
    o->opcode_ext = k.opcode_ext;
    o->expand_seq = k.expand_seq;
    EXPECT_EQ(translate_at(at++, o), k.answer);
    // The lookup uses the wrong-guess flag up: it goes in as 1 in the first case and must come out
    // as 0, or the same operation would get the early answer again on its next lookup.
    EXPECT_EQ(o->guess_erat_wrong, 0);
    ASSERT_EQ(clears.size(), k.clears);
    if (k.clears != 0) EXPECT_EQ(clears[0].id, 20);
  }
  for (int e = 0; e < 50; ++e) EXPECT_EQ(all_events(0, e), 0) << e;
  EXPECT_TRUE(walks.empty());
  EXPECT_TRUE(tree_updates.empty());

  // The last case left one record in clears, so the list is emptied before checking that a later
  // piece adds none. No entry matches this piece, so it answers 0 and counts one miss, event 2.
  clears.clear();
  auto* later_piece = op(21);  // an slbia's later piece is looked up
  later_piece->opcode = 31;
  later_piece->opcode_ext = 498;
  later_piece->expand_seq = 2;
  EXPECT_EQ(translate_at(at, later_piece), 0);
  EXPECT_EQ(all_events(0, 2), 1);
  EXPECT_TRUE(clears.empty());
}

TEST_F(Lookup, AnEntryHitsOnlyWithEveryFieldMatching) {
  // Each spoil function changes one field of an otherwise matching entry, so a false hit names the
  // field that was not compared. The lambdas capture nothing, which is what lets them convert to
  // plain function pointers.
  const struct {
    const char* what;
    void (*spoil)(model::Erat_dir_tag&);
    bool hits;
  } cases[] = {
      {"all match", [](model::Erat_dir_tag&) {}, true},
      {"tag", [](model::Erat_dir_tag& e) { e.tag ^= 1; }, false},
      {"size", [](model::Erat_dir_tag& e) { e.size = 1; }, false},
      {"invalid (tstamp 0)", [](model::Erat_dir_tag& e) { e.tstamp = 0; }, false},
      {"segment", [](model::Erat_dir_tag& e) { e.segment ^= 1; }, false},
      {"segment2", [](model::Erat_dir_tag& e) { e.segment2 ^= 1; }, false},
      {"part_iid", [](model::Erat_dir_tag& e) { e.part_iid = 3; }, false},
      {"thread (not compared with one thread)", [](model::Erat_dir_tag& e) { e.trace_erat ^= 1; },
       CORVANE_THREADS == 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    auto* o = op(30, CORVANE_THREADS - 1);
    // The entry sits in the last slot of the row, so a scan that ended early would fail the
    // matching case.
    k.spoil(entry(o->trace_grup, kEntries - 1, *o));
    EXPECT_EQ(translate_at(1, o), k.hits ? 1 : 0);
    // A lookup counts event 0 for a hit or event 2 for a miss, not both. restart() comes before
    // every case, so these are counts of one lookup and not running totals.
    EXPECT_EQ(events(o->trace, 0, 0), k.hits ? 1 : 0);
    EXPECT_EQ(events(o->trace, 0, 2), k.hits ? 0 : 1);
    if (k.hits) EXPECT_EQ(o->repl_slot, kEntries - 1);
  }
  restart();  // another thread group's row
  auto* o = op(31);
  // Row 1 exists in every build because kRows is at least 2; the operation looks in row 0.
  entry(1, 0, *o);
  EXPECT_EQ(translate_at(1, o), 0);
}

TEST_F(Lookup, LargerPagesAreLookedUpByTheirPageNumberAndClass) {
  // For the address 0x03345678 the small tag is the address shifted right by 12, 0x3345, and the
  // medium tag is it shifted by 16, 0x334. The large tag 0x9abc3 ends in the address shifted by
  // 24, which is 3, with the segment bits 0x9abc above it.
  const struct {
    const char* what;
    std::int64_t page_size, tag, size;
    bool hits;
  } cases[] = {
      {"medium page", 1, 0x334, 1, true},
      {"medium page number with the small class", 1, 0x334, 0, false},
      {"small tag of a medium page", 1, 0x3345, 1, false},
      {"large page: segment bits above the congruence group", 2, 0x9abc3, 2, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    auto* o = op(0x40);
    o->xaddr_a = 0x03345678;
    o->page_size = k.page_size;
    model::Erat_dir_tag& e = entry(0, 7, *o);
    e.tag = k.tag;
    e.size = k.size;
    EXPECT_EQ(translate_at(1, o), k.hits ? 1 : 0);
  }
}

TEST_F(Lookup, AHitRefreshesTheFirstMatchListsItAndStartsTheTreeUpdateWithItsKind) {
  // Prefetch values 0, 2 and 3 pass to the tree update unchanged, while 1 and 5 become 11 and 15.
  // For prefetch 0 the counted event changes from 0 to 1 between states 15 and 16; prefetch 3
  // counts event 1 already in state 1. Event -1 means that neither event 0 nor event 1 is counted.
  const struct {
    std::int64_t prefetch, state, tree_kind, event;
  } cases[] = {
      {0, 0, 0, 0}, {0, 15, 0, 0}, {3, 1, 3, 1}, {3, 2, 3, 1}, {0, 16, 0, 1},
      {0, 17, 0, 1}, {1, 0, 11, 0}, {5, 1, 15, 1}, {2, 3, 2, -1},
  };
  // The row number also serves as the operation's thread, so a build with one thread has to stay
  // at row 0 although it has two rows. Four updates are already listed, so the hit must land at
  // index 4.
  const std::int64_t at = 3, row = CORVANE_THREADS == 1 ? 0 : kRows - 1, listed = 4;
  for (const auto& k : cases) {
    SCOPED_TRACE("prefetch " + std::to_string(k.prefetch) + " state " + std::to_string(k.state));
    restart();
    auto* o = op(50, row);
    o->prefetch = k.prefetch;
    o->state = k.state;
    // Entries 9 and 12 both match. The old use time 2 must move to last_tstamp when entry 9 is
    // refreshed.
    entry(row, 9, *o).tstamp = 2;
    entry(row, 12, *o);
    dc->erat_update[row].num_erat_updates = listed;
    EXPECT_EQ(translate_at(at, o), 1);
    const model::Erat_dir_tag& e = dc->erat_dir[row][0][9];
    EXPECT_EQ(o->repl_slot, 9);
    EXPECT_EQ(e.last_tstamp, 2);
    EXPECT_EQ(e.tstamp, at);
    EXPECT_EQ(dc->erat_dir[row][0][12].tstamp, 5) << "only the first match";
    EXPECT_EQ(o->prefetch, k.prefetch);
    // A counted event is expected once in the thread's row and once in the all-threads row, hence
    // the sum of 2.
    for (std::int64_t event : {0, 1})
      EXPECT_EQ(events(o->trace, k.prefetch, event) + all_events(k.prefetch, event), event == k.event ? 2 : 0);
    if (kFour) {
      EXPECT_TRUE(tree_updates.empty()) << "the four threads' rows keep no tree";
      EXPECT_EQ(dc->erat_update[row].num_erat_updates, listed);
      continue;
    }
    const model::Erat_update_tag& list = dc->erat_update[row];
    EXPECT_EQ(list.num_erat_updates, listed + 1);
    EXPECT_EQ(list.request[listed].path, 9);
    ASSERT_EQ(tree_updates.size(), 1u);
    EXPECT_EQ(tree_updates[0].prefetch, k.tree_kind);
    EXPECT_EQ(tree_updates[0].v, row);
    EXPECT_EQ(tree_updates[0].y, 0);
    EXPECT_EQ(tree_updates[0].repl_slot, 9);
  }
}

// A hit of the thread's next-to-complete operation once its translation
// rejects have reached the pinning eighth ends the thread's pin (count 0 and
// the unpin); below it, or for an operation not next to complete, the count
// and the pins stay. The four threads' core pins nothing and keeps its count.
TEST_F(Lookup, ANextToCompleteHitEndsItsThreadsPin) {
  // Counts 7 and 8 lie on either side of the threshold, and 9 shows that reaching it is enough,
  // not only equalling it.
  const struct {
    std::int64_t count;
    bool next_to_complete, ends;
  } cases[] = {{7, true, false}, {8, true, true}, {9, true, true}, {8, false, false}, {0, true, false}};
  const std::int64_t row = CORVANE_THREADS == 1 ? 0 : kRows - 1;
  for (const auto& k : cases) {
    SCOPED_TRACE("count " + std::to_string(k.count) + (k.next_to_complete ? " next to complete" : ""));
    restart();
    next_to_complete.clear();
    unpins = 0;
    auto* o = op(50, row);
    entry(row, 9, *o);
    if (k.next_to_complete) next_to_complete.insert(o->id);
    // The count is kept by thread, not by row, and is held by reference so that the checks below
    // read what the lookup left there.
    std::int64_t& count = dc->emq_ntc_only_count[o->trace].count;
    count = k.count;
    EXPECT_EQ(translate_at(3, o), 1);
    const bool ends = k.ends && !kFour;
    EXPECT_EQ(count, ends ? 0 : k.count);
    EXPECT_EQ(unpins, ends ? 1 : 0);
  }
}

TEST_F(Lookup, AFullTreeUpdateListTakesNoMoreHitsButTheirTreeUpdatesStillStart) {
  if (kFour) GTEST_SKIP() << "the four threads' rows keep no tree";
  // Twelve hits in one cycle meet a list of ten. Entries 0 to 9 are listed in order and entries 10
  // and 11 are dropped from the list, yet all twelve answer 1. The excl values of 7 show that
  // listing a hit also resets that field.
  std::vector<model::inst*> ops;
  for (std::int64_t i = 0; i < 12; ++i) {
    ops.push_back(op(60 + i));
    entry(0, i, *ops.back());
    dc->erat_update[0].request[i % 10].excl = 7;
  }
  model::Erat_update_tag& next_row = dc->erat_update[1];
  next_row.num_erat_updates = 99;
  EXPECT_EQ(translate_each_at(4, ops), std::vector<std::int64_t>(12, 1));
  const model::Erat_update_tag& list = dc->erat_update[0];
  EXPECT_EQ(list.num_erat_updates, 10);
  for (std::int64_t i = 0; i < 10; ++i) {
    EXPECT_EQ(list.request[i].path, i);
    EXPECT_EQ(list.request[i].excl, 0);
  }
  EXPECT_EQ(next_row.num_erat_updates, 99) << "nothing written past the list";
  EXPECT_EQ(tree_updates.size(), 12u);
}

TEST_F(Lookup, TheRowHashHasNoBody) {
  st->orvo_derat_hash = 1;
  auto* o = op(70);
  // The agent is only injected here. The run that ends the process stands inside EXPECT_EXIT,
  // which executes it in a child process, so the test process itself survives.
  pending = m::L1Dcache::translate_inst;
  T_inject(o, dc, &kernel::MethodOf<&caller<model::inst, model::L1Dcache>>::entry, 1.0);
  EXPECT_EXIT(run_until_stop(0), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

TEST_F(Lookup, TheSecondEntryFindsThePageOfXWithSegmentsAAndBInRowY) {
  const struct {
    const char* what;
    std::int64_t row, tstamp, segment;
    bool found;
  } cases[] = {
      {"row 0", 0, 5, 0x9abc, true},
      {"invalid", 0, 0, 0x9abc, false},
      {"another segment", 0, 5, 0x9abd, false},
      {"another row", kRows - 1, 5, 0x9abc, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    auto* o = op(80, kRows - 1);
    // The page number of x is 0x01234567 shifted right by 12, the tag 0x1234. The last case puts
    // the entry in the row of the operation's own thread group, and it must not be found there: y
    // picks the row, not the group.
    o->x = 0x01234567;
    o->a = 0x9abc;
    o->b = 0x77;
    model::Erat_dir_tag& e = dc->erat_dir[k.row][0][kEntries - 1];
    e.tag = 0x1234;
    e.tstamp = k.tstamp;
    e.segment = k.segment;
    e.segment2 = 0x77;
    e.trace_erat = 5;  // neither thread nor size is compared
    e.size = 2;
    EXPECT_EQ(call_at(1, m::L1Dcache::translate_other_inst, dc, o), k.found ? 1 : 0);
    // Unlike the main lookup, this one leaves the use time alone even when it finds the entry.
    EXPECT_EQ(e.tstamp, k.tstamp);
  }
}

}  // namespace
}  // namespace translation_test
