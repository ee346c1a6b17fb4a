// The replacement order of the data ERAT and its invalidations: the tree
// update of a row with its exclusion of the level where paths listed in the
// same cycle part, and its stops; the alternative victim choice by rule; the
// second-level read through its port; the row clear and the partition flush.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/replacement/lru_tree.hpp"
#include "tests/model/nest/translation/derat_fixture.hpp"

namespace translation_test {
namespace {

using Words = std::vector<std::int64_t>;

class Tree : public DeratTest {
 protected:
  // Each level of the tree is one word with a bit per node: one node in level 0, two in level 1,
  // and so on up to 32 in level 5.
  void set_tree(std::int64_t row, const Words& words) {
    for (std::size_t k = 0; k < words.size(); ++k) dc->erat_tree[row][k].bits = words[k];
  }
  Words tree(std::int64_t row) const {
    Words w;
    for (const model::Bits_tag& level : dc->erat_tree[row]) w.push_back(level.bits);
    return w;
  }
  // Stands in for the hits of a cycle, which would otherwise fill the list. The update agents read
  // it to find where the paths of that cycle part, so it has to be set before update() runs.
  void list(std::int64_t row, const Words& paths) {
    dc->erat_update[row].num_erat_updates = static_cast<std::int64_t>(paths.size());
    for (std::size_t k = 0; k < paths.size(); ++k) dc->erat_update[row].request[k].path = paths[k];
  }
  // One tree update agent per entry, all in cycle 1.
  void update(std::int64_t row, const Words& entries) {
    // All agents are injected before the next cycle runs, so they act in the same cycle and in the
    // order of the entries. The reference ids are 500 plus the entry, which is where the 545 in
    // the expected stop messages comes from.
    run_cycles(1);
    for (std::int64_t e : entries) {
      auto* r = translation(500 + e);
      r->v = row;
      r->y = 0;
      r->repl_slot = e;
      T_inject(r, dc, model::method_fn(m::L1Dcache::make_tree_mru_ref), 1.0);
    }
    run_cycles(1);
  }
};

TEST_F(Tree, ASingleUpdateTurnsEveryNodeOfThePathThatPointsAlongIt) {
  if (kFour) GTEST_SKIP() << "the four threads' rows keep no tree";
  // The turn at level k is bit k of the entry number, lowest bit first; 45 reads the same both
  // ways. The node in the next level is twice the node plus the turn, so the path visits nodes 0,
  // 1, 2, 5, 11 and 22. A right turn clears the node's bit and a left turn sets it.
  const std::int64_t row = kRows - 1, entry = 45;  // path 101101: right, left, right, right, left, right
  // Every node of each level set: 1, 2, 4, 8, 16 and 32 bits.
  const std::int64_t ones[] = {1, 3, 15, 255, 65535, 0xffffffff};
  const struct {
    const char* what;
    Words before, listed, after;
  } cases[] = {
      {"from a cleared tree the left turns point away", {0, 0, 0, 0, 0, 0}, {45}, {0, 2, 0, 0, 1 << 11, 0}},
      {"from a full tree the right turns point away",
       Words(std::begin(ones), std::end(ones)),
       {45},
       {0, 3, 15 & ~4, 255 & ~32, 65535, 0xffffffff & ~(std::int64_t{1} << 22)}},
      {"the entry listed twice in the cycle", {0, 0, 0, 0, 0, 0}, {45, 45}, {0, 2, 0, 0, 1 << 11, 0}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The tree words, the list and excluded_path carry over between updates, so each case needs a
    // fresh model.
    restart();
    set_tree(row, k.before);
    list(row, k.listed);
    update(row, {entry});
    EXPECT_EQ(tree(row), k.after);
    EXPECT_EQ(dc->excluded_path, 0);
  }
}

TEST_F(Tree, UpdatesOfOneCycleLeaveTheLevelWhereTheirPathsPart) {
  if (kFour) GTEST_SKIP() << "the four threads' rows keep no tree";
  // Paths 000001 and 000101 part at level 2 (node 2); below it entry 1 takes
  // nodes 4, 8, 16 and entry 5 nodes 5, 10, 20, all to the left.
  set_tree(0, {1, 0, 4, 0, 0, 0});
  list(0, {1, 5});
  update(0, {1, 5});
  EXPECT_EQ(tree(0), (Words{0, 2, 4, (1 << 4) | (1 << 5), (1 << 8) | (1 << 10), (1 << 16) | (1 << 20)}));
  // The excluded level is kept as the lowest bit in which the paths differ: 1 ^ 5 is 4, bit 2, for
  // level 2.
  EXPECT_EQ(dc->excluded_path, 4);
}

TEST_F(Tree, AnUpdateStopsWithoutAListedUpdateOrWithPathsThatDoNotPart) {
  if (kFour) GTEST_SKIP() << "the four threads' rows keep no tree";
  // The six levels use bits 0 to 5 of a path. 45 ^ 64 is 109, which differs from 45 only in bit 6,
  // so no level can be excluded; the message prints that difference in hexadecimal as 40.
  const struct {
    const char* what;
    Words listed;
    const char* line;
  } cases[] = {
      {"none listed", {}, " update tree id 545 prefetch 0 tr 0 v 1 y 0 repl_slot 45 no updates t 1.0"},
      {"parting above the six levels", {45, 45 ^ 64},
       " update tree id 545 tr 0 u 109 y 0 repl_slot 45 a       40 bit not found t 1.0"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    list(1, k.listed);
    // The whole update runs in the child process, so the exit does not touch the model of the test
    // process.
    EXPECT_EXIT(update(1, {45}), testing::ExitedWithCode(1), k.line);
  }
}

using Victim = DeratTest;

TEST_F(Victim, EachRuleChoosesItsEntry) {
  const std::int64_t far = std::int64_t{1} << 33;  // use times past 32 bits
  const struct {
    const char* what;
    std::int64_t rule, protect_named, slot;
  } cases[] = {
      {"0: the oldest, ties to the later entry", 0, 0, 9},
      {"1: the cyclic pointer", 1, 0, kEntries - 1},
      {"3: the named entry", 3, 0, 0},
      {"3: the oldest unprotected entry in place of a protected one", 3, 1, 9},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    build_erat_class_trees(1, 64);
    st->kesk_erat_replacement_alg = k.rule;
    const std::int64_t row = kRows - 1;
    // Use times rise with the index, apart from entries 3 and 9, which share the oldest one. Under
    // rule 0 the tie goes to 9.
    for (std::int64_t i = 0; i < kEntries; ++i) dc->erat_dir[row][0][i].tstamp = far + 100 + i;
    dc->erat_dir[row][0][3].tstamp = dc->erat_dir[row][0][9].tstamp = far;
    // Entry 3 is as old as entry 9 but protected, so when rule 3 has to look for a substitute only
    // 9 is left. A nonzero protect_id on entry 0 is what forces that search.
    dc->erat_dir[row][0][3].protect_id = 7;
    dc->erat_dir[row][0][0].protect_id = k.protect_named;
    model::Erat_lru_tag& lru = dc->erat_lru[row][0];
    // The pointer starts on the last entry, so rule 1 must take that one and then wrap to 0; the
    // other rules must leave it where it is.
    lru.replacement_index = kEntries - 1;
    lru.delayed[4].tstamp = 12;
    auto* r = translation(60);
    // The reference belongs to thread 0, so the last row can only be reached through u.
    r->u = row;
    EXPECT_EQ(call_at(5, m::L1Dcache::kesk_derat_replacement_ref, dc, r), 1);
    EXPECT_EQ(r->repl_slot, k.slot);
    EXPECT_EQ(r->a, 4);
    EXPECT_EQ(r->b, 12);
    // The call enters its own cycle, 5, in delayed record 0, while the 12 planted in record 4
    // comes back in b.
    EXPECT_EQ(lru.delayed[0].tstamp, 5);
    EXPECT_EQ(lru.replacement_index, k.rule == 1 ? 0 : kEntries - 1);
    // Event 20 counts a named entry that was passed over because of its protection.
    EXPECT_EQ(all_events(0, 20), k.protect_named);
    if (k.rule == 3) EXPECT_NE(find_lru_erat(erat_classes()[0]), k.slot) << "made the most recent";
  }
}

// Only the range is checked, over twenty draws, so the test does not depend on the random
// sequence.
TEST_F(Victim, TheRandomRuleDrawsAnEntryOfTheRow) {
  st->kesk_erat_replacement_alg = 2;
  for (std::int64_t t = 1; t <= 20; ++t) {
    auto* r = translation(61);
    EXPECT_EQ(call_at(t, m::L1Dcache::kesk_derat_replacement_ref, dc, r), 1);
    EXPECT_EQ(r->v, kEntries);
    EXPECT_GE(r->repl_slot, 0);
    EXPECT_LT(r->repl_slot, kEntries);
  }
}

TEST_F(Victim, AllProtectedAnUnknownRuleOrADelayedRecordOutsideTheRowStops) {
  st->kesk_erat_replacement_alg = 3;
  // With every entry protected, rule 3 finds no substitute and has to stop.
  for (model::Erat_dir_tag& e : dc->erat_dir[0][0]) e.protect_id = 9;
  auto* r = translation(62);
  pending = m::L1Dcache::kesk_derat_replacement_ref;
  // One injected agent serves all three stops. Each EXPECT_EXIT runs it in a child process, so in
  // the test process it is still waiting at time 0 and the settings can be changed between the
  // stops.
  T_inject(r, dc, &kernel::MethodOf<&caller<model::ref, model::L1Dcache>>::entry, 1.0);
  EXPECT_EXIT(run_until_stop(0), testing::ExitedWithCode(1),
              "ERROR: ALL d_erat sets locked for erat\\[0\\]\\[0\\] by inst 62 trace 0 at 0.0");
  st->kesk_erat_replacement_alg = 4;
  EXPECT_EXIT(run_until_stop(0), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line 153242");
  st->kesk_erat_replacement_alg = 3;
  // kEntries is one past the last valid entry. All entries are still protected, yet the expected
  // stop is a different one, so the delayed record is checked before the victim is sought. The
  // [^0-9] keeps longer line numbers that begin with 65 from matching.
  dc->erat_lru[0][0].delayed[4].lru_id = kEntries;
  EXPECT_EXIT(run_until_stop(0), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line 65[^0-9]");
}

TEST_F(Victim, TheDumpListsTheRowsDelayedRecordsAndEntries) {
  dc->erat_lru[0][0].replacement_index = 7;
  dc->erat_dir[0][0][kEntries - 1].tstamp = 33;
  auto* r = translation(63);
  testing::internal::CaptureStderr();
  EXPECT_EQ(call_at(2, m::L1Dcache::kesk_derat_print_ref, dc, r), 1);
  const std::string out = testing::internal::GetCapturedStderr();
  // rfind with position 0 gives 0 only if the output starts with this text. The next check has
  // member 0 directly after delay 4, which makes record 4 the last delayed one listed.
  EXPECT_EQ(out.rfind("\n trace 0 sector 0 repl 7   time 2.000000 \n          delay  0 tstamp 0 lru 0 \n", 0), 0u);
  EXPECT_NE(out.find("          delay  4 tstamp 0 lru 0 \n          member 0 tstamp 0 \n"), std::string::npos);
  EXPECT_NE(out.find("          member " + std::to_string(kEntries - 1) + " tstamp 33 \n"), std::string::npos);
}

class SecondLevel : public DeratTest {
 protected:
  // Entry i of the second level holding the reference's small page.
  model::Erat2_dir_tag& entry2(std::int64_t i, const model::ref& r) {
    // For reference 70 the address is 0x03046678, so the small tag is 0x3046. The use time 6 makes
    // the entry valid and can be recognised later in last_tstamp.
    model::Erat2_dir_tag& e = dc->erat2_dir[0][0][i];
    e.tag = (r.xaddr_a >> 12) & 0xffff;
    e.segment = r.xaddr_b;
    e.segment2 = r.xaddr_c;
    e.trace_erat = r.trace;
    e.tstamp = 6;
    return e;
  }
};

TEST_F(SecondLevel, AnEntryHitsOnlyWithEveryFieldMatchingAndIsRefreshed) {
  const struct {
    const char* what;
    void (*spoil)(model::Erat2_dir_tag&);
    bool hits;
  } cases[] = {
      {"all match", [](model::Erat2_dir_tag&) {}, true},
      {"tag", [](model::Erat2_dir_tag& e) { e.tag ^= 1; }, false},
      {"size", [](model::Erat2_dir_tag& e) { e.size = 1; }, false},
      {"invalid", [](model::Erat2_dir_tag& e) { e.tstamp = 0; }, false},
      {"segment", [](model::Erat2_dir_tag& e) { e.segment ^= 1; }, false},
      {"segment2", [](model::Erat2_dir_tag& e) { e.segment2 ^= 1; }, false},
      {"partition", [](model::Erat2_dir_tag& e) { e.part_iid = 2; }, false},
      {"thread (not compared with one thread)", [](model::Erat2_dir_tag& e) { e.trace_erat ^= 1; },
       CORVANE_THREADS == 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    auto* r = translation(70, CORVANE_THREADS - 1);
    model::Erat2_dir_tag& e = entry2(kLevel2 - 1, *r);
    k.spoil(e);
    // Read after the spoiling, because the invalid case itself changes the use time to 0.
    const std::int64_t before = e.tstamp;
    EXPECT_EQ(call_at(4, m::L1Dcache::read_derat2_cosk_ref, dc, r), k.hits ? 1 : 0);
    EXPECT_EQ(e.tstamp, k.hits ? 4 : before);
    // A hit records its index as the most recently used; the entry is the last of the level, so
    // the value cannot be mistaken for the untouched 0.
    EXPECT_EQ(dc->derat2_serializer[0].mru, k.hits ? kLevel2 - 1 : 0);
    if (k.hits) EXPECT_EQ(e.last_tstamp, 6);
  }
  restart();  // a medium page by its page number
  auto* r = translation(71);
  r->page_size = 1;
  entry2(3, *r).size = 1;
  // Reference 71 has the address 0x03047678: shifted right by 16 it gives the medium tag 0x304,
  // which replaces the small tag 0x3047 set by entry2().
  dc->erat2_dir[0][0][3].tag = (r->xaddr_a >> 16) & 0xfff;
  EXPECT_EQ(call_at(1, m::L1Dcache::read_derat2_cosk_ref, dc, r), 1);
}

TEST_F(SecondLevel, APortReadWaitsWithAQueueEntryAndGivesUpWithout) {
  const struct {
    const char* what;
    bool queued;
    std::int64_t requests, busy_for, answered_after, ready_time;
  } cases[] = {
      {"no entry, an entry taken this cycle", false, 1, 0, 0, 0},
      {"no entry, the port busy", false, 0, 2, 0, 0},
      {"no entry, the port free", false, 0, 0, 0, 10 + 4},
      {"an entry, an entry taken this cycle", true, 1, 0, 0, 0},
      {"an entry, the port busy for two cycles", true, 0, 2, 2, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    auto* r = translation(80);
    entry2(0, *r);
    if (k.queued) hold(r, 0, 0);
    model::Derat2_serializer_tag& port = dc->derat2_serializer[0];
    port.requests = k.requests;
    // For a port busy for two cycles from cycle 10 this is 12.
    port.xt = k.busy_for != 0 ? 10 + k.busy_for : 0;
    const bool reads = k.queued || (k.requests == 0 && k.busy_for == 0);
    // call_at() runs one cycle and returns -1 if the agent has not answered by then. The waiting
    // agent adds its answer to results later, which is why results is read again after the extra
    // cycles.
    const std::int64_t first = call_at(10, m::L1Dcache::read_derat2_cosk_ref, dc, r);
    if (k.answered_after == 0) {
      EXPECT_EQ(first, reads ? 1 : 0);
    } else {
      EXPECT_EQ(first, -1) << "still waiting";
      run_cycles(static_cast<int>(k.answered_after));
      ASSERT_EQ(results.size(), 1u);
      EXPECT_EQ(results[0], 1);
    }
    // A read in cycle 10 leaves 11 here and one that waited until cycle 12 leaves 13; a reference
    // that gave up leaves the value as it was.
    EXPECT_EQ(port.xt, reads ? 10 + k.answered_after + 1 : k.busy_for != 0 ? 10 + k.busy_for : 0);
    // Only a read made without a queue entry sets this time, four cycles after the read.
    EXPECT_EQ(port.by_req_ready_time, k.ready_time);
    EXPECT_EQ(dc->erat2_dir[0][0][0].tstamp, reads ? 10 + k.answered_after : 6);
  }
}

using Invalidate = DeratTest;

TEST_F(Invalidate, TheRowClearEmptiesTheThreadGroupsRowOnly) {
  // Every row starts full, so a clear that reached beyond the thread group's row would show.
  for (auto& row : dc->erat_dir)
    for (model::Erat_dir_tag& e : row[0]) e.tstamp = 3;
  auto* o = record<model::inst>();
  o->trace_grup = kRows - 1;
  EXPECT_EQ(call_at(1, m::L1Dcache::clear_derat_inst, dc, o), 1);
  EXPECT_EQ(valid_entries(kRows - 1), 0);
  for (std::int64_t row = 0; row + 1 < kRows; ++row) EXPECT_EQ(valid_entries(row), kEntries) << row;
}

TEST_F(Invalidate, ThePartitionFlushEmptiesPartitionZeroInBothLevels) {
  for (auto& row : dc->erat_dir)
    for (std::int64_t i = 0; i < kEntries; ++i) {
      row[0][i].tstamp = 3;
      row[0][i].part_iid = i % 2;
    }
  for (std::int64_t i = 0; i < kLevel2; ++i) {
    dc->erat2_dir[0][0][i].tstamp = 3;
    dc->erat2_dir[0][0][i].part_iid = i % 2;
  }
  auto* o = record<model::inst>();
  // The operation comes in with partition 1, but the method sets part_id to 0 and flushes that
  // partition, so the odd entries, which belong to partition 1, must survive.
  o->part_id = 1;
  EXPECT_EQ(call_at(1, m::L1Dcache::flush_all_derat_inst, dc, o), 1);
  EXPECT_EQ(o->part_id, 0);
  for (std::int64_t row = 0; row < kRows; ++row) {
    // kEntries is even in every build, so exactly half of each row remains.
    EXPECT_EQ(valid_entries(row), kEntries / 2) << row;
    EXPECT_EQ(dc->erat_dir[row][0][1].tstamp, 3);
  }
  for (std::int64_t i = 0; i < kLevel2; ++i) EXPECT_EQ(dc->erat2_dir[0][0][i].tstamp, i % 2 == 0 ? 0 : 3) << i;
}

}  // namespace
}  // namespace translation_test
