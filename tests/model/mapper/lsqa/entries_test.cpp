// The LSQA's load and store entries: the claims with their last entry kept
// for the next-to-complete group, the paired load's two halves, the give-back
// of one entry, the flush of a thread's younger entries and the dump.
#include <gmock/gmock.h>

#include "tests/model/mapper/lsqa/lsqa_fixture.hpp"

namespace lsqa_test {
namespace {

using testing::HasSubstr;

// Loads and stores keep separate tables and per-side counts but follow the same claim rules. The
// helpers pick the table by a flag, so one test body serves both, and the side counts are set by
// hand to put a side near its limit.
class Entries : public LsqaTest {
 protected:
  void SetUp() override {
    LsqaTest::SetUp();
    map->lsqa_lrq[0].iid = map->lsqa_srq[0].iid = 5;  // taken: the claims take the next entry
  }
  model::Lsqa_srq_tag& entry(bool load, int n) { return load ? map->lsqa_lrq[n] : map->lsqa_srq[n]; }
  // The result is a reference, as the tests both preset a count and read it back through it.
  std::int64_t& used(bool load, int side) {
    return load ? map->lsqa_lrq_used[side].cnt : map->lsqa_srq_used[side].cnt;
  }
  // A load whose other half (id 101) lies at doubleword 1, side 4.
  model::inst* paired_load() {
    // Address 0x1008 is doubleword 1, which this mapping sends to side 4, while the load's own
    // address 0x1000 stays on side 0. The two halves therefore count on different sides.
    map->lsqa_get_paired_lrqs = 1;
    map->addr_to_lsqa[0][1].index = 4;
    model::inst* op = queued(100, 3);
    op->expand_type = 2;
    op->expand_seq = 1;
    op->expand_max = 2;
    op->issue_flag = 0x100000;
    op->arch_id = 1234;  // not the instruction the thread completes
    ring(101).xaddr_a = 0x1008;
    return op;
  }
  // Claiming for the other half must leave the load's own id, address and side as they were,
  // whether the claim succeeds or is refused.
  void expect_restored(const model::inst* op) {
    EXPECT_EQ(op->id, 100);
    EXPECT_EQ(op->xaddr_a, 0x1000);
    EXPECT_EQ(op->myside, 0);
  }
  // Starts the flush of thread `trace` above id `flush_id` in the fetch agent's record.
  void flush(std::int64_t trace, std::int64_t flush_id) {
    // The record's fields are filled after the start but before the next cycle runs, which is when
    // the flush reads them.
    auto* r = start<model::ctrl>(m::mapper::flush_lsqa_ctrl, map);
    r->dummy = flush_id;
    r->dummy1 = trace;
  }
};

// The next-to-complete group claims at any count: younger loads may hold
// every entry of the side until their groups complete.
TEST_F(Entries, TheLastEntryOfASideAndThoseBeyondGoOnlyToTheNextToCompleteGroupOrTheCompletingPair) {
  struct Case {
    const char* name;
    bool load;
    int used;
    bool ntc, completing_pair;
    bool claims, refusal_line;
  };
  // At 8 anyone claims. At 9 only the next-to-complete group or the completing pair does, and
  // others are refused with a line. From 10 on the same two still claim, and the refusal of others
  // prints nothing.
  const Case cases[] = {
      {"load below the last entry", true, 8, false, false, true, false},
      {"load at the last entry, another group", true, 9, false, false, false, true},
      {"load at the last entry, next to complete", true, 9, true, false, true, false},
      {"two-piece load of the completing instruction", true, 9, false, true, true, false},
      {"load past the last entry, another group", true, 10, false, false, false, false},
      {"load past the last entry, next to complete", true, 10, true, false, true, false},
      {"two-piece load of the completing instruction past the last entry", true, 12, false, true, true, false},
      {"store below the last entry", false, 8, false, false, true, false},
      {"store at the last entry, another group", false, 9, false, false, false, true},
      {"store at the last entry, next to complete", false, 9, true, false, true, false},
      {"store past the last entry, another group", false, 10, false, false, false, false},
      {"store past the last entry, next to complete", false, 10, true, false, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Every case starts from fresh state, so the claim can run in cycle 10 each time and finds
    // entry 1 free.
    restart();
    all_lines();
    model::inst* op = queued(100, 3, k.load ? 1 : 0);
    op->myside = 2;
    op->sub_id = 4;
    used(k.load, 2) = k.used;
    if (k.ntc) make_ntc(op);
    if (k.completing_pair) {
      op->expand_type = op->expand_max = 2;
      // The exception needs a two-piece load whose arch_id is the one its thread is completing,
      // here 55 on both sides.
      op->arch_id = 55;
      map->complete[0].cur_arch_iid = 55;
    }
    testing::internal::CaptureStderr();
    const std::int64_t r = call_at(10, k.load ? m::mapper::get_lsqa_lrq_inst : m::mapper::get_lsqa_srq_inst, op);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, k.claims ? 1 : 0);
    EXPECT_EQ(used(k.load, 2), k.used + (k.claims ? 1 : 0));
    // A refusal adds one to bucket 31 of the side, under 1 for loads and 2 for stores; a claim
    // adds nothing there.
    EXPECT_EQ(bucket(2, k.load ? 1 : 2, 31), k.claims ? 0 : 1);
    EXPECT_EQ(op->lsqa_ls_tag, k.claims ? (k.load ? 1 : 2) : 0);
    // Entry 0 is taken by SetUp, so the claim lands in entry 1. The table itself has room in every
    // case: it is the count of the side that refuses.
    const model::Lsqa_srq_tag& e = entry(k.load, 1);
    EXPECT_EQ(e.iid, k.claims ? 100 : 0);
    if (k.claims) {
      EXPECT_EQ(e.sub_iid, 4);
      EXPECT_EQ(e.side, 2);
      EXPECT_EQ(e.tss, 10);
    }
    EXPECT_EQ(err.find(" no room at lsqa ") != std::string::npos, k.refusal_line) << err;
  }
}

TEST_F(Entries, APairedLoadClaimsBothHalvesAndTheOtherHalfFindsItsEntry) {
  model::inst* op = paired_load();
  ASSERT_EQ(call_at(10, m::mapper::get_lsqa_lrq_inst, op), 1);
  expect_restored(op);
  // The other half is claimed first and gets entry 1 on side 4; the load itself follows in entry 2
  // on side 0.
  EXPECT_EQ(map->lsqa_lrq[1].iid, 101);
  EXPECT_EQ(map->lsqa_lrq[1].side, 4);
  EXPECT_EQ(map->lsqa_lrq[2].iid, 100);
  EXPECT_EQ(map->lsqa_lrq[2].side, 0);
  EXPECT_EQ(map->lsqa_lrq_used[4].cnt, 1);
  EXPECT_EQ(map->lsqa_lrq_used[0].cnt, 1);

  model::inst* other = queued(101, 4);
  other->myside = 4;
  // The second half arrives with its entry already there, so the claim succeeds by id and only
  // gives it the tag.
  EXPECT_EQ(call_at(11, m::mapper::get_lsqa_lrq_inst, other), 1);
  EXPECT_EQ(other->lsqa_ls_tag, 1);
  EXPECT_EQ(map->lsqa_lrq_used[4].cnt, 1) << "found, not counted again";
}

TEST_F(Entries, APairedLoadWhoseOtherHalfHasNoRoomClaimsNothing) {
  model::inst* op = paired_load();
  // Side 4 is at its last entry and the load is not next to complete, so the other half is
  // refused. The load's own side is empty, yet nothing may be claimed there, or one half would
  // hold an entry without the other.
  map->lsqa_lrq_used[4].cnt = 9;
  EXPECT_EQ(call_at(10, m::mapper::get_lsqa_lrq_inst, op), 0);
  expect_restored(op);
  // A refusal for the other half counts in bucket 30 of that half's side, not in bucket 31.
  EXPECT_EQ(bucket(4, 1, 30), 1);
  EXPECT_EQ(map->lsqa_lrq_used[0].cnt, 0);
  EXPECT_EQ(map->lsqa_lrq[1].iid, 0);
}

TEST_F(Entries, APairedLoadOfTheNextToCompleteGroupClaimsTheOtherHalfPastTheLastEntry) {
  model::inst* op = paired_load();
  // The privilege of the load's group extends to its other half, so side 4 goes from 12 to 13.
  make_ntc(op);
  map->lsqa_lrq_used[4].cnt = 12;
  EXPECT_EQ(call_at(10, m::mapper::get_lsqa_lrq_inst, op), 1);
  expect_restored(op);
  EXPECT_EQ(map->lsqa_lrq_used[4].cnt, 13);
  EXPECT_EQ(map->lsqa_lrq[1].iid, 101);
  EXPECT_EQ(map->lsqa_lrq_used[0].cnt, 1);
}

// A total of 0 is compared less one as an unsigned number: no count reaches it.
TEST_F(Entries, ATotalOfZeroSetsNoLimit) {
  for (const bool load : {true, false}) {
    SCOPED_TRACE(load);
    restart();
    (load ? map->lsqa_lrq_total : map->lsqa_srq_total) = 0;
    // Zero less one wraps to the largest unsigned value, so a side already at 200 still takes one
    // more although the operation has no privilege.
    model::inst* op = queued(100, 3, load ? 1 : 0);
    used(load, 0) = 200;
    EXPECT_EQ(call_at(10, load ? m::mapper::get_lsqa_lrq_inst : m::mapper::get_lsqa_srq_inst, op), 1);
    EXPECT_EQ(used(load, 0), 201);
  }
}

TEST_F(Entries, TheGiveBackCountsDownTheSideOfTheClaim) {
  for (const bool load : {true, false}) {
    SCOPED_TRACE(load);
    restart();
    model::inst* op = queued(100, 3, load ? 1 : 0);
    op->sub_id = 1;
    // The fields are id, sub id, thread, side and claim time. The give-back finds the entry by the
    // operation's id and sub id and takes the side from the entry: side 2 falls to 0, while side
    // 6, where the operation is now, keeps its 1.
    entry(load, 3) = {100, 1, 0, 2, 7};
    used(load, 2) = 1;
    used(load, 6) = 1;
    op->myside = 6;  // moved since the claim
    op->lsqa_ls_tag = load ? 1 : 2;
    reach(10);
    start_on_op(m::mapper::drop_lsqa_tag_inst, op);
    run_cycles(1);
    EXPECT_EQ(entry(load, 3).iid, 0);
    EXPECT_EQ(entry(load, 3).side, 2) << "only the id is cleared";
    EXPECT_EQ(used(load, 2), 0);
    EXPECT_EQ(used(load, 6), 1);
    EXPECT_FALSE(has_agent(op));
  }
}

TEST_F(Entries, AGiveBackWithoutTagEntryOrCountStopsTheRun) {
  struct Case {
    const char* name;
    std::int64_t tag;
    bool entry_there;
    std::int64_t count;
    const char* line;
  };
  // Each row breaks one thing the give-back relies on: a tag naming the table, an entry for the
  // operation, and a side count that can still go down. The last row uses the store table, the
  // others the load table.
  const Case cases[] = {
      {"no tag", 0, true, 1, " No lsqa_ls_tag  id 100 tr 0 go 2 tag 0 etype        0 t 10.000000 \n"},
      {"no entry", 1, false, 1,
       "1 lsqa_lrq issue slot disappeared id 100 trace 0 arch 0 sub_id 0 time 10.000000\n\n lsqa srq side 0 used 0"},
      {"no count", 2, true, 0, " drop lsqa_srq id 100 trace 0 arch 0 myside 2 to 0 time 10.000000\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    model::inst* op = queued(100, 3);
    op->lsqa_ls_tag = k.tag;
    if (k.entry_there) entry(k.tag != 2, 3) = {100, 0, 0, 2, 7};
    used(k.tag != 2, 2) = k.count;
    reach(10);
    start_on_op(m::mapper::drop_lsqa_tag_inst, op);
    // The stop happens in a child process, so the loop goes on to the next case in this one.
    EXPECT_EXIT(run_until_stop(12), testing::ExitedWithCode(1), testing::HasSubstr(k.line));
  }
}

TEST_F(Entries, AFlushGivesBackTheThreadsEntriesAboveTheFlushIdStoresFirst) {
  all_lines();
  // The flush compares strictly above id 60 and within one thread. Entry 0 of both tables is
  // overwritten here, so the ids from SetUp play no part.
  map->lsqa_srq[0] = {80, 0, 0, 1, 3};  // younger store: given back
  map->lsqa_lrq[0] = {50, 0, 0, 1, 3};  // older load: kept
  map->lsqa_lrq[1] = {60, 0, 0, 1, 3};  // the flushing op itself: kept
  map->lsqa_lrq[2] = {61, 0, 0, 5, 3};  // younger load: given back
  map->lsqa_lrq[3] = {70, 0, 1, 5, 3};  // another thread's: kept
  map->lsqa_srq_used[1].cnt = 1;
  map->lsqa_lrq_used[1].cnt = 2;
  map->lsqa_lrq_used[5].cnt = 2;
  reach(10);
  flush(0, 60);
  testing::internal::CaptureStderr();
  run_cycles(1);
  const std::string err = testing::internal::GetCapturedStderr();
  // The whole text is compared, so a line for a kept entry or loads before stores would fail the
  // test.
  EXPECT_EQ(err, " FLUSH id 60 lsqa srq num 0 id 80  tr 0 side 1 t 10.000000  \n"
                 " FLUSH id 60 lsqa lrq num 2 id 61  tr 0 side 5 t 10.000000  \n");
  EXPECT_EQ(map->lsqa_srq[0].iid, 0);
  EXPECT_EQ(map->lsqa_lrq[0].iid, 50);
  EXPECT_EQ(map->lsqa_lrq[1].iid, 60);
  EXPECT_EQ(map->lsqa_lrq[2].iid, 0);
  EXPECT_EQ(map->lsqa_lrq[3].iid, 70);
  EXPECT_EQ(map->lsqa_srq_used[1].cnt, 0);
  EXPECT_EQ(map->lsqa_lrq_used[1].cnt, 2);
  // Side 5 held two loads, and only the one of the flushed thread is taken off.
  EXPECT_EQ(map->lsqa_lrq_used[5].cnt, 1);
}

TEST_F(Entries, AFlushOfAnEntryWhoseSideCountsNoneStopsTheRun) {
  // The entry claims side 5 but the count there was never raised, so there is nothing to count
  // down. The entries from SetUp have id 5, below the flush id, and do not interfere.
  map->lsqa_lrq[4] = {61, 0, 0, 5, 3};
  reach(10);
  flush(0, 60);
  EXPECT_EXIT(run_until_stop(10), testing::ExitedWithCode(1),
              HasSubstr(" FLUSH id 60 lsqa lrq num 4 id 61  tr 0 side 5 to 0 t 10.000000  \n"));
}

TEST_F(Entries, TheDumpListsEverySideAndEachHeldEntryStoresFirst) {
  // SetUp's entries are emptied so that the dump has exactly one held entry in each table.
  map->lsqa_srq[0].iid = 0;
  map->lsqa_lrq[0].iid = 0;
  map->lsqa_srq[7] = {44, 1, 0, 3, 12};
  map->lsqa_srq_used[3].cnt = 1;
  map->lsqa_lrq[2] = {45, 0, 1, 6, 13};
  map->lsqa_lrq_used[6].cnt = 1;
  reach(20);
  start<model::inst>(m::mapper::look_at_lsqa_srq_lrq_inst, map);
  testing::internal::CaptureStderr();
  run_cycles(1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("\n lsqa srq side 0 used 0  t 20.000000 \n"));
  EXPECT_THAT(err, HasSubstr(" lsqa srq side 3 used 1  t 20.000000 \n"));
  // This text runs from the last store side over the held store to the first load side, so it also
  // fixes the order of the two parts.
  EXPECT_THAT(err, HasSubstr(" lsqa srq side 7 used 0  t 20.000000 \n"
                             " lsqa srq num 7 id 44 sub 1 tr 0 side 3 tss 12 \n\n"
                             " lsqa lrq side 0 used 0  t 20.000000 \n"));
  EXPECT_THAT(err, HasSubstr(" lsqa lrq side 7 used 0  t 20.000000 \n"
                             " lsqa lrq num 2 id 45 sub 0 tr 1 side 6 tss 13 \n"));
}

}  // namespace
}  // namespace lsqa_test
