// The correct-path expansion of a millicoded instruction, called once per
// cycle as the decode agent does after its stall, on a hand-filled trace ring:
// the groups it fills, how the instruction ends and the buffer it leaves.
#include <unistd.h>

#include <algorithm>
#include <map>

#include <gmock/gmock.h>

#include "model/front/decode/decode_rules.hpp"
#include "tests/model/front/decode/decode_fixture.hpp"

namespace decode_test {
namespace {

using Ids = std::vector<std::int64_t>;
// Taken from the build's own rules, so the expected groups below scale with the build instead of
// holding fixed sizes.
constexpr std::int64_t kLimit = model::decode::kRules.millicode_group;

// Sets up an instruction with milli() and steps it with expand(), one group per call. The progress
// of the instruction (decode_milli_ptr, grps_per_milli, decode_state) stays in the unit between
// calls, while seen() records what the latest call dispatched.
class MillicodeExpansion : public DecodeTest {
 protected:
  // A millicoded instruction of n operations from id `first`, in slot 2 of
  // buffer 0, followed by the first record of the next instruction.
  Decode_buf_save0_tag& milli(std::int64_t first, std::int64_t n) {
    Inst_tag head = plain(first, 0x1008);
    head.expand_type = 1;
    // These history values go into the buffer's head record alone, not into the ring records
    // below, so an operation that shows 61 or 5 must have got it from the buffer.
    head.flush_info.gclock = 61;
    head.flush_info.big_ghv[0].pat = 62;
    head.px_ls_index = 5;
    Decode_buf_save0_tag& b = fetch_group(0, 0x1000, {plain(first - 2, 0x1000), plain(first - 1, 0x1004), head},
                                          pass_cycle() - 4);
    // Runs to n inclusive: the extra record belongs to the next instruction. Its expand_seq of 1
    // is how the expansion sees that this one is over; n = 3 gives the sequence 1, 2, 3, 1.
    for (std::int64_t i = 0; i <= n; ++i) {
      Inst_tag r = plain(first + i, 0x1008);
      r.expand_type = 1;
      r.expand_seq = i < n ? i + 1 : 1;
      r.expand_max = n;
      r.opcode = 31;
      r.opcode_ext = 144;  // mtcrf
      // The modulo lets wrong-path ids use this helper too: they land on the same entries, from
      // 100 up, as the trace ids do.
      tr->I[(first + i) % ring::kSlots] = r;
    }
    u->decode_slot_ptr = 2;
    u->decode_milli_ptr = first;
    u->first_milli = 1;
    // State 2 is kept while the expansion runs. It ends at 1 when the buffer still has slots to
    // decode, and at 0 when the buffer is handed back.
    u->decode_state = 2;
    u->normal_milli = 1;
    st->decoder[0].milli = 1;
    return b;
  }
  // One call of the expansion in a new group, as the decode agent makes it.
  std::int64_t expand(model::MethodId path = m::ifetch_unit::correct_path_milli_ctrl) {
    // A new number per call, so that the gtag of an operation tells which call placed it in a
    // group.
    u->bb_count += 1;
    u->decodes_this_cycle = 0;
    // Only the counters of one group are cleared. Without this the second call would find the
    // first group still full, or still holding a serialising operation.
    u->serializer_in_group = u->assigned_next_grup = u->actual_number_in_group = 0;
    // The list of groups is not cleared here: seen().groups keeps growing over the calls of a
    // test, while dispatched holds the last call's operations only.
    seen().dispatched.clear();
    return sub_call(path);
  }
  Ids dispatched_ids() const {
    Ids ids;
    for (const model::inst& i : seen().dispatched) ids.push_back(i.id);
    return ids;
  }
  Ids ids(std::int64_t first, std::int64_t n) const {
    Ids v;
    for (std::int64_t i = 0; i < n; ++i) v.push_back(first + i);
    return v;
  }
};

// With a limit of L, 2L + 1 operations take three calls, the third with one operation. 2L
// operations fill two groups, and the third call finds nothing to dispatch: it returns 0 and only
// closes the instruction.
TEST_F(MillicodeExpansion, FillsOneGroupPerCallUntilTheInstructionEnds) {
  struct Case {
    const char* name;
    std::int64_t ops;
    std::int64_t last_result, groups, bubble_after;
  };
  const Case cases[] = {
      {"a last group partly filled", 2 * kLimit + 1, 1, 3, 1},
      {"groups filled exactly", 2 * kLimit, 0, 2, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    milli(100, k.ops);
    EXPECT_EQ(expand(), 1);
    EXPECT_EQ(dispatched_ids(), ids(100, kLimit));
    EXPECT_EQ(seen().groups.size(), 1U);
    EXPECT_EQ(u->micro_type, 8);
    EXPECT_EQ(st->decoder[0].milli, 1);
    EXPECT_EQ(expand(), 1);
    EXPECT_EQ(dispatched_ids(), ids(100 + kLimit, kLimit));
    // A full group whose next record starts the next instruction leaves millicode early.
    EXPECT_EQ(st->decoder[0].milli, k.last_result == 0 ? 0 : 1);
    EXPECT_EQ(u->decode_state, 2);
    // Read before the third call, because the bubble is timed from the cycle in which the
    // instruction ends: one cycle later if that call still dispatched, the same cycle if it did
    // not.
    const std::int64_t now = pass_cycle();
    EXPECT_EQ(expand(), k.last_result);
    EXPECT_EQ(dispatched_ids(), ids(100 + 2 * kLimit, k.ops - 2 * kLimit));
    EXPECT_EQ(u->grps_per_milli, k.groups);
    EXPECT_EQ(st->GROUPS_PER_MILLI[1][k.groups].count, 1);
    EXPECT_EQ(u->bubble_after_milli_time, now + k.bubble_after);
    EXPECT_EQ(st->decoder[0].milli, 0);
    EXPECT_EQ(u->decode_state, 1);
    // The slot pointer moves one past slot 2, where the instruction sat, while
    // formed_grup_this_t_slot keeps the 2.
    EXPECT_EQ(u->decode_slot_ptr, 3);
    EXPECT_EQ(u->formed_grup_this_t_slot, 2);
    EXPECT_EQ(u->decode_milli_ptr, 100 + k.ops) << "on the next instruction's first record";
  }
}

TEST_F(MillicodeExpansion, OperationsCarryTheirGroupAndTheInstructionsHistory) {
  milli(100, 2);
  expand();
  ASSERT_EQ(seen().dispatched.size(), 2U);
  for (const model::inst& i : seen().dispatched) {
    EXPECT_EQ(i.gtag, u->bb_count);
    // The ring records were built without this clock, so 61 shows that the buffer's history is
    // laid over each operation.
    EXPECT_EQ(i.flush_info.gclock, 61);
    EXPECT_EQ(i.flush_info.big_ghv[0].pat, 0) << "the big history stays the record's";
    EXPECT_EQ(i.px_ls_index, 5);
  }
  // On the correct path the group number is also written back to the trace ring; the wrong path
  // writes it to a copy instead.
  EXPECT_EQ(tr->I[101].gtag, u->bb_count);
  // The id of the last operation dispatched, not that of the next one to take, which would be 102.
  EXPECT_EQ(d->abcd, 101);
  EXPECT_EQ(map->last_decode_milli_time, pass_cycle() - 1);
  EXPECT_EQ(map->decodes_this_cycle, 2);
  EXPECT_EQ(u->actual_number_in_group, 2);
  EXPECT_TRUE(seen().group_after_its_agent);
}

TEST_F(MillicodeExpansion, AnOperationWithoutAGroupPlaceStillJoinsAndOpensTheGroupRecord) {
  milli(100, kLimit + 1);
  // Bit 0x20 marks an operation that takes no group place. It comes first here to show that even
  // then it opens the group record, with its own id 100, so the group has one when the counted
  // operations follow.
  tr->I[100].etype |= 0x20;
  EXPECT_EQ(expand(), 1);
  EXPECT_EQ(dispatched_ids(), ids(100, kLimit + 1)) << "the free operation does not count toward the limit";
  EXPECT_EQ(seen().groups, Ids{100});
  EXPECT_EQ(u->decodes_this_cycle, kLimit);
  EXPECT_EQ(seen().dispatched[0].gtag, u->bb_count);
}

TEST_F(MillicodeExpansion, ASecondSerialisingOperationOpensTheNextGroup) {
  milli(100, 3);
  // Operation 100 marks the group, so 101 is refused and the pointer stays on it. In the next call
  // the mark is clear again: 101 opens that group and 102 joins it.
  tr->I[100].serialize = 1;
  tr->I[101].serialize = 1;
  EXPECT_EQ(expand(), 1);
  EXPECT_EQ(dispatched_ids(), Ids{100});
  EXPECT_EQ(u->grps_per_milli, 0) << "a refused operation closes no counted group";
  EXPECT_EQ(u->decode_milli_ptr, 101);
  expand();
  EXPECT_EQ(dispatched_ids(), (Ids{101, 102}));
}

// The kind picks its flag at bit kind - 1: kind 7 is tested against 1 << 6, kind 9 against 1 << 8.
// Kind 0 has no bit, so even 0x1ff leaves it the normal limit.
TEST_F(MillicodeExpansion, AFlaggedKindHasItsOwnGroupLimit) {
  struct Case {
    const char* name;
    std::int64_t opcode, ext, write_a, kind, exception_bits, group;
  };
  map->bb_size_exception = 2;
  const Case cases[] = {
      {"mfcr flagged", 31, 19, 5, 7, 1 << 6, 2},
      {"mfcr, another kind flagged", 31, 19, 5, 7, 1 << 7, kLimit},
      {"lmw flagged", 46, 7, 5, 1, 1 << 0, 2},
      {"lmw by its 64-bit form", 58, 3, 5, 1, 1 << 0, 2},
      {"mtspr to XER", 31, 467, 402, 9, 1 << 8, 2},
      {"mtspr elsewhere", 31, 467, 302, 0, 0x1ff, kLimit},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    map->bb_size_exception = 2;
    map->micro_type_exception = k.exception_bits;
    // Six operations must be at least the build's limit, or the rows that expect a full normal
    // group could not fill it.
    milli(100, 6);
    // Only the first record is changed; the others keep the opcode pair set by milli(), which
    // alone would give kind 8. The kind is thus settled by the first operation and holds for the
    // group.
    tr->I[100].opcode = k.opcode;
    tr->I[100].opcode_ext = k.ext;
    tr->I[100].reg_write_A = k.write_a;
    expand();
    EXPECT_EQ(u->micro_type, k.kind);
    EXPECT_EQ(static_cast<std::int64_t>(seen().dispatched.size()), k.group);
  }
}

TEST_F(MillicodeExpansion, TheBufferLayoutGivesTheEndSlot) {
  struct Case {
    std::int64_t duble, fetch_addr, end_slot, sectors;
  };
  for (const Case k : {Case{0, 0x1000, 8, 1}, Case{1, 0x1000, 16, 2}, Case{2, 0x1014, 13, 1}, Case{3, 0x1000, 12, 1}}) {
    SCOPED_TRACE(k.duble);
    SetUp();
    Decode_buf_save0_tag& b = milli(100, 1);
    b.duble = k.duble;
    b.fetch_addr = k.fetch_addr;
    // Slots count words within the 32-byte line, so a fetch at 0x1014 starts at slot 5. The
    // instruction is moved there to suit that row as well.
    u->decode_slot_ptr = 5;
    // Preset to 2 so that the rows expecting 1 show that the expansion writes the count itself.
    u->total_sectors = 2;
    b.inst[5] = b.inst[2];
    expand();
    EXPECT_EQ(u->end_slot, k.end_slot);
    EXPECT_EQ(u->total_sectors, k.sectors);
  }
  SetUp();
  milli(100, 1).duble = 4;
  EXPECT_EXIT(
      {
        dup2(2, 1);
        expand();
      },
      testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
}

// With eight slots in the buffer, finishing slot 7 reaches the end, so the expansion also frees
// the buffer and moves on to the next one.
TEST_F(MillicodeExpansion, AnInstructionInTheLastSlotHandsTheBufferBack) {
  for (const bool hold : {false, true}) {
    SCOPED_TRACE(hold);
    SetUp();
    Decode_buf_save0_tag& b = milli(100, 1);
    b.inst[7] = b.inst[2];
    u->decode_slot_ptr = 7;
    b.decode_hold = hold ? 1 : 0;
    // Address 0x1010 is word 4 of its 32-byte line, which is why decoding goes on at slot 4 and
    // not at slot 0.
    Decode_buf_save0_tag& next = fetch_group(1, 0x1010, {plain(200, 0x1010)}, b.valid_time + 1);
    const std::int64_t now = pass_cycle();
    EXPECT_EQ(expand(), 1);
    EXPECT_EQ(b.used, 0);
    EXPECT_EQ(b.valid_time, 0);
    EXPECT_EQ(u->decode_state, 0);
    EXPECT_EQ(u->decode_count, 1);
    EXPECT_EQ(u->decode_slot_ptr, 4) << "the next buffer's first slot";
    EXPECT_EQ(u->decode_hold_time, hold ? now + 1 : 0);
    EXPECT_EQ(next.used, 1);
  }
}

TEST_F(MillicodeExpansion, AnInstructionOfMoreGroupsThanBucketsCountsInTheLast) {
  // 32 full groups and one more operation give 33 calls. The table's last bucket is 31, so a count
  // of 32 or more has to be held down to it before it is used as an index.
  milli(100, 32 * kLimit + 1);
  testing::internal::CaptureStderr();
  for (int call = 0; call < 33; ++call) expand();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(u->grps_per_milli, 33);
  EXPECT_EQ(st->GROUPS_PER_MILLI[1][31].count, 1);
  EXPECT_EQ(u->decode_state, 1);
  // Once for the 32nd group and once for the 33rd.
  EXPECT_THAT(err, testing::MatchesRegex("( execeeded 32 groups per milli time [0-9.]+ \n){2}"));
}

TEST_F(MillicodeExpansion, LaterGroupsOfAMisalignedMultipleDropTheOtherOperations) {
  milli(100, 3);
  u->expand_misalligned = 2;
  // Stands for a first group already formed, so that this call counts as a later one. The call
  // then runs through all three records without dispatching, returns 0 and leaves the pointer at
  // 103.
  u->grps_per_milli = 1;
  EXPECT_EQ(expand(), 0);
  EXPECT_TRUE(seen().dispatched.empty());
  EXPECT_EQ(u->decode_milli_ptr, 103);
  EXPECT_EQ(tr->I[101].gtag, u->bb_count) << "dropped after taking its group";
}

// A misaligned access: a millicoded instruction whose first record (id 100,
// its own last operation unless more records follow) is a load marked with
// the kind, base register 5 and targets 7, 8 and 9.
class MisalignedExpansion : public MillicodeExpansion {
 protected:
  // Returns the ring record itself, not a copy, so a test can change it before the pass and check
  // it afterwards. The default of one record gives it expand_seq 1 of 1, with entry 101 starting
  // the next instruction.
  Inst_tag& access(std::int64_t kind, std::int64_t addr, std::int64_t addr_end, std::int64_t records = 1) {
    milli(100, records);
    Inst_tag& r = tr->I[100];
    r.access = 1;
    r.etype = 8LL << 28;  // load-store
    r.addr = addr;
    r.addr_end = addr_end;
    // A fixed distance from addr, so that a test can see whether xaddr_a moves along with a split
    // piece.
    r.xaddr_a = addr + 0x40000;
    r.reg_read_A = 5;
    r.reg_read_B = 6;
    r.reg_write_A = 7;
    r.reg_write_B = 8;
    r.reg_write_C = 9;
    r.image = 0x80650000;
    u->expand_misalligned = kind;
    return r;
  }
  std::vector<std::int64_t> sub_ids() const {
    std::vector<std::int64_t> v;
    for (const model::inst& i : seen().dispatched) v.push_back(i.sub_id);
    return v;
  }
  // The operations of a pass that every build starts, and the ones only the
  // four-thread build adds.
  static std::vector<std::int64_t> started(std::vector<std::int64_t> always, std::vector<std::int64_t> extra) {
    if (!model::decode::kRules.misaligned_extra_ops) return always;
    // The extra operations are merged in by number, since a pass dispatches in order of sub_id:
    // {1, 2, 4} with {3} becomes {1, 2, 3, 4}.
    always.insert(always.end(), extra.begin(), extra.end());
    std::sort(always.begin(), always.end());
    return always;
  }
  // The reference points into the list that the next expand() clears, so it must not be used after
  // that call.
  const model::inst& op(std::int64_t sub_id) const {
    for (const model::inst& i : seen().dispatched)
      if (i.sub_id == sub_id) return i;
    ADD_FAILURE() << "no operation " << sub_id;
    return seen().dispatched.front();
  }
  // The record is the instruction's again once the pass has ended.
  void expect_record_restored(const Inst_tag& r, std::int64_t addr, std::int64_t addr_end) {
    EXPECT_EQ(r.addr, addr);
    EXPECT_EQ(r.addr_end, addr_end);
    EXPECT_EQ(r.reg_read_A, 5);
    EXPECT_EQ(r.reg_read_B, 6);
    EXPECT_EQ((std::vector<std::int64_t>{r.reg_write_A, r.reg_write_B, r.reg_write_C}), (Ids{7, 8, 9}));
    EXPECT_EQ(r.etype, 8LL << 28);
    EXPECT_EQ(r.image, 0x80650000);
    EXPECT_EQ(r.access, 1);
    EXPECT_EQ(r.sub_id, 0);
    EXPECT_EQ(r.expand_seq, 1);
    EXPECT_EQ(r.expand_max, 1);
  }
};

// A piece ends at its line's last byte: 0x1019 to 0x1020 gives 0x1019 to 0x101f and 0x1020 alone.
// An access that crosses no line is not cut, and both pieces then cover the whole range. With
// algorithm 2 the line is 16 bytes, so 0x100c to 0x1013 is cut at 0x1010.
TEST_F(MisalignedExpansion, ALoadBecomesTwoPiecesAtMostOneLineEachAndTheirMerge) {
  struct Case {
    const char* name;
    std::int64_t kind, alg, addr, addr_end;
    std::int64_t first_end, second_addr;  // the first piece's end, the second's start
  };
  const Case cases[] = {
      {"inside a 32-byte line", 1, 0, 0x1004, 0x100b, 0x100b, 0x1004},
      {"up to the end of its line", 2, 0, 0x1018, 0x101f, 0x101f, 0x1018},
      {"one byte past its line", 2, 0, 0x1019, 0x1020, 0x101f, 0x1020},
      {"across a 32-byte line", 5, 0, 0x101c, 0x1023, 0x101f, 0x1020},
      {"across 16 bytes inside 32", 1, 0, 0x100c, 0x1013, 0x1013, 0x100c},
      {"across 16 bytes split at 16", 1, 2, 0x100c, 0x1013, 0x100f, 0x1010},
      {"inside a 16-byte line", 5, 2, 0x1000, 0x100f, 0x100f, 0x1000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    st->misallign_load_alg = k.alg;
    const Inst_tag& r = access(k.kind, k.addr, k.addr_end);
    EXPECT_EQ(expand(), 1);
    EXPECT_EQ(sub_ids(), started({1, 2, 4}, {3}));
    const model::inst &one = op(1), &two = op(2), &merge = op(4);
    // The pieces write scratch registers 33 and 34 and not the targets; the merge below reads both
    // and is the one that writes 7, 8 and 9.
    EXPECT_EQ((Ids{one.addr, one.addr_end, one.reg_write_A, one.access}), (Ids{k.addr, k.first_end, 33, 1}));
    EXPECT_EQ((Ids{two.addr, two.addr_end, two.reg_write_A, two.access}), (Ids{k.second_addr, k.addr_end, 34, 1}));
    // Both arms keep the distance of 0x40000: a second piece at 0x1020 has 0x41020.
    EXPECT_EQ(two.xaddr_a, k.second_addr == k.addr ? k.addr + 0x40000 : k.second_addr + 0x40000);
    EXPECT_EQ((Ids{merge.access, merge.etype, merge.image}), (Ids{0, 0x40000000, 0x7c000378}));
    EXPECT_EQ((Ids{merge.reg_read_A, merge.reg_read_B}), (Ids{33, 34}));
    EXPECT_EQ((Ids{merge.reg_write_A, merge.reg_write_B, merge.reg_write_C}), (Ids{7, 8, 9}));
    for (const model::inst& i : seen().dispatched) {
      EXPECT_EQ(i.x, 5) << "the saved base register travels with every operation";
      EXPECT_EQ(i.gtag, u->bb_count);
    }
    expect_record_restored(r, k.addr, k.addr_end);
    // Set to the limit although only three or four operations were dispatched, so nothing else can
    // join the group.
    EXPECT_EQ(u->decodes_this_cycle, kLimit) << "the pass fills its group";
    EXPECT_EQ(map->decodes_this_cycle, kLimit);
    EXPECT_EQ(u->grps_per_milli, 1);
    EXPECT_EQ(seen().groups, Ids{100});
    // Kind 5 needs a second pass over the same record. It moves on to kind 6 and leaves the
    // pointer at 100; the other kinds are done and step to 101.
    if (k.kind == 5) {
      EXPECT_EQ(u->expand_misalligned, 6);
      EXPECT_EQ(u->decode_milli_ptr, 100) << "taken again for the second pass";
      EXPECT_EQ(st->decoder[0].milli, 1);
    } else {
      EXPECT_EQ(u->decode_milli_ptr, 101);
      EXPECT_EQ(st->decoder[0].milli, 0) << "the group ends at the instruction's last operation";
    }
  }
}

TEST_F(MisalignedExpansion, TheScratchPairAvoidsTheBaseRegister) {
  struct Case {
    std::int64_t base, s1, s2;
  };
  // The pair is the first two registers from 33 up that are not the base: base 33 gives 34 and 35,
  // base 34 gives 33 and 35. Without this the first piece would overwrite the base that the second
  // still reads.
  for (const Case k : {Case{33, 34, 35}, Case{34, 33, 35}, Case{32, 33, 34}, Case{35, 33, 34}, Case{36, 33, 34},
                       Case{5, 33, 34}}) {
    SCOPED_TRACE(k.base);
    SetUp();
    access(1, 0x101c, 0x1023).reg_read_A = k.base;
    expand();
    EXPECT_EQ((Ids{op(1).reg_write_A, op(2).reg_write_A}), (Ids{k.s1, k.s2}));
    EXPECT_EQ((Ids{op(4).reg_read_A, op(4).reg_read_B}), (Ids{k.s1, k.s2}));
    EXPECT_EQ(op(1).reg_read_A, k.base);
  }
}

TEST_F(MisalignedExpansion, AStringLoadTakesTwoGroupsAndItsSecondPieceFollows32ByteLines) {
  struct Case {
    const char* name;
    std::int64_t alg, addr, addr_end, first_end, second_addr, second_end;
  };
  const Case cases[] = {
      // The second piece neither advances nor takes the saved end back.
      {"16-byte split inside one 32-byte line", 2, 0x100c, 0x1013, 0x100f, 0x100c, 0x100f},
      {"across a 32-byte line", 2, 0x101c, 0x1023, 0x101f, 0x1020, 0x1023},
      {"32-byte split inside one line", 0, 0x100c, 0x1013, 0x1013, 0x100c, 0x1013},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    st->misallign_load_alg = k.alg;
    Inst_tag& r = access(3, k.addr, k.addr_end);
    // Set so that its clearing can be seen: unlike the other registers of the record, this one is
    // not given back after the two passes.
    r.reg_read_C = 11;
    EXPECT_EQ(expand(), 1);
    EXPECT_EQ(sub_ids(), started({1, 3, 4}, {2}));
    EXPECT_EQ((Ids{op(1).addr, op(1).addr_end, op(1).reg_write_A}), (Ids{k.addr, k.first_end, 32}));
    const model::inst& two = op(3);
    EXPECT_EQ((Ids{two.addr, two.addr_end, two.access, two.etype}), (Ids{k.second_addr, k.second_end, 1, 8LL << 28}));
    EXPECT_EQ((Ids{two.reg_read_A, two.reg_write_A, two.image}), (Ids{34, 33, 0x80650000}));
    EXPECT_EQ((Ids{op(4).reg_read_A, op(4).reg_write_A, op(4).image}), (Ids{33, 33, 0x7c000430}));
    // The pieces are numbered from the build's own start value, not from the record's expand_seq.
    EXPECT_EQ(op(1).expand_seq, model::decode::kRules.misaligned_seq_start);
    EXPECT_EQ(u->expand_misalligned, 4);
    EXPECT_EQ(u->first_milli, 1);
    EXPECT_EQ(st->decoder[0].milli, 1) << "the second pass is pending";

    EXPECT_EQ(expand(), 1);
    EXPECT_EQ(sub_ids(), started({5, 7, 8}, {6}));
    // The data comes together here: the first pass left the first piece in 32 and the second,
    // after its own follow-up operation, in 33. Operation 5 joins them in 32, and operation 8
    // takes 32 to the real target 7.
    EXPECT_EQ((Ids{op(5).reg_read_A, op(5).reg_read_B, op(5).reg_write_A}), (Ids{32, 33, 32}));
    EXPECT_EQ((Ids{op(7).noop, op(7).reg_read_A, op(7).reg_write_A}), (Ids{1, ring::kNoRegister, ring::kNoRegister}));
    const model::inst& shift = op(8);
    // The zero noop matters: operation 7 is made a no-op by editing the shared record, and the
    // flag has to be off again before operation 8 is built from it.
    EXPECT_EQ((Ids{shift.noop, shift.etype, shift.reg_read_A, shift.reg_write_A, shift.reg_write_C}),
              (Ids{0, 0x80001000, 32, 7, 9}));
    EXPECT_EQ(u->grps_per_milli, 2);
    EXPECT_EQ(r.reg_read_C, ring::kNoRegister);
    expect_record_restored(r, k.addr, k.addr_end);
    EXPECT_EQ(expand(), 0) << "the next call only ends the instruction";
    EXPECT_EQ(st->GROUPS_PER_MILLI[1][2].count, 1);
  }
}

TEST_F(MisalignedExpansion, AStringStoresSecondPassSpawnsOnlyWhereTheBuildHasItsNoOp) {
  access(5, 0x101c, 0x1023);
  expand();
  // This pass dispatches at most a no-op, yet it returns 1, counts a group and opens its record,
  // so the timing is the same as for a pass with work.
  EXPECT_EQ(expand(), 1);
  EXPECT_EQ(sub_ids(), started({}, {5}));
  EXPECT_EQ(u->decodes_this_cycle, kLimit) << "the pass takes a whole group";
  EXPECT_EQ(u->grps_per_milli, 2);
  EXPECT_EQ(seen().groups.size(), 2U) << "the group record is opened all the same";
  EXPECT_EQ(tr->I[100].noop, 0);
  EXPECT_EQ(u->decode_milli_ptr, 101);
  EXPECT_EQ(expand(), 0);
}

TEST_F(MisalignedExpansion, AFieldMoveAddsItsAddressThenLoadsBothHalvesAndGivesTheTargetsBack) {
  // Both ends lie above 32 bits, so the pieces' addresses 0x13 and 0x14 below show that the upper
  // half is cut off.
  Inst_tag& r = access(7, 0x100000017, 0x10000001a);
  r.opcode = 31;
  r.opcode_ext = 144;
  // Registers C and D get values here to show that the address pass clears them for good: the
  // second pass saves them only after that.
  r.reg_read_C = 11;
  r.reg_read_D = 12;
  EXPECT_EQ(expand(), 1);
  EXPECT_EQ(sub_ids(), started({1, 3, 4}, {2}));
  // The address add writes scratch register 33 and has access 0, so it is not treated as a load
  // although the record is one.
  EXPECT_EQ((Ids{op(1).opcode, op(1).image, op(1).reg_read_A, op(1).reg_write_A, op(1).access}),
            (Ids{14, 0x38000000, 5, 33, 0}));
  EXPECT_EQ((Ids{op(4).opcode, op(4).noop, op(4).reg_read_A}), (Ids{24, 1, ring::kNoRegister}));
  EXPECT_EQ(r.noop, 0);
  EXPECT_EQ(u->expand_misalligned, 8);

  EXPECT_EQ(expand(), 1);
  EXPECT_EQ(sub_ids(), started({5, 6, 8}, {7}));
  const model::inst &low = op(5), &high = op(6), &merge = op(8);
  EXPECT_EQ((Ids{low.addr, low.addr_end, low.opcode_ext, low.access}), (Ids{0x13, 0x14, 519, 1}));
  // The two halves load into a second scratch pair, 35 and 36, which the merge reads. The merge
  // writes target 7 only; targets 8 and 9 come back in the record, not in the operation.
  EXPECT_EQ((Ids{low.reg_read_A, low.reg_read_B, low.reg_read_C, low.reg_write_A}), (Ids{5, 6, ring::kNoRegister, 35}));
  EXPECT_EQ((Ids{high.opcode_ext, high.image, high.reg_read_B, high.addr}), (Ids{551, 0x7c00044e, 36, 0x13}));
  EXPECT_EQ((Ids{merge.reg_read_A, merge.reg_read_B, merge.reg_write_A, merge.reg_write_B}),
            (Ids{35, 36, 7, ring::kNoRegister}));
  EXPECT_EQ((Ids{merge.etype, merge.opcode, merge.image}), (Ids{0x1000000, 24, 0x60000000}));
  EXPECT_EQ((Ids{r.reg_write_A, r.reg_write_B, r.reg_write_C, r.reg_read_B}), (Ids{7, 8, 9, 6}));
  EXPECT_EQ((Ids{r.reg_read_C, r.reg_read_D}), (Ids{ring::kNoRegister, ring::kNoRegister}))
      << "the address pass left them free and the second pass gives back what it found";
  // The image is restored, but the opcode pair stays as the last operation left it: 24 and 0, not
  // 31 and 144.
  EXPECT_EQ((Ids{r.opcode, r.opcode_ext, r.image}), (Ids{24, 0, 0x80650000}));
  EXPECT_EQ(r.noop, 0);
}

TEST_F(MisalignedExpansion, APageCrossingStoreIsCutAtItsPageEvenInAGroupThatHoldsOperations) {
  milli(100, 3);
  Inst_tag& load = tr->I[101];
  Inst_tag& store = tr->I[102];
  load.etype = 8LL << 28;
  store.access = 2;
  for (Inst_tag* r : {&load, &store}) {
    // The range 0x2ffc to 0x3003 crosses the 4 KB page boundary at 0x3000, so a piece ends at
    // 0x2fff.
    r->addr = 0x2ffc;
    r->addr_end = 0x3003;
  }
  u->expand_misalligned = 9;
  // Operation 100 is not split and joins first. The load at 101 is then refused because the group
  // is no longer empty, and the pointer stays on it for the second call, where the store may join
  // it.
  EXPECT_EQ(expand(), 1);
  EXPECT_EQ(dispatched_ids(), Ids{100}) << "the load piece opens a group of its own";
  EXPECT_EQ(u->grps_per_milli, 1);
  EXPECT_EQ(u->decode_milli_ptr, 101);

  EXPECT_EQ(expand(), 1);
  EXPECT_EQ(dispatched_ids(), (Ids{101, 102}));
  for (const model::inst& i : seen().dispatched) EXPECT_EQ(i.addr_end, 0x2fff);
  EXPECT_EQ((Ids{op(1).expand_seq, op(1).expand_max}), (Ids{2, 4})) << "a later record stays inside its instruction";
  // The store is record 3 of 3 but its piece says 2 of 4: neither the first operation nor the
  // last. The line below shows 3 of 3 and the end 0x3003 back in the record.
  EXPECT_EQ((Ids{op(2).expand_seq, op(2).expand_max}), (Ids{2, 4}));
  EXPECT_EQ((Ids{store.addr_end, store.expand_seq, store.expand_max, store.sub_id}), (Ids{0x3003, 3, 3, 0}));
  EXPECT_EQ(store.access, 2) << "kind 9 leaves the access alone";
  // Unlike the other splits, a page cut does not fill up the group.
  EXPECT_EQ(u->decodes_this_cycle, 2) << "counted by the group tail only";
}

// The completion trace frees an instruction's slot at its operation whose
// expand_seq equals its expand_max; a page-cut piece of the instruction's last
// record must still be that operation, or the slot stays held for good. The
// load piece's record is the instruction's second: it stays inside the
// instruction (expand_seq 2), which only the first record opens.
TEST_F(MisalignedExpansion, UnderTheCompletionTraceThePageCutPieceOfTheLastRecordIsTheLastOperation) {
  struct Case {
    const char* name;
    std::int64_t trace, records;
    // An empty store list also decides the setup: record 102 is then the next instruction's, and
    // must not be turned into a store.
    Ids load, store;  // expand_seq and expand_max of the pieces; no store piece where empty
  };
  const Case cases[] = {
      {"the store piece is the last record", 1, 3, {2, 4}, {4, 4}},
      {"the load piece is the last record", 1, 2, {4, 4}, {}},
      {"a record follows the store piece", 1, 4, {2, 4}, {2, 4}},
      {"no completion trace", 0, 3, {2, 4}, {2, 4}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    st->write_cmpl_trace_mode = k.trace;
    milli(100, k.records);
    Inst_tag& load = tr->I[101];
    load.etype = 8LL << 28;
    load.addr = 0x2ffc;
    load.addr_end = 0x3003;
    if (!k.store.empty()) {
      Inst_tag& store = tr->I[102];
      store.access = 2;
      store.addr = 0x2ffc;
      store.addr_end = 0x3003;
    }
    u->expand_misalligned = 9;
    expand();
    // The first call takes operation 100 alone and the second takes the pieces, so op() below
    // reads the second call's list.
    expand();
    EXPECT_EQ((Ids{op(1).expand_seq, op(1).expand_max}), k.load);
    if (!k.store.empty()) EXPECT_EQ((Ids{op(2).expand_seq, op(2).expand_max}), k.store);
    EXPECT_EQ((Ids{load.expand_seq, load.expand_max}), (Ids{2, k.records})) << "the record is the instruction's again";
  }
}

TEST_F(MisalignedExpansion, TheCompletionTraceMarksTheLastOperationOfTheInstruction) {
  struct Case {
    const char* name;
    std::int64_t trace, seq, max;
    Ids pieces, merge;  // expand_seq and expand_max
  };
  // Under the trace a piece gets 9 of 10, which never looks like the end. The merge gets 10 of 10
  // only when the record is the instruction's last, so exactly one operation there has equal
  // numbers.
  const Case cases[] = {
      {"the instruction's last operation", 1, 1, 1, {9, 10}, {10, 10}},
      {"an earlier operation", 1, 1, 2, {9, 10}, {9, 10}},
      {"no completion trace", 0, 1, 1, {1, 1}, {1, 1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    st->write_cmpl_trace_mode = k.trace;
    Inst_tag& r = access(2, 0x101c, 0x1023);
    r.expand_seq = k.seq;
    r.expand_max = k.max;
    expand();
    for (std::int64_t piece : {1, 2}) EXPECT_EQ((Ids{op(piece).expand_seq, op(piece).expand_max}), k.pieces);
    EXPECT_EQ((Ids{op(4).expand_seq, op(4).expand_max}), k.merge);
    EXPECT_EQ((Ids{r.expand_seq, r.expand_max}), (Ids{k.seq, k.max}));
  }
}

// The completion-trace marks renumber expand_seq for the trace's writer only:
// each operation still gives its place in its instruction (expand_seq less
// seq_mark_shift), which the completion table counts flush points back from.
// Taking a piece's 9 of 10 for its place, a store that hit the split load
// flushed back 8 records before the load's instruction, into completed ones.
TEST_F(MisalignedExpansion, UnderTheCompletionTraceEveryOperationKeepsItsPlaceInItsInstruction) {
  struct Case {
    const char* name;
    std::int64_t kind, seq, max, passes;
  };
  const Case cases[] = {
      {"a split load, its instruction's last operation", 2, 1, 1, 1},
      {"a split record 3 of 5", 1, 3, 5, 1},
      {"a string load's two passes", 3, 1, 1, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Operation numbers do not repeat over the two passes, so each gets exactly two places, one
    // per trace setting, and the comparison at the end also catches an operation that appears in
    // only one of them.
    std::map<std::int64_t, Ids> places;  // by sub_id: without, then with the trace
    std::int64_t marked = 0;
    for (const std::int64_t trace : {0, 1}) {
      SetUp();
      st->write_cmpl_trace_mode = trace;
      Inst_tag& r = access(k.kind, 0x101c, 0x1023);
      r.expand_seq = k.seq;
      r.expand_max = k.max;
      for (std::int64_t pass = 0; pass < k.passes; ++pass) {
        expand();
        for (const model::inst& i : seen().dispatched) {
          // A split load with record 1 of 1 shows the sum: a piece marked 9 carries a shift of 8,
          // the merge marked 10 a shift of 9, and both give place 1, as without the trace.
          places[i.sub_id].push_back(i.expand_seq - i.seq_mark_shift);
          marked += i.seq_mark_shift != 0;
        }
      }
      if (trace == 0) EXPECT_EQ(marked, 0) << "no marks, no shift";
    }
    // Keeps the test from passing idly: if nothing were marked, the places would agree anyway.
    EXPECT_GT(marked, 0) << "the trace marks an operation";
    for (const auto& [sub_id, place] : places) EXPECT_EQ(place, (Ids{place[0], place[0]})) << "operation " << sub_id;
  }
}

// The completion trace writes an instruction's record, and frees its slot, at
// the one operation whose expand_seq equals its expand_max. A split load of
// kind 5 ends with the no-op of its second pass on the instruction's last
// record where the build spawns those no-ops, else with its first pass's merge:
// no later record of a multiple load spawns anything there. Without that
// operation the slot stayed held and 600 instructions on decode stopped the run.
TEST_F(MisalignedExpansion, UnderTheCompletionTraceOneOperationOfASplitStringLoadIsItsInstructionsLast) {
  struct Case {
    const char* name;
    std::int64_t trace, records;
  };
  const Case cases[] = {
      {"a load of one record", 1, 1},
      {"a multiple load of four records", 1, 4},
      {"no completion trace", 0, 4},
  };
  const bool extra = model::decode::kRules.misaligned_extra_ops;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    st->write_cmpl_trace_mode = k.trace;
    access(5, 0x101c, 0x1023, k.records);
    // The later records are made loads too, so that the instruction is a multiple load and not one
    // load followed by plain operations.
    for (std::int64_t i = 1; i < k.records; ++i) tr->I[100 + i].access = 1;
    Ids last;  // the id and sub_id of each operation that ends the instruction
    // Stops when the expansion leaves state 2; the bound of 3 plus the records keeps an
    // instruction that never ends from hanging the test.
    for (std::int64_t call = 0; call < 3 + k.records && u->decode_state == 2; ++call) {
      expand();
      for (const model::inst& i : seen().dispatched)
        if (i.expand_seq == i.expand_max) last.insert(last.end(), {i.id, i.sub_id});
    }
    EXPECT_EQ(u->decode_state, 1) << "the instruction has ended";
    // With four records and the extra no-ops the end is operation 5 on record 103 (99 + 4);
    // without them it is the merge, operation 4 on record 100. Comparing the whole list also rules
    // out a second ender.
    const Ids ender = extra ? Ids{99 + k.records, 5} : Ids{100, 4};
    EXPECT_EQ(last, k.trace != 0 ? ender : Ids{});
    EXPECT_EQ((Ids{tr->I[100].expand_seq, tr->I[100].expand_max}), (Ids{1, k.records}));
  }
}

// The split of an update-form load (kind 3) and of a field move (kind 7):
// under the trace the cracked instruction's later record, its address add,
// is then spawned as it is, and is the instruction's last operation.
TEST_F(MisalignedExpansion, ATracedCrackedRecordLeavesTheExpansionAfterItsSecondPass) {
  for (const std::int64_t first : {3, 7})
    for (const std::int64_t trace : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "kind " << first << " trace " << trace);
      SetUp();
      st->write_cmpl_trace_mode = trace;
      access(first, 0x1017, 0x101a, 2).expand_type = 2;
      expand();
      expand();
      // Without the trace the kind stays at its second-pass value, 4 or 8. With it the kind is
      // cleared, so that the record after the split one is expanded as a plain operation.
      EXPECT_EQ(u->expand_misalligned, trace != 0 ? 0 : first + 1);
    }
}

TEST_F(MisalignedExpansion, ARecordThatIsNotALoadPassesTheGroupTailOfBothPassesWithoutOperations) {
  // With access 0 neither pass has anything to split, so both run in this one call. Each adds one
  // to the group's count, hence 2 with nothing dispatched, and the pointer still moves past the
  // record.
  access(3, 0x101c, 0x1023).access = 0;
  EXPECT_EQ(expand(), 1);
  EXPECT_TRUE(seen().dispatched.empty());
  EXPECT_EQ(u->decodes_this_cycle, 2);
  EXPECT_EQ(u->expand_misalligned, 4);
  EXPECT_EQ(u->decode_milli_ptr, 101);
  EXPECT_EQ(st->GROUPS_PER_MILLI[1][1].count, 1);
}
// A wrong-path millicoded instruction of n operations from wrong-path id
// 800000100, replayed from the trace ring (send_wg_inst 2), whose records
// there carry the trace ids from 100.
class WrongPathMillicode : public MillicodeExpansion {
 protected:
  static constexpr std::int64_t kFirst = ring::kFirstWrongPathId + 100;
  Decode_buf_save0_tag& wrong(std::int64_t n) {
    Decode_buf_save0_tag& b = milli(kFirst, n);
    // milli() stored the records with wrong-path ids; the trace ring has to look as the correct
    // path left it, so they get their trace ids back.
    for (std::int64_t i = 0; i <= n; ++i) tr->I[100 + i].id = 100 + i;
    st->send_wg_inst2 = 2;
    // A value the expansion would not produce from slot 2, so that an unwanted write to it shows.
    u->formed_grup_this_t_slot = 9;
    return b;
  }
  // Hides the base class's expand(), so the tests below read the same but go through the
  // wrong-path method, with the same reset of the group counters.
  std::int64_t expand() { return MillicodeExpansion::expand(m::ifetch_unit::wrong_path_milli_ctrl); }
};

TEST_F(WrongPathMillicode, FillsGroupsOfTheLimitUntilTheInstructionEnds) {
  wrong(kLimit + 2);
  EXPECT_EQ(expand(), 1);
  EXPECT_EQ(dispatched_ids(), ids(kFirst, kLimit));
  EXPECT_EQ(st->decoder[0].milli, 1);
  const std::int64_t now = pass_cycle();
  EXPECT_EQ(expand(), 1);
  EXPECT_EQ(dispatched_ids(), ids(kFirst + kLimit, 2));
  EXPECT_EQ(u->grps_per_milli, 2);
  EXPECT_EQ(st->GROUPS_PER_MILLI[1][2].count, 1);
  EXPECT_EQ(u->bubble_after_milli_time, now + 1);
  EXPECT_EQ(st->decoder[0].milli, 0);
  EXPECT_EQ(u->decode_state, 1);
  EXPECT_EQ(u->decode_slot_ptr, 3);
  EXPECT_EQ(u->formed_grup_this_t_slot, 9) << "the wrong path keeps the last group's slot";
  EXPECT_EQ(u->decode_milli_ptr, kFirst + kLimit + 2);
}

// The full group sees that the next record starts an instruction and clears the milli flag at
// once, but decode_state stays at 2. A second call is still needed to count the groups and end the
// instruction.
TEST_F(WrongPathMillicode, AGroupFullAtTheLastOperationLeavesMillicodeAtOnce) {
  wrong(kLimit);
  EXPECT_EQ(expand(), 1);
  EXPECT_EQ(st->decoder[0].milli, 0);
  EXPECT_EQ(u->decode_state, 2);
  const std::int64_t now = pass_cycle();
  EXPECT_EQ(expand(), 0) << "the next call only ends the instruction";
  EXPECT_TRUE(seen().dispatched.empty());
  EXPECT_EQ(u->bubble_after_milli_time, now);
  EXPECT_EQ(st->GROUPS_PER_MILLI[1][1].count, 1);
}

TEST_F(WrongPathMillicode, AnOperationWithoutAGroupPlaceJoinsWithoutCounting) {
  wrong(kLimit + 1);
  // Here the free operation is the second one, so it joins a group already open: limit + 1
  // operations are dispatched, the count stops at the limit and one group record is opened.
  tr->I[101].etype |= 0x20;
  EXPECT_EQ(expand(), 1);
  EXPECT_EQ(dispatched_ids(), ids(kFirst, kLimit + 1));
  EXPECT_EQ(map->decodes_this_cycle, kLimit);
  EXPECT_EQ(seen().groups.size(), 1U);
}

TEST_F(WrongPathMillicode, ASecondSerialisingOperationOpensTheNextGroup) {
  wrong(3);
  tr->I[100].serialize = 1;
  tr->I[101].serialize = 1;
  EXPECT_EQ(expand(), 1);
  EXPECT_EQ(dispatched_ids(), Ids{kFirst});
  EXPECT_EQ(u->grps_per_milli, 0);
  EXPECT_EQ(u->decode_milli_ptr, kFirst + 1);
  expand();
  EXPECT_EQ(dispatched_ids(), (Ids{kFirst + 1, kFirst + 2}));
}

// The replay must not disturb the trace ring, which the correct path will read again. Each record
// is copied to the wrong-path ring, and the new id and group number go into the copy.
TEST_F(WrongPathMillicode, AReplayedOperationIsACopyOfTheTraceRecordWithItsWrongPathIdAndGroup) {
  Decode_buf_save0_tag& b = wrong(2);
  b.inst[2].flush_info.LK_stack[1].index = 17;
  b.inst[2].flush_info.LK_active = 1;
  // A value that only trace record 101 has, so finding it in the copy shows that the whole record
  // was taken and not just its id.
  tr->I[101].addr = 0x4440;
  expand();
  for (std::int64_t i = 0; i < 2; ++i) {
    const Inst_tag& copy = tr->Iw[100 + i];
    EXPECT_EQ((Ids{copy.id, copy.gtag, copy.expand_seq}), (Ids{kFirst + i, u->bb_count, i + 1}));
    EXPECT_EQ((Ids{tr->I[100 + i].id, tr->I[100 + i].gtag}), (Ids{100 + i, 0})) << "the trace ring is not written";
    const model::inst& op = seen().dispatched[static_cast<std::size_t>(i)];
    EXPECT_EQ(op.flush_info.gclock, 61);
    EXPECT_EQ(op.flush_info.LK_stack[1].index, 17);
    EXPECT_EQ(op.flush_info.LK_active, 1);
    // The correct path hands the head's index of 5 to its operations; the wrong path copies the
    // clock and the link stack but not this.
    EXPECT_EQ(op.px_ls_index, 0) << "the operation keeps its own load-store index";
    EXPECT_EQ(op.x, 2) << "the link-stack copy's index";
  }
  EXPECT_EQ(tr->Iw[101].addr, 0x4440);
}

// The hold of a finished buffer stays in the ctrl word x (left at 2 by the
// link-stack copy), and so reaches the dispatch agents decoded after it.
TEST_F(WrongPathMillicode, AnInstructionInTheLastSlotLeavesTheBuffersHoldInX) {
  for (const bool hold : {false, true}) {
    SCOPED_TRACE(hold);
    SetUp();
    Decode_buf_save0_tag& b = wrong(1);
    b.inst[7] = b.inst[2];
    u->decode_slot_ptr = 7;
    b.decode_hold = 1;
    // Here decode_hold is on in both cases and the next buffer's valid time decides: one cycle
    // after this buffer's the hold applies, two cycles after it does not.
    fetch_group(1, 0x1010, {plain(200, 0x1010)}, b.valid_time + (hold ? 1 : 2));
    const std::int64_t now = pass_cycle();
    EXPECT_EQ(expand(), 1);
    EXPECT_EQ(u->decode_count, 1);
    EXPECT_EQ(d->x, hold ? 1 : 0);
    EXPECT_EQ(u->decode_hold_time, hold ? now + 1 : 0);
  }
}

// The value of send_wg_inst2 picks the source: 2 copies from the trace ring as in the tests above,
// 1 reads the wrong-path ring directly, and 0 matches neither and ends the run.
TEST_F(WrongPathMillicode, TheWrongPathRingIsReadAsItStandsAndAnUnknownSourceIsARuntimeError) {
  // The records only in the wrong-path ring; the next instruction's first
  // record there ends millicode at the full group.
  const auto only_in_wrong_path_ring = [this] {
    wrong(kLimit);
    for (std::int64_t i = 0; i <= kLimit; ++i) {
      tr->Iw[100 + i] = tr->I[100 + i];
      // Blanked so that a read from the wrong ring would lose the sequence numbers. The loop takes
      // in entry 100 + limit as well, since the expansion looks there for the next instruction.
      tr->I[100 + i] = Inst_tag{};
    }
  };
  only_in_wrong_path_ring();
  st->send_wg_inst2 = 1;
  EXPECT_EQ(expand(), 1);
  // The records moved over carry ids from 100, yet the operations have wrong-path ids: the id
  // comes from the expansion's own pointer and not from the record.
  EXPECT_EQ(dispatched_ids(), ids(kFirst, kLimit));
  EXPECT_EQ(st->decoder[0].milli, 0);
  SetUp();
  only_in_wrong_path_ring();
  st->send_wg_inst2 = 0;
  EXPECT_EXIT(
      {
        dup2(2, 1);
        expand();
      },
      testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
}

}  // namespace
}  // namespace decode_test
