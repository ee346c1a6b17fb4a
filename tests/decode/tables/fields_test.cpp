/*
 * Pins the readers of numeric map columns, the extended opcode taken from an instruction word and
 * the name hash, by direct calls with fixed inputs. No map is loaded here.
 */
#include <gtest/gtest.h>

#include "decode/tables/decode_map.hpp"

namespace {

TEST(FieldRules, BinaryDecimalAndBase36) {
  // An '@' switches the field to decimal. Without it '-' counts as a 0 bit, so 1-01 is 9, and 32
  // ones fill the sign bit and give -1.
  EXPECT_EQ(read_ascii_binary("@12", 6), 12);
  EXPECT_EQ(read_ascii_binary("1-01", 4), 0b1001);
  EXPECT_EQ(read_ascii_binary("11111111111111111111111111111111", 32), -1);
  EXPECT_EQ(read_ascii_num(" 7", 2), 7);
  EXPECT_EQ(read_ascii_num("07", 2), 7);
  EXPECT_EQ(read_ascii_num("  ", 2), 0);
  EXPECT_EQ(read_single_dig("B"), 11);
  EXPECT_EQ(read_single_dig("9"), 9);
  EXPECT_EQ(read_single_dig(":"), 0);
  EXPECT_EQ(read_single_dig("b"), 0);
}

TEST(FieldRulesDeath, DecimalFieldWiderThanSeven) {
  EXPECT_EXIT(read_ascii_num("12345678", 8), testing::ExitedWithCode(1),
              "Error in read_ascii_num - bit lenght is too long /n");
}

struct Extended {
  std::uint32_t word;
  std::int32_t ext;
};

TEST(GetExtended, ByPrimaryOpcode) {
  // The primary opcode decides which low bits count: under 31, 0x214 >> 1 is 266; under 30, 0x0c
  // >> 2 is 3.
  const Extended cases[] = {
      {0x7c000214, 266},  // add
      {0x7c000676, 413},  // sradi with the sh5 bit: 827 reads as 413
      {0x7c00001e, 15},  // isel
      {0x7c0002a6, 339},  // mfspr
      {0x10000046, 0x46},  // vcmpequb: (w & 0xF) == 6 takes ten bits
      {0x1000002e, 0x2e},  // vmaddfp: w & 0x20
      {0x10000400, 0x400},
      {0x78000010, 8},    // rldcl
      {0x7800000c, 3},    // rldimi
      {0xe8000003, 3},    // lmd
      {0xfc00002a, 21},   // fadd: A-form
      {0xfc000090, 72},   // fmr
      {0xf0000010, 2},    // primary 60
      {0x4c00012c, 150},  // isync
      {0x38000000, 0},
  };
  for (const Extended& c : cases) EXPECT_EQ(get_extended(c.word), c.ext) << std::hex << c.word;
}

TEST(Ihash, BucketsOneToFortyNine) {
  // The empty name gets 1, not 0, which keeps bucket 0 out of the range.
  EXPECT_EQ(ihash(""), 1);
  const char* names[] = {"ucode.lmw", "a", "STAGEN", "nop_ori", "lq_tag", "xvnmaddadp_000"};
  for (const char* n : names) {
    EXPECT_GE(ihash(n), 1);
    EXPECT_LE(ihash(n), 49);
  }
  EXPECT_EQ(ihash("a"), 97 % 50);
}

}  // namespace
