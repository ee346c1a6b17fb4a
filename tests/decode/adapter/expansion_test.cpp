// Microcoded and fused expansions handed out by next_instruction.
#include <gtest/gtest.h>

#include "decode/tables/instr_record.hpp"
#include "tests/decode/adapter/adapter_fixture.hpp"

namespace {

using Regs = std::vector<int>;
// Checks how one traced instruction comes apart into iops when the expand bit is set in the flags.
// The tests build a one-record trace through iops_of, which reads it to its end, and then compare
// the iops by position: names, registers, lengths and flags. Where data addresses are checked,
// they start from the address put in the trace record, not from the operands in the instruction
// word.
constexpr int kExpand = 0x20;

// The iops of one traced instruction (the end-of-trace record dropped).
std::vector<instr_struct_type> iops_of(const std::string& name, ZARAVI_RECORD rec, int flags = kExpand) {
  std::vector<instr_struct_type> r = read_all(open_trace(name, {rec}), flags);
  // The reader must hand out at least the end record, since back() and pop_back() need a non-empty
  // vector. This is an EXPECT because an ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(r.back().flags, 0x3u);
  r.pop_back();
  return r;
}

TEST(Microcode, LoadMultipleWalksTheRegisters) {
  const std::vector<instr_struct_type> one = iops_of("lmw31", with_data(0xBBE10000 /* lmw 31,0(1) */, 0x3000));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(dests_of(one[0]), (Regs{31}));

  // lmw loads from its first register up to 31, so lmw 31 above makes one iop and lmw 0 makes 32.
  const std::vector<instr_struct_type> all = iops_of("lmw0", with_data(0xB8010000 /* lmw 0,0(1) */, 0x3000));
  ASSERT_EQ(all.size(), 32u);
  for (int i = 0; i < 32; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(all[i].mnemonic, "lw");
    EXPECT_EQ(all[i].sequence, i + 1);
    EXPECT_EQ(all[i].count, 32);
    EXPECT_EQ(all[i].access, 1);
    EXPECT_EQ(all[i].dlen, 4);
    // The last iop, for register 31, lands at 0x3000 + 124 = 0x307C.
    EXPECT_EQ(all[i].daddr, 0x3000u + 4 * i);
    EXPECT_EQ(dests_of(all[i]), (Regs{i}));
    EXPECT_EQ(sources_of(all[i]), (Regs{1}));
    EXPECT_TRUE(all[i].flags & rec_flag::kMicrocoded);
    EXPECT_EQ(all[i].iclass & cls::kLsu, cls::kLsu);
  }
}

TEST(Microcode, StoreMultipleAddsAddressIops) {
  const std::vector<instr_struct_type> r = iops_of("stmw30", with_data(0xBFC10000 /* stmw 30,0(1) */, 0x4000));
  ASSERT_EQ(r.size(), 4u);
  const char* names[] = {"STAGEN", "stw", "STAGEN", "stw"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(r[i].mnemonic, names[i]);
    // Integer division gives both iops of a pair one address: i = 0 and 1 give 0x4000, i = 2 and 3
    // give 0x4004.
    EXPECT_EQ(r[i].daddr, 0x4000u + 4 * (i / 2));
    EXPECT_EQ(r[i].dlen, 4);
  }
  EXPECT_EQ(r[0].iclass, cls::kLsu | cls::kStagen);
  EXPECT_TRUE(r[0].flags & rec_flag::kNoSlot);
  // The base register belongs to the address iop; the store iop after it reads only the register
  // it stores.
  EXPECT_EQ(sources_of(r[0]), (Regs{1}));
  EXPECT_EQ(r[1].access, 2);
  EXPECT_EQ(sources_of(r[1]), (Regs{30}));
  EXPECT_EQ(sources_of(r[3]), (Regs{31}));
}

TEST(Microcode, LoadStringImmediateOfThirtyTwoBytes) {
  const std::vector<instr_struct_type> r = iops_of("lswi", with_data(0x7CA404AA /* lswi 5,4,0 */, 0x5000));
  // A byte count field of 0 means 32 bytes, hence 32 / 4 = 8 loads, into registers 5 to 12.
  ASSERT_EQ(r.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(r[i].mnemonic, "lsw");
    EXPECT_EQ(dests_of(r[i]), (Regs{5 + i}));
    EXPECT_EQ(r[i].daddr, 0x5000u + 4 * i);
    EXPECT_EQ(r[i].dlen, 4);
  }
}

TEST(Microcode, MtcrfOfOneFieldKeepsRegistersOnItsIopOnly) {
  const std::vector<instr_struct_type> r = iops_of("mtcrf", traced(0x7C680120 /* mtcrf 0x80,3 */));
  ASSERT_EQ(r.size(), 8u);
  EXPECT_EQ(sources_of(r[0]), (Regs{3}));
  EXPECT_EQ(dests_of(r[0]), (Regs{200}));
  // The mask 0x80 selects a single field, yet eight iops come out; the other seven must name no
  // register.
  for (int i = 1; i < 8; ++i) EXPECT_EQ(r[i].num_sources + r[i].num_dests, 0) << i;
  EXPECT_EQ(r[0].iclass & cls::kBru, cls::kBru);

  // The instruction word is the same as above; the added flag bit 0x2000 alone turns eight iops
  // into one.
  const std::vector<instr_struct_type> one = iops_of("mtocrf", traced(0x7C680120), kExpand | 0x2000);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_STREQ(one[0].mnemonic, "mtocrf");
}

TEST(Cracking, DataStreamTouchFusesIntoOneOperation) {
  const std::vector<instr_struct_type> r = iops_of("dst", traced(0x7C042AAC /* dst 4,5,0 */));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_STREQ(r[0].mnemonic, "dst_agen");
  // A fused instruction is counted as one iop of one and does not carry the cracked flag.
  EXPECT_EQ(r[0].count, 1);
  EXPECT_EQ(r[0].dlen, 4);
  EXPECT_EQ(sources_of(r[0]), (Regs{4, 5}));
  EXPECT_FALSE(r[0].flags & rec_flag::kCracked);
}

TEST(Cracking, QuadwordLoadTakesItsTagVariant) {
  for (const bool tags : {false, true}) {
    SCOPED_TRACE(tags);
    const std::vector<instr_struct_type> r =
        iops_of(tags ? "lq_tags" : "lq", with_data(0xE0640010 /* lq 3,16(4) */, 0x6000, 16), kExpand | (tags ? 0x100 : 0));
    ASSERT_EQ(r.size(), 2u);
    // The tag setting changes only the name of the first iop here; both settings share the other
    // expected values.
    EXPECT_STREQ(r[0].mnemonic, tags ? "lq_tag" : "ld");
    EXPECT_STREQ(r[1].mnemonic, "ld_2nd");
    EXPECT_EQ(dests_of(r[0]), (Regs{3}));
    EXPECT_EQ(dests_of(r[1]), (Regs{4}));
    EXPECT_EQ(r[0].daddr, 0x6000u);
    EXPECT_EQ(r[1].daddr, 0x6008u);
    EXPECT_EQ(r[0].dlen, 8);
    EXPECT_EQ(r[1].access, 1);
    // The tags-active variant keeps the traced access (a load by its type class).
    EXPECT_EQ(r[0].access, 1);
  }
}

TEST(Microcode, QuadwordStoreSecondHalfAtPlusEight) {
  const std::vector<instr_struct_type> r = iops_of("stq", with_data(0xF8640012 /* stq 3,16(4) */, 0x7000, 16));
  ASSERT_EQ(r.size(), 4u);
  const char* names[] = {"STAGEN", "stq", "STAGEN", "stq2nd"};
  // Only the second STAGEN moves on by eight; the stq2nd iop reports the traced address 0x7000.
  const std::uint64_t addresses[] = {0x7000, 0x7000, 0x7008, 0x7000};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(r[i].mnemonic, names[i]);
    EXPECT_EQ(r[i].daddr, addresses[i]);
  }
  EXPECT_EQ(r[1].dlen, 8);
  EXPECT_EQ(r[3].dlen, 8);
  EXPECT_EQ(sources_of(r[1]), (Regs{3}));
  EXPECT_EQ(sources_of(r[3]), (Regs{4}));
}

}  // namespace
