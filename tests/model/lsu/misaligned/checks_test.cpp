// The load and store checks of misaligned accesses and their flushes: the
// answer of each check mode, the cut of a page-crossing load, the marking of
// the instruction's ring record and the flush of its thread.
#include <string>

#include "tests/model/lsu/misaligned/misaligned_fixture.hpp"

namespace misaligned_test {
namespace {

// Puts one load or store at a time through the misalignment checks and the load flush, then
// compares the answer, the operation's fields, the ring record of its instruction and the calls
// made on the way. An answer of 1 means the access goes on, 0 that it is refused, and -1 that the
// call never came back, after a flush or a hand-over to another pipe. Loops that count calls clear
// them before each access; the misaligned counters run on, so they are read before the check and
// compared afterwards. Addresses are offsets from kPage, which starts both a page and a line.
constexpr std::int64_t kPage = 0x10000;  // a 4 KB page; its lines are 128 bytes
constexpr std::int64_t kUnset = 77;      // w before the check

enum class Outcome { GoOn, No, Flush };

class ChecksTest : public MisalignedTest {
 protected:
  // The thread's flush as the front end got it: its point, or -1 when none
  // was asked for.
  std::int64_t flush_point() const { return calls[HandleFlush].count == 1 ? calls[HandleFlush].z : -1; }
};

TEST_F(ChecksTest, EachLoadCheckModeAnswersOrFlushesWithItsReason) {
  struct Case {
    const char* name;
    std::int64_t mode, first, last;
    Outcome outcome[2];  // without, with four threads
    std::int64_t reason;  // of a flush
    std::int64_t w;       // after the check (kUnset: untouched)
    std::int64_t cut_end = 0;  // addr_end after a cut (0: unchanged)
    bool column16 = false;
    std::int64_t state = 0;
  };
  // 0x1c to 0x23 crosses 32 bytes but stays in the first 64, which modes 1 and 3 let pass unless
  // there are four threads. 0x3c to 0x43 crosses 64 bytes and is flushed by modes 1, 2 and 3 with
  // either thread count. Modes 4 and 9 flush even an access that crosses nothing.
  const Case cases[] = {
      {"mode 0 within its line", 0, 0x78, 0x7f, {Outcome::GoOn, Outcome::GoOn}, 0, 8},
      {"mode 0 across a line inside the page", 0, 0x7c, 0x83, {Outcome::No, Outcome::Flush}, 0, kUnset},
      {"mode 0 across the page", 0, 0xffc, 0x1003, {Outcome::Flush, Outcome::Flush}, 0, kUnset, 0xfff},
      {"mode 1 across 32 bytes inside 64", 1, 0x1c, 0x23, {Outcome::GoOn, Outcome::Flush}, 1, kUnset},
      {"mode 3 across 32 bytes inside 64", 3, 0x1c, 0x23, {Outcome::GoOn, Outcome::Flush}, 3, kUnset},
      {"mode 1 across 64 bytes", 1, 0x3c, 0x43, {Outcome::Flush, Outcome::Flush}, 1, kUnset},
      {"mode 3 across 64 bytes", 3, 0x3c, 0x43, {Outcome::Flush, Outcome::Flush}, 3, kUnset},
      {"mode 2 within 32 bytes", 2, 0x10, 0x17, {Outcome::GoOn, Outcome::GoOn}, 2, 8},
      {"mode 2 across 64 bytes inside the line", 2, 0x3c, 0x43, {Outcome::Flush, Outcome::Flush}, 2, 8, 0, !kFour},
      {"mode 2 across the line", 2, 0x7c, 0x83, {Outcome::Flush, Outcome::Flush}, 2, kUnset},
      {"mode 4", 4, 0x10, 0x17, {Outcome::Flush, Outcome::Flush}, 4, kUnset},
      {"mode 9", 9, 0x10, 0x17, {Outcome::Flush, Outcome::Flush}, 9, kUnset},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    calls = {};
    seen = {};
    // No reason in the table is 5 or 7, so on a flush the reason's counter and these two rise by
    // one each without overlapping.
    const std::int64_t before[] = {misaligned(k.reason), misaligned(5), misaligned(7), misaligned(16),
                                   misaligned_all(k.reason)};
    model::inst& op = access(kPage + k.first, kPage + k.last, k.mode);
    op.w = kUnset;
    ring(500).expand_moi = 0;
    check(m::fx_unit::check_misalligned_load_inst, op, 3);
    const Outcome expected = k.outcome[kFour];
    EXPECT_EQ(op.w, k.w);
    EXPECT_EQ(misaligned(16), before[3] + (k.column16 ? 1 : 0));
    if (expected != Outcome::Flush) {
      EXPECT_EQ(answer, expected == Outcome::GoOn ? 1 : 0);
      EXPECT_EQ(op.addr_end, kPage + k.last);
      EXPECT_EQ(flush_point(), -1);
      continue;
    }
    EXPECT_EQ(answer, -1) << "a flush never returns";
    // A flush in mode 0 first cuts the access at the boundary it crosses: the page row ends at
    // 0xfff, and with four threads the line row ends at 0x7f. The other modes keep the end.
    const std::int64_t end = k.cut_end != 0 ? kPage + k.cut_end : (kFour && k.mode == 0 ? kPage + 0x7f : kPage + k.last);
    EXPECT_EQ(op.addr_end, end);
    // The record gets the number of bytes up to the end after the cut: 0xffc to 0xfff gives 4,
    // while the uncut 0x3c to 0x43 gives 8.
    EXPECT_EQ(ring(500).expand_moi, end + 1 - op.addr);
    EXPECT_EQ(flush_point(), kGroupStart - 1);
    EXPECT_EQ(misaligned(k.reason), before[0] + 1);
    EXPECT_EQ(misaligned_all(k.reason), before[4] + 1);
    EXPECT_EQ(misaligned(5), before[1] + 1);
    EXPECT_EQ(misaligned(7), before[2] + 1);
    EXPECT_EQ(op.state, 4);
    EXPECT_EQ(seen[AutoGenerate].count, k.reason == 2 ? 1 : 0);
  }
}

// A load in state 2 is flushed without asking the bank; in state 1 the bank's answer decides. Both
// refusals are counted in 4, a pass in 10.
TEST_F(ChecksTest, TheSecondAccessOfALineCrossingLoadAsksTheBankUnlessItWasRefused) {
  struct Case {
    const char* name;
    std::int64_t state, bank;
    bool goes_on;
  };
  const Case cases[] = {
      {"refused before", 2, 1, false},
      {"the bank check passes", 1, 1, true},
      {"the bank check fails", 1, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    calls = {};
    seen = {};
    block_load_result = k.bank;
    const std::int64_t refused = misaligned(4), passed = misaligned(10);
    model::inst& op = access(kPage + 0x80, kPage + 0x83, 5);
    op.state = k.state;
    check(m::fx_unit::check_misalligned_load_inst, op, 3);
    EXPECT_EQ(seen[BlockLoad].count, k.state == 2 ? 0 : 1);
    EXPECT_EQ(answer, k.goes_on ? 1 : -1);
    EXPECT_EQ(misaligned(10), passed + (k.goes_on ? 1 : 0));
    EXPECT_EQ(misaligned(4), refused + (k.goes_on ? 0 : 1));
    EXPECT_EQ(calls[HandleFlush].count, k.goes_on ? 0 : 1);
  }
}

TEST_F(ChecksTest, PrefetchesAndWrongPathLoadsPassEveryCheckTheLastCorrectPathIdIsChecked) {
  struct Case {
    const char* name;
    std::int64_t id, prefetch;
    bool load_passes, store_passes;
  };
  // The limit is exclusive: 800000001 passes as wrong path, 800000000 is still checked. The
  // prefetch mark excuses the operation from the load check alone, so the store check flushes the
  // same access.
  const Case cases[] = {
      {"prefetch", 500, 1, true, false},
      {"wrong path", 800000001, 0, true, true},
      {"id 800000000", 800000000, 0, false, false},
  };
  // Rule 0 is the one that flushes a page-crossing store; under rule 1 each store would pass and
  // its rows would prove nothing.
  st->misallign_store_alg = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (bool load : {true, false}) {
      calls = {};
      model::inst& op = access(kPage + 0xffc, kPage + 0x1003, 4);  // mode 4 flushes, the store crosses its page
      op.id = k.id;
      op.prefetch = k.prefetch;
      check(load ? m::fx_unit::check_misalligned_load_inst : m::fx_unit::check_misalligned_store_inst, op, 3);
      const bool passes = load ? k.load_passes : k.store_passes;
      EXPECT_EQ(answer, passes ? 1 : -1) << (load ? "load" : "store");
      EXPECT_EQ(calls[HandleFlush].count, passes ? 0 : 1) << (load ? "load" : "store");
    }
  }
}

TEST_F(ChecksTest, AStoreIsMisalignedOnlyWhenItCrossesItsPageUnderRuleZero) {
  struct Case {
    const char* name;
    std::int64_t rule, first, last;
    bool flushed;
  };
  // 0xff8 to 0xfff ends on the page's last byte and passes; 0xffc to 0x1003 has its last four
  // bytes in the next page.
  const Case cases[] = {
      {"rule 0, across the page", 0, 0xffc, 0x1003, true},
      {"rule 0, up to the page's last byte", 0, 0xff8, 0xfff, false},
      {"rule 0, across a line", 0, 0x7c, 0x83, false},
      {"rule 1, across the page", 1, 0xffc, 0x1003, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    calls = {};
    st->misallign_store_alg = k.rule;
    const std::int64_t before[] = {misaligned(5), misaligned(6), misaligned(8), misaligned_all(8)};
    model::inst& op = access(kPage + k.first, kPage + k.last);
    // The 99 makes it visible that a passing store has x set to 0; the ring values 2 and 5 below
    // show in the same way whether the flush reset them.
    op.x = 99;
    model::Inst_tag& r = ring(500);
    r.expand_moi = 0;
    r.bcp8 = 2;
    r.reg_read_B = 5;
    check(m::fx_unit::check_misalligned_store_inst, op, 3);
    const int n = k.flushed ? 1 : 0;
    EXPECT_EQ(answer, k.flushed ? -1 : 1);
    EXPECT_EQ(misaligned(5), before[0] + n);
    EXPECT_EQ(misaligned(6), before[1] + n);
    EXPECT_EQ(misaligned(8), before[2] + n);
    EXPECT_EQ(misaligned_all(8), before[3] + n);
    EXPECT_EQ(calls[HandleFlush].count, n);
    EXPECT_EQ(calls[FlushRenames].count, n);
    EXPECT_EQ(calls[FlushFxIssue].count, n) << "the store's flush flushes its issue queue";
    EXPECT_EQ(calls[ResetFlush].count, n);
    // Unlike the load's flush, the store's does not cut at the page: all 8 bytes from 0xffc to
    // 0x1003 are recorded, where a load gets 4.
    EXPECT_EQ(r.expand_moi, k.flushed ? 8 : 0);
    EXPECT_EQ(r.bcp8, k.flushed ? 0 : 2);
    EXPECT_EQ(r.reg_read_B, k.flushed ? 999999999 : 5);
    if (!k.flushed) EXPECT_EQ(op.x, 0);
  }
}

TEST_F(ChecksTest, AStoreRuleOtherThanZeroOrOneStopsTheRun) {
  st->misallign_store_alg = 2;
  model::inst& op = access(kPage + 0x10, kPage + 0x17);
  probe_target = m::fx_unit::check_misalligned_store_inst;
  // The pipe is only queued here; the cycles run inside EXPECT_EXIT, in a child process that can
  // exit without ending the test program.
  T_inject(&op, fxu, model::method_fn(m::fx_unit::lsu_load_inst), 1.0);
  EXPECT_EXIT(run_until_stop(kIssue + 1), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line 138363");
}

TEST_F(ChecksTest, AnUnmarkedBcp8StoreStillLosesItsConversionAtTheBcp8Index) {
  st->misallign_store_alg = 0;
  model::inst& op = access(kPage + 0xffc, kPage + 0x1003);
  // With both counts at 2 the operation is alone neither as an operation nor as an instruction, so
  // no marking rule applies and expand_moi stays 0 in both records.
  map->cmpl[3].grp_number[0].number_in_group = map->cmpl[3].grp_number[0].number_in_group_arch = 2;
  op.groop_slot = 1;
  op.expand_type = 2;
  op.expand_seq = 2;
  op.bcp8 = 3;
  // Both records start alike, so the difference afterwards shows which one was reset: 499 and not
  // the store's own 500.
  for (std::int64_t id : {499, 500}) {
    ring(id).bcp8 = 1;
    ring(id).reg_read_B = 5;
    ring(id).expand_moi = 0;
  }
  testing::internal::CaptureStderr();
  check(m::fx_unit::check_misalligned_store_inst, op, 3);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(" id 500 store misalligned .. bcp8 3 t "), std::string::npos) << err;
  EXPECT_EQ(ring(499).bcp8, 0);
  EXPECT_EQ(ring(499).reg_read_B, 999999999);
  EXPECT_EQ(ring(499).expand_moi, 0);
  EXPECT_EQ(ring(500).bcp8, 1) << "not marked";
  EXPECT_EQ(ring(500).expand_moi, 0);
  EXPECT_EQ(calls[HandleFlush].count, 1);
}

TEST_F(ChecksTest, TheFlushPointAndTheMarkedRecordFollowTheExpansion) {
  struct Case {
    const char* name;
    std::int64_t id, expand_type, expand_seq, groop_slot, in_group, in_group_arch;
    std::int64_t flush_point;
    std::int64_t marked;  // id of the marked record, 0: none
  };
  // For type 1 the flush goes back to just before the expansion: id 500 as operation 3 gives a
  // first operation of 498 and a flush point of 497. The other rows flush from before the group.
  // For type 2 the marked record is that of the first operation, 500 - 2 + 1 = 499, provided the
  // instruction is alone in its group.
  const Case cases[] = {
      {"third operation of a type-1 expansion", 500, 1, 3, 2, 3, 3, 497, 498},
      {"alone in its sub-group", 500, 0, 1, 2, 1, 1, kGroupStart - 1, 500},
      {"the ring index wraps", 4001, 0, 1, 0, 1, 1, kGroupStart - 1, 4001},
      {"type 2, alone as an instruction, its first operation", 500, 2, 1, 3, 2, 1, kGroupStart - 1, 500},
      {"type 2, alone as an instruction, its second operation", 500, 2, 2, 3, 2, 1, kGroupStart - 1, 499},
      {"none of the rules", 500, 2, 2, 3, 2, 2, kGroupStart - 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    calls = {};
    model::inst& op = access(kPage + 0xffc, kPage + 0x1003);
    map->cmpl[3].grp_number[0].number_in_group = k.in_group;
    map->cmpl[3].grp_number[0].number_in_group_arch = k.in_group_arch;
    op.id = k.id;
    op.expand_type = k.expand_type;
    op.expand_seq = k.expand_seq;
    op.groop_slot = k.groop_slot;
    // The two records before the operation's own are cleared and checked as well, so a mark on the
    // wrong one is caught. The marked one gets 4, the bytes from 0xffc up to the cut at the page.
    for (std::int64_t id : {k.id - 2, k.id - 1, k.id}) ring(id).expand_moi = 0;
    check(m::fx_unit::check_misalligned_load_inst, op, 3);
    EXPECT_EQ(flush_point(), k.flush_point);
    for (std::int64_t id : {k.id - 2, k.id - 1, k.id})
      EXPECT_EQ(ring(id).expand_moi, id == k.marked ? 4 : 0) << "record of id " << id;
    // Ids 1 and 4001 share a record, so an id has to be wrapped before it indexes the ring.
    if (k.id == 4001) {
      EXPECT_EQ(&ring(4001), &ring(1));
    }
  }
}

TEST_F(ChecksTest, TheLoadFlushGivesBackWhatItsReasonSaysItHolds) {
  struct Case {
    const char* name;
    std::int64_t reason;
    bool slot_cleared, issue_flushed, ntf_copy, lmq_left;
  };
  // The reason decides what is given back: 0, 2 and 3 flush the issue queue, 0 and 2 also clear
  // the LRQ slot, 2 alone frees the miss-queue entry, and 12 takes the NtfHold path and lowers
  // serializer_count.
  const Case cases[] = {
      {"an L1 hit", 0, true, true, false, false},
      {"a miss with a nest request", 2, true, true, false, true},
      {"a translation miss", 3, false, true, false, false},
      {"the data return", 12, false, false, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    calls = {};
    seen = {};
    model::LRQ_tag& slot = l1->LRQ[5];
    slot.iid = 500;
    model::LMQ_tag& entry = l1->LMQ[2];
    // The two use counters must fall together with the entry, from 3 to 2, and stay at 3 in the
    // rows that leave the entry alone.
    entry.load_count = 1;
    l1->load_q_used_miss = 3;
    map->dispatch[0].load_q_used_miss = 3;
    map->serializer_count = 2;
    const std::int64_t power = st->POWER_DCACHE[0][1].count;
    model::inst& op = access(kPage + 0x7c, kPage + 0x83, k.reason);
    op.serialize = 1;
    op.state = 2;
    const std::int64_t to_flushed = st->LOAD_STATE[2][4].count, to_rejected = st->LOAD_STATE[2][6].count;
    ptr_assign(&op.cmp_slot_held, header_of(&op), &slot, header_of(l1));
    ptr_assign(&op.lmq_slot_held, header_of(&op), &entry, header_of(l1));
    check(m::fx_unit::flush_misalligned_load_inst, op, 1);
    EXPECT_EQ(slot.iid, k.slot_cleared ? 0 : 500);
    EXPECT_EQ(calls[FlushFxIssue].count, k.issue_flushed ? 1 : 0);
    EXPECT_EQ(seen[NtfHold].count, k.ntf_copy ? 1 : 0);
    EXPECT_EQ(map->serializer_count, k.ntf_copy ? 1 : 2);
    EXPECT_EQ(seen[CancelLoad].count, kFour && k.issue_flushed ? 1 : 0);
    EXPECT_EQ(entry.load_count, k.lmq_left ? 0 : 1);
    EXPECT_EQ(l1->load_q_used_miss, k.lmq_left ? 2 : 3);
    EXPECT_EQ(map->dispatch[0].load_q_used_miss, k.lmq_left ? 2 : 3);
    EXPECT_EQ(st->POWER_DCACHE[0][1].count, power + (k.reason == 0 ? 1 : 0));
    EXPECT_EQ(calls[HandleFlush].count, 1);
    EXPECT_EQ(calls[HandleFlush].x, 500) << "x holds the marked record";
    EXPECT_EQ(st->LOAD_STATE[2][4].count, to_flushed + 1) << "the change into the flushed state";
    EXPECT_EQ(st->LOAD_STATE[2][6].count, to_rejected);
    EXPECT_EQ(op.state, 4);
    run_cycles(6);
  }
}

TEST_F(ChecksTest, TheFlushLineShowsUnderTheFlushSwitchOnly) {
  for (std::int64_t debug : {4, 3}) {
    SCOPED_TRACE(debug);
    st->flush_debug = debug;
    model::inst& op = access(kPage + 0xffc, kPage + 0x1003);
    testing::internal::CaptureStderr();
    check(m::fx_unit::check_misalligned_load_inst, op, 3);
    const std::string err = testing::internal::GetCapturedStderr();
    const bool shown = err.find("FLUSH -- LOAD flush, misaligned load - id 500 trace 0 flush id 497 at ") != std::string::npos;
    EXPECT_EQ(shown, debug == 4) << err;
  }
}

TEST_F(ChecksTest, FourThreadsAVectorLoadOffItsWordIsFlushedBeforeItsMode) {
  if constexpr (!kFour) GTEST_SKIP() << "a four-thread rule";
  // Both accesses are 4 bytes inside one 32-byte block, which mode 1 lets pass, so the flush at
  // 0x14 comes from the vector rule and not from the mode.
  for (std::int64_t addr : {0x14, 0x10}) {
    SCOPED_TRACE(addr);
    calls = {};
    model::inst& op = access(kPage + addr, kPage + addr + 3, 1);
    op.opcode = 31;
    op.opcode_ext = 844;
    check(m::fx_unit::check_misalligned_load_inst, op, 3);
    EXPECT_EQ(calls[HandleFlush].count, addr == 0x14 ? 1 : 0);
    EXPECT_EQ(answer, addr == 0x14 ? -1 : 1);
  }
}

TEST_F(ChecksTest, FourThreadsAVectorLoadCrossingIntoAPresentLineGoesToItsOwnPipe) {
  if constexpr (!kFour) GTEST_SKIP() << "a four-thread rule";
  struct Case {
    const char* name;
    std::int64_t opcode_ext, lwarx;
    bool present, infinite_l1, handed_over;
  };
  // A present line is not enough: a load-and-reserve and a load with another opcode_ext are
  // flushed all the same. An infinite L1 makes up for an absent line.
  const Case cases[] = {
      {"next line present", 780, 0, true, false, true},
      {"next line absent", 780, 0, false, false, false},
      {"next line absent, infinite L1", 812, 0, false, true, true},
      {"a load-and-reserve", 876, 1, true, false, false},
      {"not a vector load", 23, 0, true, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    calls = {};
    seen = {};
    model::inst& op = access(kPage + 0x78, kPage + 0x87);
    op.opcode = 31;
    op.opcode_ext = k.opcode_ext;
    op.lwarx = k.lwarx;
    st->inf_DL1 = k.infinite_l1 ? 1 : 0;
    op.xaddr_a = kPage + 0x78;
    op.addr_b = 6;
    // The set is that of the line after the first: 0x10078 >> 7 is 0x200, plus 1 is 0x201, and &
    // 31 gives set 1. The tag is the same line number, taken from the access's last byte.
    auto& set = l1->dir[(((kPage + 0x78) >> 7) + 1) & 31];
    for (auto& w : set) w = {};
    auto& way = set[5];
    way.tag = ((kPage + 0x87) >> 7) & 0x1ffffff;
    way.tag2 = 6;
    way.valid = k.present ? 1 : 0;
    way.tstamp = 9;
    check(m::fx_unit::check_misalligned_load_inst, op, 40);
    EXPECT_EQ(seen[LoadComplete].count, k.handed_over ? 1 : 0);
    EXPECT_EQ(calls[HandleFlush].count, k.handed_over ? 0 : 1);
    if (!k.handed_over) EXPECT_EQ(op.addr_end, kPage + 0x7f);
    // The answer is -1 in both endings, so the counts of LoadComplete and HandleFlush are what
    // tells a hand-over from a flush.
    EXPECT_EQ(answer, -1) << "the load pipe is not resumed";
  }
}

}  // namespace
}  // namespace misaligned_test
