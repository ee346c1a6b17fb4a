// The correct-path expansion of a millicoded instruction, called once per
// cycle as the decode agent does after its stall, on a hand-filled trace ring:
// the groups it fills, how the instruction ends and the buffer it leaves.
#include <unistd.h>

#include <gmock/gmock.h>

#include "model/front/decode/decode_rules.hpp"
#include "tests/model/front/decode/decode_fixture.hpp"

namespace decode_test {
namespace {

using Ids = std::vector<std::int64_t>;
constexpr std::int64_t kLimit = model::decode::kRules.millicode_group;

class MillicodeExpansion : public DecodeTest {
 protected:
  // A millicoded instruction of n operations from id `first`, in slot 2 of
  // buffer 0, followed by the first record of the next instruction.
  Decode_buf_save0_tag& milli(std::int64_t first, std::int64_t n) {
    Inst_tag head = plain(first, 0x1008);
    head.expand_type = 1;
    head.flush_info.gclock = 61;
    head.flush_info.big_ghv[0].pat = 62;
    head.px_ls_index = 5;
    Decode_buf_save0_tag& b = fetch_group(0, 0x1000, {plain(first - 2, 0x1000), plain(first - 1, 0x1004), head},
                                          pass_cycle() - 4);
    for (std::int64_t i = 0; i <= n; ++i) {
      Inst_tag r = plain(first + i, 0x1008);
      r.expand_type = 1;
      r.expand_seq = i < n ? i + 1 : 1;
      r.expand_max = n;
      r.opcode = 31;
      r.opcode_ext = 144;  // mtcrf
      tr->I[(first + i) % ring::kSlots] = r;
    }
    u->decode_slot_ptr = 2;
    u->decode_milli_ptr = first;
    u->first_milli = 1;
    u->decode_state = 2;
    u->normal_milli = 1;
    st->decoder[0].milli = 1;
    return b;
  }
  // One call of the expansion in a new group, as the decode agent makes it.
  std::int64_t expand() {
    u->bb_count += 1;
    u->decodes_this_cycle = 0;
    u->serializer_in_group = u->assigned_next_grup = u->actual_number_in_group = 0;
    seen().dispatched.clear();
    return sub_call(m::ifetch_unit::correct_path_milli_ctrl);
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
    const std::int64_t now = pass_cycle();
    EXPECT_EQ(expand(), k.last_result);
    EXPECT_EQ(dispatched_ids(), ids(100 + 2 * kLimit, k.ops - 2 * kLimit));
    EXPECT_EQ(u->grps_per_milli, k.groups);
    EXPECT_EQ(st->GROUPS_PER_MILLI[1][k.groups].count, 1);
    EXPECT_EQ(u->bubble_after_milli_time, now + k.bubble_after);
    EXPECT_EQ(st->decoder[0].milli, 0);
    EXPECT_EQ(u->decode_state, 1);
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
    EXPECT_EQ(i.flush_info.gclock, 61);
    EXPECT_EQ(i.flush_info.big_ghv[0].pat, 0) << "the big history stays the record's";
    EXPECT_EQ(i.px_ls_index, 5);
  }
  EXPECT_EQ(tr->I[101].gtag, u->bb_count);
  EXPECT_EQ(d->abcd, 101);
  EXPECT_EQ(map->last_decode_milli_time, pass_cycle() - 1);
  EXPECT_EQ(map->decodes_this_cycle, 2);
  EXPECT_EQ(u->actual_number_in_group, 2);
  EXPECT_TRUE(seen().group_after_its_agent);
}

TEST_F(MillicodeExpansion, AnOperationWithoutAGroupPlaceStillJoinsAndOpensTheGroupRecord) {
  milli(100, kLimit + 1);
  tr->I[100].etype |= 0x20;
  EXPECT_EQ(expand(), 1);
  EXPECT_EQ(dispatched_ids(), ids(100, kLimit + 1)) << "the free operation does not count toward the limit";
  EXPECT_EQ(seen().groups, Ids{100});
  EXPECT_EQ(u->decodes_this_cycle, kLimit);
  EXPECT_EQ(seen().dispatched[0].gtag, u->bb_count);
}

TEST_F(MillicodeExpansion, ASecondSerialisingOperationOpensTheNextGroup) {
  milli(100, 3);
  tr->I[100].serialize = 1;
  tr->I[101].serialize = 1;
  EXPECT_EQ(expand(), 1);
  EXPECT_EQ(dispatched_ids(), Ids{100});
  EXPECT_EQ(u->grps_per_milli, 0) << "a refused operation closes no counted group";
  EXPECT_EQ(u->decode_milli_ptr, 101);
  expand();
  EXPECT_EQ(dispatched_ids(), (Ids{101, 102}));
}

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
    milli(100, 6);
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
    u->decode_slot_ptr = 5;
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

TEST_F(MillicodeExpansion, AnInstructionInTheLastSlotHandsTheBufferBack) {
  for (const bool hold : {false, true}) {
    SCOPED_TRACE(hold);
    SetUp();
    Decode_buf_save0_tag& b = milli(100, 1);
    b.inst[7] = b.inst[2];
    u->decode_slot_ptr = 7;
    b.decode_hold = hold ? 1 : 0;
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
  u->grps_per_milli = 1;
  EXPECT_EQ(expand(), 0);
  EXPECT_TRUE(seen().dispatched.empty());
  EXPECT_EQ(u->decode_milli_ptr, 103);
  EXPECT_EQ(tr->I[101].gtag, u->bb_count) << "dropped after taking its group";
}

TEST_F(MillicodeExpansion, AMisalignedAccessStopsTheRunUntilItsExpansionIsBuilt) {
  milli(100, 2);
  tr->I[100].access = 1;
  u->expand_misalligned = 1;
  EXPECT_EXIT(expand(), testing::ExitedWithCode(1), "ERROR: the misaligned-access expansion is not built yet");
}

}  // namespace
}  // namespace decode_test
