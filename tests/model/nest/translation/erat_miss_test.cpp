// The miss path of the data-ERAT lookup: the allocation of an ERAT-miss-queue
// entry and the table walk it starts, the wait of its owner, a lost entry,
// the choice among free, pinned and busy entries, the same congruence group,
// two misses of a thread in one cycle, the four threads' one-miss and
// next-to-complete rules, the PMU count by side, milestones and debug lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "model/nest/translation/emq_mark.hpp"
#include "tests/fixture/milestones.hpp"
#include "tests/model/nest/translation/translate_fixture.hpp"

namespace translation_test {
namespace {

using Miss = TranslateTest;

TEST_F(Miss, AnAllocationFillsTheEntryStartsOneWalkAndTheOwnerWaitsForTheUpdate) {
  const std::int64_t t = CORVANE_THREADS - 1;
  // Pipe sides 0 and 1 use queue side 0 with the even entries, sides 2 and 3 use queue side 1 with
  // the odd ones, so side 3 here leads to entry 1.
  auto* o = op(100, t, 3, 5);
  o->gtag = 17;
  o->page_size = 1;
  o->prefetch = 3;
  o->access = 1;
  o->state = 16;
  o->v_addr = 9;
  next_to_complete = {100};
  // A reused entry may still list joined operations. The allocation has to clear their ids and
  // threads, while the third field, good, keeps its 7.
  for (auto& j : dc->emq[1].joined) j = {7, 7, 7};
  EXPECT_EQ(translate_at(10, o), 0);
  ASSERT_EQ(held(o), 1) << "the first free entry of side 1";
  const model::Emq_tag& e = dc->emq[1];
  EXPECT_EQ(e.iid, 100);
  EXPECT_EQ(e.emqStatus, 2);
  EXPECT_EQ(e.ggtag, 17);
  EXPECT_EQ(e.cg, 5);
  EXPECT_EQ(e.xaddr, o->xaddr_a);
  EXPECT_EQ(e.tag, (o->xaddr_a >> 12) & 0xffff);
  EXPECT_EQ(e.num_page, e.tag);
  EXPECT_EQ(e.segment, 0x9abc);
  EXPECT_EQ(e.segment2, 0x77);
  EXPECT_EQ(e.trace_emq, t);
  EXPECT_EQ(e.size, 1);
  EXPECT_EQ(e.alloc_time, 10);
  EXPECT_EQ(e.pprefetch, 3);
  EXPECT_EQ(e.ntc, 1);
  EXPECT_EQ(e.in_progress, 1);
  EXPECT_EQ(e.access_emq, 1);
  EXPECT_EQ(e.side, 1);
  EXPECT_EQ(e.locked_tr, 1000);
  for (const auto& j : e.joined) EXPECT_EQ(j.iid + j.trace_emq, 0);
  EXPECT_EQ(e.joined[0].good, 7);
  EXPECT_EQ(o->v_addr, 0);
  EXPECT_EQ(dc->derat2_serializer[0].requests, 1);
  EXPECT_EQ(events(t, 3, 3), 1) << "a miss in the second state class";
  EXPECT_EQ(events(t, 3, 4), 1);
  EXPECT_EQ(all_events(3, 4), 1);
  ASSERT_EQ(walks.size(), 1u);
  EXPECT_EQ(walks[0].id, 100);
  EXPECT_EQ(walks[0].trace, t);
  EXPECT_EQ(walks[0].prefetch, 3);
  EXPECT_EQ(walks[0].emq_held, &dc->emq[1]) << "the walk knows the entry";

  // The owner's later lookups find their entry again and count event 7 each. The walk count, the
  // miss count of event 4 and the allocation time of cycle 10 stay as they were; a second
  // allocation would change all three.
  for (std::int64_t c : {11, 12}) {
    EXPECT_EQ(translate_at(c, o), 0);
    EXPECT_EQ(held(o), 1);
  }
  EXPECT_EQ(events(t, 3, 7), 2);
  EXPECT_EQ(events(t, 3, 4), 1);
  EXPECT_EQ(walks.size(), 1u);
  EXPECT_EQ(dc->emq[1].alloc_time, 10);
}

// The queue's empty mark, set where a count found no entry, falls with the
// allocation of an entry.
TEST_F(Miss, AnAllocationDropsTheEmptyQueueMark) {
  using model::translation::NoEmqEntry;
  NoEmqEntry::set(dc);
  auto* o = op(100, 0, 3, 5);
  next_to_complete = {100};
  EXPECT_EQ(translate_at(10, o), 0);
  ASSERT_GE(held(o), 0);
  EXPECT_FALSE(NoEmqEntry::known(dc));
}

TEST_F(Miss, AnOperationThatLostItsEntryClearsItAndCompetesAgain) {
  auto* o = op(110);
  EXPECT_EQ(translate_at(1, o), 0);
  ASSERT_EQ(held(o), 0);
  // The operation still remembers index 0, but the id and thread there are no longer its own. It
  // must not wait on another's miss, so it gives up the index and takes entry 2, the next of its
  // side, with a walk of its own; event 7, the waiting count, stays at 0.
  dc->emq[0].iid = 111;  // taken over by another thread's operation
  dc->emq[0].trace_emq = 1;
  EXPECT_EQ(translate_at(2, o), 0);
  EXPECT_EQ(held(o), 2);
  EXPECT_EQ(events(0, 0, 7), 0);
  EXPECT_EQ(walks.size(), 2u);

  // Ownership goes by id, thread and prefetch kind together, so a changed kind alone is enough to
  // lose the entry. The check asks only that entry 2 is given up, as the cores differ in what the
  // operation may take next.
  dc->emq[2].pprefetch = 1;  // the same id and thread as another kind
  if (kFour) dc->emq[0].iid = 0;
  EXPECT_EQ(translate_at(3, o), 0);
  EXPECT_NE(held(o), 2);
  EXPECT_EQ(events(0, 0, 7), 0);
}

TEST_F(Miss, TheFreeEntryOfTheSidePinnedToTheThreadFirstThenAnUnpinnedOne) {
  const std::int64_t t = CORVANE_THREADS - 1, other = CORVANE_THREADS == 1 ? 1 : 0;
  const struct {
    const char* what;
    std::int64_t side;
    // An entry qualifies if it is unoccupied and either pinned to the thread or unpinned. On side
    // 0 with 2, 4 and 6 busy and 0 pinned elsewhere nothing is left, giving -1, although the odd
    // entries are free.
    std::vector<std::int64_t> busy, pinned_here, pinned_elsewhere;
    std::int64_t entry;
  } cases[] = {
      {"side 0, first free", 0, {}, {}, {}, 0},
      {"side 1 from pipe side 2", 2, {}, {}, {}, 1},
      {"pinned to the thread before an unpinned one", 1, {}, {2}, {}, 2},
      {"a busy entry pinned to the thread is passed", 0, {2}, {2}, {}, 0},
      {"pinned to another thread is blocked", 0, {}, {}, {0}, 2},
      {"all of the side busy or blocked", 0, {2, 4, 6}, {}, {0}, -1},
      {"the other side's free entry is not taken", 3, {1, 3, 5, 7}, {}, {}, -1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    for (std::int64_t i : k.busy) {
      // The table is written for up to eight entries; a shorter queue skips the indexes it does
      // not have.
      if (i >= kEmq) continue;
      dc->emq[i].iid = 900 + i;
      dc->emq[i].trace_emq = other;  // another thread's miss in an earlier cycle
      dc->emq[i].alloc_time = 1;
    }
    for (std::int64_t i : k.pinned_here) dc->emq[i].locked_tr = t;
    for (std::int64_t i : k.pinned_elsewhere) dc->emq[i].locked_tr = other;
    auto* o = op(120, t, k.side);
    EXPECT_EQ(translate_at(5, o), 0);
    EXPECT_EQ(held(o), k.entry);
    EXPECT_EQ(events(t, 0, 25), k.entry < 0 ? 1 : 0);
    EXPECT_EQ(walks.size(), k.entry < 0 ? 0u : 1u);
  }
}

TEST_F(Miss, AThreadWaitsForItsOutstandingMissOfTheSameCongruenceGroup) {
  const std::int64_t other = CORVANE_THREADS == 1 ? 0 : 1;
  auto* first = op(130, 0, 0, 6);
  EXPECT_EQ(translate_at(4, first), 0);
  ASSERT_EQ(held(first), 0);
  st->wake_both_emq = 0;

  // Pipe side 2 leads to queue side 1, where nothing is taken yet, and the miss is still refused:
  // the group rule looks across both sides.
  auto* same = op(131, 0, 2, 6);
  EXPECT_EQ(translate_at(5, same), 0);
  EXPECT_EQ(held(same), -1);
  EXPECT_EQ(st->wake_both_emq, 1);
  EXPECT_EQ(events(0, 0, 5), 1);
  EXPECT_EQ(same->x, 0) << "the entry's index";

  auto* other_group = op(132, 0, 2, 7);
  EXPECT_EQ(translate_at(6, other_group), 0);
  EXPECT_EQ(held(other_group), kFour ? -1 : 1) << "the four threads' core: one miss a thread";
  EXPECT_EQ(events(0, 0, 24), kFour ? 2 : 0) << "the four threads' core refused both";

  if (CORVANE_THREADS > 1) {
    auto* other_thread = op(133, other, 0, 6);
    EXPECT_EQ(translate_at(7, other_thread), 0);
    EXPECT_EQ(held(other_thread), 2);
  }
  EXPECT_EQ(walks.size(), kFour ? (CORVANE_THREADS > 1 ? 2u : 1u) : (CORVANE_THREADS > 1 ? 3u : 2u));
}

TEST_F(Miss, TwoMissesOfAThreadInOneCycleKeepOneEntryByStanding) {
  if (kFour) GTEST_SKIP() << "the four threads' core refuses the second miss at once";
  const struct {
    const char* what;
    bool first_ntc, second_ntc;
    std::int64_t first_access, second_access;
    // Next to complete decides first, and a load (access 1) beats a store only at equal standing.
    // So a store next to complete takes over from a load that is not, and a full tie leaves the
    // entry with the first miss.
    bool taken_over;
  } cases[] = {
      {"same standing, a load over a store", false, false, 0, 1, true},
      {"same standing, a store after a load", false, false, 1, 0, false},
      {"same standing, two loads", true, true, 1, 1, false},
      {"both next to complete, a load over a store", true, true, 0, 1, true},
      {"the next to complete over the other", false, true, 1, 0, true},
      {"the other after the next to complete", true, false, 0, 1, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    // Sides 0 and 1 share queue side 0, the groups differ and entry 2 is free, so neither a full
    // side nor the group rule can explain a refusal here.
    auto* a = op(140, 0, 0, 2);
    auto* b = op(141, 0, 1, 4);
    a->access = k.first_access;
    b->access = k.second_access;
    if (k.first_ntc) next_to_complete.insert(140);
    if (k.second_ntc) next_to_complete.insert(141);
    EXPECT_EQ(translate_each_at(8, {a, b}), (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ(held(a), 0);
    EXPECT_EQ(held(b), k.taken_over ? 0 : -1);
    EXPECT_EQ(dc->emq[0].iid, k.taken_over ? 141 : 140);
    EXPECT_EQ(events(0, 0, 27), k.taken_over ? 1 : 0);
    EXPECT_EQ(walks.size(), k.taken_over ? 2u : 1u);
    EXPECT_EQ(dc->emq[2].iid, 0) << "a thread takes one new entry a cycle";
    if (!k.taken_over) continue;
    // Operation 140 finds id 141 in its old entry, drops the index and allocates entry 2, because
    // in a new cycle the limit of one new entry no longer holds it back.
    EXPECT_EQ(translate_at(9, a), 0);  // the old owner starts over
    EXPECT_EQ(held(a), 2);
    EXPECT_EQ(events(0, 0, 5), 0) << "its group differs";
    EXPECT_EQ(dc->emq[2].iid, 140);
  }
}

TEST_F(Miss, TheFourThreadsCoreAllowsOneMissAThreadAndLocksOutTheOthersAfterTwo) {
  if (!kFour) GTEST_SKIP() << "the four threads' rules";
  auto* first = op(150, 2, 0, 1);
  EXPECT_EQ(translate_at(1, first), 0);
  ASSERT_EQ(held(first), 0);
  // Pipe side 2 is the other queue side. Event 24 counts the refusal for the thread's outstanding
  // miss; event 26 is added only when that miss is on the same queue side, as for side 1 below.
  auto* any_side = op(151, 2, 2, 2);
  EXPECT_EQ(translate_at(2, any_side), 0);
  EXPECT_EQ(events(2, 0, 24), 1);
  EXPECT_EQ(events(2, 0, 26), 0);
  auto* same_side = op(152, 2, 1, 2);
  EXPECT_EQ(translate_at(3, same_side), 0);
  EXPECT_EQ(events(2, 0, 24), 2);
  EXPECT_EQ(events(2, 0, 26), 1);
  EXPECT_EQ(held(any_side) + held(same_side), -2);

  // Two allocations not next to complete lock the thread.
  EXPECT_EQ(dc->emq_ntc_only_count[2].count, 1);
  // Freeing the entry by hand lifts the one-miss rule, so the second allocation can go through and
  // bring the count to 2, which counts event 15 and pins.
  dc->emq[0].iid = 0;
  auto* second = op(153, 2, 0, 3);
  EXPECT_EQ(translate_at(4, second), 0);
  EXPECT_EQ(dc->emq_ntc_only_count[2].count, 2);
  EXPECT_EQ(events(2, 0, 15), 1);
  EXPECT_EQ(pins, 1);
  dc->emq[held(second)].iid = 0;
  auto* locked_out = op(154, 2, 0, 4);
  EXPECT_EQ(translate_at(5, locked_out), 0);
  EXPECT_EQ(held(locked_out), -1);
  EXPECT_EQ(events(2, 0, 6), 1);

  // An operation next to complete passes the lock and ends it: the count returns to 0 and the
  // unpin runs once. The three walks at the end are those of 150, 153 and 155, the operations that
  // got an entry.
  next_to_complete = {155};
  auto* ntc = op(155, 2, 0, 5);
  EXPECT_EQ(translate_at(6, ntc), 0);
  EXPECT_NE(held(ntc), -1);
  EXPECT_EQ(events(2, 0, 17), 1);
  EXPECT_EQ(dc->emq_ntc_only_count[2].count, 0);
  EXPECT_EQ(unpins, 1);
  EXPECT_EQ(dc->emq[held(ntc)].ntc, 1);
  EXPECT_EQ(walks.size(), 3u);
}

TEST_F(Miss, TheTwoThreadCoreCountsNoAllocationTowardsTheLock) {
  if (kFour) GTEST_SKIP() << "the four threads' rules";
  // Each miss has its own group and its own cycle, since a repeated group, or a second miss in the
  // same cycle, could be refused. They fill entries 0, 2 and 4 of queue side 0.
  for (std::int64_t i = 0; i < 3; ++i) {
    auto* o = op(160 + i, 0, 0, i);
    EXPECT_EQ(translate_at(1 + i, o), 0);
    EXPECT_EQ(held(o), 2 * i);
  }
  EXPECT_EQ(dc->emq_ntc_only_count[0].count, 0);
  EXPECT_EQ(pins + unpins, 0);
}

TEST_F(Miss, APmuCounterAQueueSide) {
  const std::int64_t t = CORVANE_THREADS - 1;
  std::int64_t at = 1;
  // Sides 0 and 1 add up to 2 in counter 7, sides 2, 3 and 3 to 3 in counter 8. Misses are
  // counted, not allocations: the four-thread core refuses a thread's further misses and still has
  // to reach the same numbers.
  for (std::int64_t side : {0, 1, 2, 3, 3}) {
    auto* o = op(170 + side, t, side);
    o->guess_erat_wrong = 0;
    translate_at(at++, o);
  }
  EXPECT_EQ(st->PMU[t][7].count, 2);
  EXPECT_EQ(st->PMU[t][8].count, 3);
  EXPECT_EQ(st->PMU[t][10].count, 0);
}

TEST_F(Miss, AKindOutsideTheStatisticsCountsNowhere) {
  auto* o = op(175);
  o->prefetch = 6;
  o->trace = 0;
  std::int64_t before = 0;
  // The whole table is summed, so a count put under any other index would show as well; the miss
  // itself still gets its entry.
  for (const auto& row : st->DC_TRANS)
    for (const auto& kind : row)
      for (const auto& e : kind) before += e.count;
  EXPECT_EQ(translate_at(1, o), 0);
  std::int64_t after = 0;
  for (const auto& row : st->DC_TRANS)
    for (const auto& kind : row)
      for (const auto& e : kind) after += e.count;
  EXPECT_EQ(after, before);
  EXPECT_EQ(held(o), 0);
}

TEST_F(Miss, MilestonesWithEratJavaEvents) {
  st->erat_java_events = 1;
  fixture::Milestones marks;
  auto* a = op(180, 0, 0, 1);
  translate_at(1, a);                       // allocated
  translate_at(2, a);                       // still waiting
  auto* same = op(181, 0, 0, 1);
  translate_at(3, same);                    // same congruence group (four threads: a miss of the thread, twice)
  // With the even entries pinned to thread 7, queue side 0 has nothing to give. Operation 182
  // comes from group 9, and from another thread where there is one, so that the lack of an entry
  // is its only reason for refusal.
  for (std::int64_t i = 0; i < kEmq; i += 2) dc->emq[i].locked_tr = 7;
  auto* blocked = op(182, CORVANE_THREADS == 1 ? 0 : 1, 0, 9);
  translate_at(4, blocked);                 // no free entry
  const std::vector<fixture::Milestones::Mark> expected =
      kFour ? std::vector<fixture::Milestones::Mark>{{180, 614}, {180, 616}, {181, 613}, {181, 613}, {181, 612},
                                                     {182, 613}}
            : std::vector<fixture::Milestones::Mark>{{180, 614}, {180, 616}, {181, 612}, {182, 613}};
  EXPECT_EQ(marks.read(), kScrollPrints ? expected : std::vector<fixture::Milestones::Mark>{});
}

TEST_F(Miss, DebugLinesInsideTheWindow) {
  st->print_emq_status = 1;
  st->scroll_begin2 = 2;
  st->scroll_end2 = 3;
  auto* a = op(190, 0, 0, 1);
  a->addr = 0x1234;
  a->xaddr_a = 0x01abc000;
  testing::internal::CaptureStderr();
  translate_at(1, a);  // outside the window
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Cycle 1 allocated entry 0 although it printed nothing; freeing it makes cycle 2 a fresh
  // allocation. On the four-thread core that is the second one not next to complete, hence the
  // count of 2 and the LOCK line.
  dc->emq[0].iid = 0;
  testing::internal::CaptureStderr();
  translate_at(2, a);
  const std::string lock_count = kFour ? "1" : "0";
  const std::string expected =
      "** inst id 190 trace 0 prefetch 0 addr     1234 side 0 addr 0x 1abc000 cg 1 missed the erat and is "
      "checking for the EMQ at time 2.000000\n"
      "++ inst id 190 trace 0 prefetch 0 addr     1234 noNTC got an emq[0] -> request lock count " +
      (kFour ? std::string("2") : lock_count) + " 2.000000\n" +
      (kFour ? "LOCK NTC inst id 190 trace 0 prefetch 0 addr     1234 got an emq[0] -> at 2.000000\n" : "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kScrollPrints ? expected : "");
  testing::internal::CaptureStderr();
  translate_at(3, a);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            kScrollPrints ? "** inst id 190 trace 0 prefetch 0 addr     1234 side 0 addr 0x 1abc000 cg 1 missed the "
                            "erat and is checking for the EMQ at time 3.000000\n"
                            "-- inst id 190 trace 0 prefetch 0 addr     1234 already has an EMQ and is waiting on "
                            "the erat update-> try again\n"
                          : "");
}

TEST_F(Miss, TheRefusalLinesNameTheirReason) {
  const std::string head = "-- inst id 201 trace 0 prefetch 0 addr        0 ";
  // The lines of a second miss of thread 0 (id 201) after id 200's miss of
  // congruence group 1: after its line 1, the refusals in order.
  const struct {
    const char* what;
    bool same_cycle, side_blocked;
    std::int64_t side, cg;
    // The checks do not stop at the first reason: on the four-thread core one lookup can print
    // several lines, and their order is part of the test. With no free entry and a different group
    // it prints three; with the same group and a free entry the occupied line is gone and the
    // group line comes last.
    std::vector<std::string> refusals;
  } cases[] = {
      {"no free entry", false, true, 0, 2,
       kFour ? std::vector<std::string>{"did not get an emq becasue it is occupied or blocked-> try again",
                                        "did not get an emq becasue too many requests 1 for my thread-> try again",
                                        "did not get an emq becasue too many requests on side 0 for my thread-> "
                                        "try again"}
             : std::vector<std::string>{"did not get an emq becasue it is occupied or blocked-> try again"}},
      {"same group", false, false, 0, 1,
       kFour ? std::vector<std::string>{"did not get an emq becasue too many requests 1 for my thread-> try again",
                                        "did not get an emq becasue too many requests on side 0 for my thread-> "
                                        "try again",
                                        "has same cg        1 as EMQ[0] -> try again"}
             : std::vector<std::string>{"has same cg        1 as EMQ[0] -> try again"}},
      // Side 1's first entry is 1: the line names the entry, then the next-to-complete answer.
      {"same cycle", true, false, 3, 2,
       kFour ? std::vector<std::string>{"did not get an emq becasue too many requests 1 for my thread-> try again",
                                        "did not get an emq becasue too many requests on side 3 for my thread-> "
                                        "try again"}
             : std::vector<std::string>{"x 1 BOTH stealaing from EMQ[0] -> try again"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    st->print_emq_status = 1;
    st->scroll_begin2 = 0;
    st->scroll_end2 = 1000;
    auto* first = op(200, 0, k.side, 1);
    auto* second = op(201, 0, k.side, k.cg);
    first->addr = second->addr = 0;
    second->access = 1;
    // Entry 0 goes to the first miss, so pinning the even entries from 2 on leaves the second miss
    // with none.
    if (k.side_blocked)
      for (std::int64_t i = 2; i < kEmq; i += 2) dc->emq[i].locked_tr = 7;
    testing::internal::CaptureStderr();
    if (k.same_cycle) {
      translate_each_at(3, {first, second});
    } else {
      translate_at(2, first);
      translate_at(3, second);
    }
    std::istringstream out(testing::internal::GetCapturedStderr());
    std::vector<std::string> refusals;
    // Only the second operation's lines that start with -- are kept, cut after the head, so the
    // table holds the reasons alone. The line announcing each check starts with ** and drops out.
    for (std::string line; std::getline(out, line);)
      if (line.rfind(head, 0) == 0) refusals.push_back(line.substr(head.size()));
    EXPECT_EQ(refusals, kScrollPrints ? k.refusals : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace translation_test
