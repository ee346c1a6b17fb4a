// The per-instruction steps of a decode cycle on hand-filled fetch-group
// buffers: the SPR-reader counts of a group, a misaligned access entering
// its expansion, the ends of a group at a decode-cache bypass boundary and
// at a fetch group that spans two cache-line buffers.
#include <unistd.h>

#include "tests/model/front/decode/decode_fixture.hpp"

namespace decode_test {
namespace {

// The misaligned kind the millicode expander found when decode reached it;
// the stand-in closes the group at once.
std::int64_t expanded_kind = -1;

bool expand_millicode(kernel::Ctx c) {
  expanded_kind = c.self<model::ifetch_unit>()->expand_misalligned;
  return true;
}

const bool replaced = model::replace_method_for_test<&expand_millicode>(m::ifetch_unit::correct_path_milli_ctrl);

using Ids = std::vector<std::int64_t>;

class DecodeGroup : public DecodeTest {
 protected:
  void SetUp() override {
    DecodeTest::SetUp();
    ASSERT_TRUE(replaced);
    expanded_kind = -1;
  }
  // Plain instructions from id `first` in the slots from the fetch address on
  // up to `last` (exclusive), valid now.
  Decode_buf_save0_tag& slots(int n, std::int64_t fetch_addr, std::int64_t last, std::int64_t first) {
    Decode_buf_save0_tag& b = fetch_group(n, fetch_addr, {}, pass_cycle());
    const std::int64_t start = (fetch_addr >> 2) & 7;
    for (std::int64_t s = start; s < last; ++s)
      b.inst[s] = tr->I[first + s - start] = plain(first + s - start, (fetch_addr & ~31) + 4 * s);
    b.quartets_used = (last + 3) / 4 - start / 4;
    return b;
  }
  // The decode cycle stops the run with the runtime-code error 15.
  void expect_decode_stops() {
    EXPECT_EXIT(
        {
          dup2(2, 1);
          decode_cycle();
        },
        testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
  }
  Ids dispatched_ids() const {
    Ids ids;
    for (const model::inst& i : seen().dispatched) ids.push_back(i.id);
    return ids;
  }
};

TEST_F(DecodeGroup, SprReadersAreCountedByTheirSprGroup) {
  Decode_buf_save0_tag& b = slots(0, 0x1000, 8, 1);
  b.inst[0].spr_usage = 1;
  b.inst[0].spr_group = 2;
  b.inst[1].spr_usage = 1;
  b.inst[1].spr_group = 0;
  b.inst[2].spr_group = 1;  // not a reader
  decode_cycle();
  ASSERT_GE(seen().dispatched.size(), 3u);
  EXPECT_EQ(u->spr_reader_in_group[0].count, 1);
  EXPECT_EQ(u->spr_reader_in_group[1].count, 0);
  EXPECT_EQ(u->spr_reader_in_group[2].count, 1);
}

TEST_F(DecodeGroup, AnSprReaderOutsideTheThreeGroupsIsARuntimeError) {
  Decode_buf_save0_tag& b = slots(0, 0x1000, 8, 1);
  b.inst[0].spr_usage = 1;
  b.inst[0].spr_group = 3;
  expect_decode_stops();
}

// A misaligned access is expanded as a millicoded instruction of the kind
// its lsdx names; its mark is cleared in the buffer and in the trace ring.
TEST_F(DecodeGroup, AMisalignedAccessEntersTheMillicodeExpansionWithItsKind) {
  struct Case {
    std::int64_t lsdx, expand_type, kind;
  };
  const Case cases[] = {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 0, 5}, {4, 0, 7}, {5, 0, 9}, {3, 2, 1}, {4, 2, 7}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.lsdx * 10 + k.expand_type);
    SetUp();
    Decode_buf_save0_tag& b = slots(0, 0x1000, 8, 1);
    b.inst[0].expand_moi = 1;
    b.inst[0].lsdx = k.lsdx;
    b.inst[0].expand_type = k.expand_type;
    tr->I[1].expand_moi = 1;
    for (int n = 0; n < 5 && expanded_kind < 0; ++n) decode_cycle();
    EXPECT_EQ(expanded_kind, k.kind);
    EXPECT_EQ(b.inst[0].expand_moi, 0);
    EXPECT_EQ(tr->I[1].expand_moi, 0);
    EXPECT_EQ(b.inst[0].expand_type, 1);
    EXPECT_EQ(st->POWER_UCODE_START, 1);
  }
  SetUp();
  Decode_buf_save0_tag& b = slots(0, 0x1000, 8, 1);
  b.inst[0].expand_moi = 1;
  b.inst[0].lsdx = 6;
  expect_decode_stops();
}

// The expansion's debug lines print at any issue_debug but 0, strictly
// inside the print window: its first and last cycles print none.
TEST_F(DecodeGroup, AMisalignedExpansionPrintsItsLinesStrictlyInsideTheWindow) {
  struct Case {
    std::int64_t issue_debug, begin, end;  // the window's ends, from the decode cycle
    bool prints;
  };
  const Case cases[] = {{1, -1, 1, true}, {-1, -1, 1, true}, {0, -1, 1, false}, {1, 0, 1, false}, {1, -1, 0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "issue_debug " << k.issue_debug << " window " << k.begin << " to " << k.end);
    SetUp();
    Decode_buf_save0_tag& b = slots(0, 0x1000, 8, 1);
    b.inst[0].expand_moi = 1;
    b.inst[0].lsdx = 1;
    st->issue_debug = k.issue_debug;
    st->scroll_begin2 = pass_cycle() + k.begin;
    st->scroll_end2 = pass_cycle() + k.end;
    testing::internal::CaptureStderr();
    decode_cycle();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find(" expand_moi id 1 trace 0 ") != std::string::npos, k.prints && kScrollPrints) << err;
    EXPECT_EQ(err.find(" lsdx 1 expand_misalligned ") != std::string::npos, k.prints && kScrollPrints) << err;
  }
}

// A buffer that came through the decode-cache bypass holds one instruction
// per group, or a group of one first instruction, or of one before an
// instruction that takes more than one op: the group ends at the bypass
// boundary (end code 5).
TEST_F(DecodeGroup, ABypassedBufferEndsTheGroupAtItsBoundary) {
  struct Second {  // the second instruction's expansion fields and the etype bits it adds
    std::int64_t expand_max = 1, etype_bits = 0, bcp8 = 0;
  };
  struct Case {
    const char* what;
    std::int64_t bypassed, marked;  // marked: cycles from the bypass mark to now
    bool branch_first;
    Second second;
    Ids group;
    std::int64_t after;  // idu_bypassed after the cycle
  };
  const Case cases[] = {
      {"bypassed: after the second instruction", 1, 0, false, {}, {1, 2}, 2},
      {"bypassed: after a first branch", 1, 0, true, {}, {1}, 2},
      {"bypassed: before a cracked instruction", 1, 0, false, {.expand_max = 2}, {1}, 2},
      {"bypassed: before a converted bc+8", 1, 0, false, {.bcp8 = 10}, {1}, 2},
      {"bypassed: a two-way cracked member is one op", 1, 0, false, {.expand_max = 2, .etype_bits = 0x20}, {1, 2}, 2},
      {"bypassed this cycle: after the first", 4, 0, false, {}, {1}, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    Decode_buf_save0_tag& b = slots(0, 0x1000, 8, 1);
    b.idu_bypassed = k.bypassed;
    b.idu_bypassed_t = pass_cycle() - k.marked;
    if (k.branch_first) {
      b.inst[0].br_type = 3;
      b.inst[0].etype = 1LL << 28;
    }
    b.inst[1].expand_max = k.second.expand_max;
    b.inst[1].etype |= k.second.etype_bits;
    b.inst[1].bcp8 = k.second.bcp8;
    const std::int64_t cycle = pass_cycle();
    decode_cycle();
    EXPECT_EQ(dispatched_ids(), k.group);
    EXPECT_EQ(u->grup_end, 5);
    EXPECT_EQ(b.idu_bypassed, k.after);
    if (k.bypassed == 4) EXPECT_EQ(u->dwyn_idu_bypassed_t, cycle);
  }
  // Marked in an earlier cycle, the buffer decodes a group of its full width.
  SetUp();
  Decode_buf_save0_tag& b = slots(0, 0x1000, 8, 1);
  b.idu_bypassed = 4;
  b.idu_bypassed_t = pass_cycle() - 1;
  decode_cycle();
  EXPECT_GT(seen().dispatched.size(), 1u);
  EXPECT_NE(u->grup_end, 5);
  EXPECT_EQ(b.idu_bypassed, 4);
}

// A fetch group that ends in a predicted-taken branch in its second quad
// word, decoded in one group from its first, spans two cache-line buffers:
// the group ends with it (end code 7) though the next buffer is valid.
TEST_F(DecodeGroup, AGroupEndsAtAFetchGroupSpanningTwoQuadWords) {
  struct Case {
    std::int64_t fetch_addr, branch_slot;
    bool spans;
  };
  for (const Case k : {Case{0x1008, 4, true}, Case{0x1004, 3, false}}) {
    SCOPED_TRACE(k.branch_slot);
    SetUp();
    Decode_buf_save0_tag& b = slots(0, k.fetch_addr, k.branch_slot + 1, 1);
    b.inst[k.branch_slot].br_type = 3;
    b.inst[k.branch_slot].etype = 1LL << 28;
    b.inst[k.branch_slot].guess_info.guess_taken = 1;
    b.br_addr = b.inst[k.branch_slot].iaddr;
    b.guess_taken = 1;
    slots(1, 0x2000, 8, 20);
    decode_cycle();
    const Ids ids = dispatched_ids();
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(Ids(ids.begin(), ids.begin() + 3), (Ids{1, 2, 3}));
    EXPECT_GE(u->decode_count, 1) << "the buffer is finished";
    EXPECT_EQ(u->grup_end == 7, k.spans);
    if (k.spans) EXPECT_EQ(ids.size(), 3u) << "nothing of the next buffer joins";
  }
}

}  // namespace
}  // namespace decode_test
