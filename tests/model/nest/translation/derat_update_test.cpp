// The data-ERAT update by mode: its wake time, directory-busy cycle and write
// cycle, the two levels' victims, the translation written, the protection of
// an entry written next to complete, the release of the miss-queue entry with
// the end of the thread's next-to-complete lock, a lost entry, an unknown
// mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/model/nest/translation/derat_update_fixture.hpp"

namespace translation_test {
namespace {

using Update = UpdateTest;
using Words = std::vector<std::int64_t>;

constexpr std::int64_t kStart = 20;  // cycle 0 of an update

// The table's cycles are offsets from the start, and a write of -1 means no write at all. For mode
// 1 the queue entry changes the timing: with one it wakes at 3 and writes at 5, without one it
// does everything in cycle 1.
TEST_F(Update, EachModeWakesMarksTheDirectoryBusyAndWritesInItsCycle) {
  const struct {
    const char* what;
    std::int64_t mode;
    bool queued;
    std::int64_t wake, busy, write;
    bool second_level;
  } cases[] = {
      {"0: a miss notice", 0, true, 1, 2, -1, false},
      {"0: a miss notice without a queue entry", 0, false, 1, 2, -1, false},
      {"1: a second-level hit", 1, true, 3, 5, 5, false},
      {"1: a second-level hit without a queue entry", 1, false, 1, 1, 1, false},
      {"2: a TLB hit", 2, true, 2, 4, 4, true},
      {"3: a table walk", 3, true, 2, 4, 4, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    model::ref* r = k.queued ? queued(30, CORVANE_THREADS - 1) : translation(30, CORVANE_THREADS - 1, 2);
    r->trace_grup = kRows - 1;  // the one-thread core writes row 0 whatever its group
    r->a = k.mode;
    start_at(kStart, m::L1Dcache::update_d_erat_cosk_ref, r);
    run_until(kStart + 6);
    const std::int64_t wake = kStart + k.wake;
    // The wake-ups sit in a ring of 16 slots indexed by the cycle's low four bits: a wake in cycle
    // 22 is found in slot 6.
    EXPECT_EQ(st->emq_suspend_busy[1][wake & 15].wake_time, wake);
    for (std::int64_t row = 0; row < kRows; ++row) {
      const bool marked = row == kRows - 1 || CORVANE_THREADS == 1;
      EXPECT_EQ(dc->erat_directory_update_time[row].xtime, marked ? kStart + k.busy : 0) << "row " << row;
    }
    const std::int64_t row = row_of(*r);
    if (k.write < 0) {
      EXPECT_EQ(valid_entries(row), 0);
    } else {
      const std::int64_t e = written(*r);
      ASSERT_GE(e, 0);
      EXPECT_EQ(dc->erat_dir[row][0][e].tstamp, kStart + k.write);
    }
    std::int64_t second = 0;
    // For a miss notice the compared stamp is 20 - 1 = 19, which no entry carries, so the sum
    // stays 0 without a branch of its own.
    for (const model::Erat2_dir_tag& e : dc->erat2_dir[0][0]) second += e.tstamp == kStart + k.write ? 1 : 0;
    EXPECT_EQ(second, k.second_level ? 1 : 0);
    if (k.queued) {
      EXPECT_EQ(dc->emq[1].iid, k.write < 0 ? 30 : 0) << "released when written";
      EXPECT_EQ(st->last_ld_erat_update_time, k.write < 0 ? 0 : kStart + k.write);
    }
  }
}

TEST_F(Update, TheRowsVictimIsTheTreesListedAndMadeMostRecent) {
  if (kFour) GTEST_SKIP() << "the four threads' rows keep no tree";
  const struct {
    const char* what;
    // One word per tree level, one bit per node. The cases fit a walk in which the choices so far,
    // first choice highest, number the next node, while a 1 at level l adds 2^l to the path. Path
    // 5: node 0 gives 1, node 1 of level 1 gives 0, node 2 of level 2 (bit value 4) gives 1, so 1
    // + 4. Paths 63 and 48 come back less 32, as entries 31 and 16.
    Words tree;
    std::int64_t victim;
  } cases[] = {
      {"a cleared tree", {0, 0, 0, 0, 0, 0}, 0},
      {"path 5", {1, 0, 4, 0, 0, 0}, 5},
      {"path 63 less 32", {1, 3, 15, 255, 65535, 0xffffffff}, 31},
      {"path 48 less 32", {0, 0, 0, 0, 1, 2}, 16},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    model::ref* r = translation(31, CORVANE_THREADS - 1, 2);
    const std::int64_t row = row_of(*r);
    for (std::size_t l = 0; l < k.tree.size(); ++l) dc->erat_tree[row][l].bits = k.tree[l];
    // With two requests already listed, the victim has to be appended: it lands in request[2] and
    // raises the count to 3.
    dc->erat_update[row].num_erat_updates = 2;
    r->a = 3;
    start_at(kStart, m::L1Dcache::update_d_erat_cosk_ref, r);
    run_until(kStart + 4);
    EXPECT_EQ(written(*r), k.victim);
    EXPECT_EQ(dc->erat_update[row].num_erat_updates, 3);
    EXPECT_EQ(dc->erat_update[row].request[2].path, k.victim);
    ASSERT_EQ(tree_updates.size(), 1u);
    EXPECT_EQ(tree_updates[0].cycle, kStart + 4);
    EXPECT_EQ(tree_updates[0].v, row);
    EXPECT_EQ(tree_updates[0].y, 0);
    EXPECT_EQ(tree_updates[0].repl_slot, k.victim);
  }
}

TEST_F(Update, TheFourThreadCoreChoosesBothVictimsByLastUse) {
  if (!kFour) GTEST_SKIP() << "the four-thread core's form";
  model::ref* r = translation(32, 3, 2);
  // The exclusive-or gives each entry its own stamp, the lowest being 1 at entry 37 (37 ^ 37 = 0),
  // then 2 at entry 36. No stamp is 0, so no entry looks empty and age alone decides.
  for (std::int64_t i = 0; i < kEntries; ++i) dc->erat_dir[3][0][i].tstamp = 1 + (i ^ 37);
  r->a = 2;
  start_at(kStart, m::L1Dcache::update_d_erat_cosk_ref, r);
  run_until(kStart + 4);
  EXPECT_EQ(dc->erat_dir[3][0][37].tstamp, kStart + 4);
  EXPECT_EQ(dc->erat2_dir[0][0][kLevel2 - 1].tstamp, kStart + 4) << "an empty level's last entry";
  EXPECT_TRUE(tree_updates.empty());
  EXPECT_EQ(dc->erat_update[3].num_erat_updates, 0);
}

TEST_F(Update, TheSecondLevelIsWrittenInCyclicOrder) {
  if (kFour) GTEST_SKIP() << "the four-thread core writes its least recently used entry";
  // One update starts in each of 257 consecutive cycles, one more than the level's 256 entries, so
  // the last write has to wrap round to entry 0, which id 1000 filled first.
  for (std::int64_t n = 0; n < 257; ++n) {
    model::ref* r = translation(1000 + n);
    r->a = 2;
    start_at(kStart + n, m::L1Dcache::update_d_erat_cosk_ref, r);
  }
  run_until(kStart + 256 + 4);
  // The left shift binds before the or, and the right shift before the mask. For id 1256, which is
  // 0x4e8, the address is 0x03000678 | 0x4e8000 = 0x034e8678 and the tag 0x34e8.
  const auto tag_of = [](std::int64_t id) { return (0x03000678 | (id & 0xfff) << 12) >> 12 & 0xffff; };
  EXPECT_EQ(dc->erat2_dir[0][0][0].tag, tag_of(1256)) << "the 257th write";
  EXPECT_EQ(dc->erat2_dir[0][0][0].tstamp, kStart + 256 + 4);
  EXPECT_EQ(dc->erat2_dir[0][0][1].tag, tag_of(1001));
  EXPECT_EQ(dc->erat2_dir[0][0][255].tag, tag_of(1255));
  EXPECT_EQ(dc->derat2_serializer[0].lru, 1);
  EXPECT_EQ(dc->derat2_serializer[0].xt, kStart + 256 + 5);
}

TEST_F(Update, AWriteCarriesTheTranslationAndLeavesTheRest) {
  model::ref* r = translation(33, CORVANE_THREADS - 1, 2);
  r->page_size = 1;
  r->a = 3;
  // With nothing used yet the choice is a tie: the cleared tree leads to entry 0, while the choice
  // by last use falls on the last entry.
  const std::int64_t row = row_of(*r), victim = kFour ? kEntries - 1 : 0;
  model::Erat_dir_tag& e = dc->erat_dir[row][0][victim];
  // The fields seeded here are non-zero so that the checks can tell those the write clears
  // (last_tstamp, part_iid) from those it leaves (pending and the protection).
  e.protect_id = 5;
  e.protect_trace = 1;
  e.protect_gtag = 9;
  e.pending = 1;
  e.last_tstamp = 4;
  e.part_iid = 2;
  start_at(kStart, m::L1Dcache::update_d_erat_cosk_ref, r);
  run_until(kStart + 4);
  // Page size 1 takes a 12-bit tag from bit 16 up, not 16 bits from bit 12 as for a small page.
  // written() looks for the small page's tag, so the entry is read by its known index.
  const std::int64_t page = (r->xaddr_a >> 16) & 0xfff;
  EXPECT_EQ(e.tag, page);
  EXPECT_EQ(e.segment, 0x9abc);
  EXPECT_EQ(e.segment2, 0x77);
  EXPECT_EQ(e.last_tstamp, 0);
  EXPECT_EQ(e.tstamp, kStart + 4);
  EXPECT_EQ(e.trace_erat, r->trace);
  EXPECT_EQ(e.size, 1);
  EXPECT_EQ(e.part_iid, 0);
  EXPECT_EQ(e.thread_valid, 1);
  EXPECT_EQ(e.pending, 1);
  EXPECT_EQ(e.path, victim);
  EXPECT_EQ(e.number, victim);
  EXPECT_EQ(e.protect_id, 5) << "not written next to complete";
  EXPECT_EQ(e.protect_trace, 1);
  EXPECT_EQ(e.protect_gtag, 9);
  const std::int64_t second = kFour ? kLevel2 - 1 : 0;
  EXPECT_EQ(dc->erat2_dir[0][0][second].tag, page);
  EXPECT_EQ(dc->erat2_dir[0][0][second].tstamp, kStart + 4);
  EXPECT_EQ(dc->erat2_dir[0][0][second].trace_erat, r->trace);
  EXPECT_EQ(dc->erat2_dir[0][0][second].thread_valid, 0);
  EXPECT_EQ(st->POWER_LSU_REJECT[kFour ? 0 : 2][5].count, 1) << "by the unit of side 2 (four threads: unit 0)";
  EXPECT_EQ(st->POWER_DERAT_UPDATE[r->trace].count, 1);
}

TEST_F(Update, AnEntryTakenNextToCompleteIsProtectedAndEndsTheLock) {
  const struct {
    const char* what;
    // Event 17 needs at least 8 locked allocations: 8 counts it and 7 does not, though outside the
    // four-thread core the lock ends in both cases.
    std::int64_t ntc, lock_count;
    bool event17;
  } cases[] = {
      {"not next to complete", 0, 9, false},
      {"next to complete after 8 locked allocations", 1, 8, true},
      {"next to complete after 7", 1, 7, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    restart();
    const std::int64_t t = CORVANE_THREADS - 1;
    model::ref* r = queued(34, t, k.ntc);
    r->a = 3;
    dc->emq_ntc_only_count[t].count = k.lock_count;
    dc->emq[3].locked_tr = t;
    start_at(kStart, m::L1Dcache::update_d_erat_cosk_ref, r);
    run_until(kStart + 4);
    const model::Erat_dir_tag& e = dc->erat_dir[row_of(*r)][0][written(*r)];
    EXPECT_EQ(e.protect_id, k.ntc != 0 ? 34 : 0);
    EXPECT_EQ(e.protect_trace, k.ntc != 0 ? t : 0);
    EXPECT_EQ(e.protect_gtag, k.ntc != 0 ? 74 : 0);
    EXPECT_EQ(events(t, 0, 19) + all_events(0, 19), 2 * k.ntc);
    const bool ends_lock = k.ntc != 0 && !kFour;
    EXPECT_EQ(events(t, 0, 17) + all_events(0, 17), ends_lock && k.event17 ? 2 : 0);
    EXPECT_EQ(dc->emq_ntc_only_count[t].count, ends_lock ? 0 : k.lock_count);
    EXPECT_EQ(dc->emq[3].locked_tr, ends_lock ? 1000 : t);
    EXPECT_EQ(dc->emq[1].iid, 0) << "released";
  }
}

TEST_F(Update, AnUpdateThatLostItsEntryStillWritesAndLeavesTheEntryToItsOwner) {
  model::ref* r = queued(35);
  // The reference still holds index 1, but the entry now carries another id, and the release goes
  // by that id. Releasing by index alone would free the entry under operation 36.
  dc->emq[1].iid = 36;
  r->a = 2;
  start_at(kStart, m::L1Dcache::update_d_erat_cosk_ref, r);
  run_until(kStart + 5);
  EXPECT_GE(written(*r), 0);
  EXPECT_EQ(dc->emq[1].iid, 36);
  EXPECT_EQ(st->last_ld_erat_update_time, 0);
}

TEST_F(Update, AModeOutsideZeroToThreeIsRuntimeError15) {
  for (std::int64_t mode : {-1, 4}) {
    SCOPED_TRACE(mode);
    restart();
    model::ref* r = translation(37);
    r->a = mode;
    start_at(1, m::L1Dcache::update_d_erat_cosk_ref, r);
    // The run happens in a child process, so the exit ends only that process and the loop goes on
    // to the next mode.
    EXPECT_EXIT(run_until_stop(1), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
  }
}

}  // namespace
}  // namespace translation_test
