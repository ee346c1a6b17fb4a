// Special-register moves and the three run-time tables they and the select
// forms read.
#include "tests/decode/usage/usage_fixture.hpp"

namespace usage_test {
namespace {

constexpr std::uint32_t kTb = 1u << 19, kTbu = 1u << 20, kMsr = 1u << 18, kSegments = 1u << 21;

const Case kMoves[] = {
    {"mfspr", {.t = 3, .bits = spr_bits(1)}, {.w3 = 0x4, .w4 = 0x3ff}, {.w0 = 0x8}},
    {"mtspr", {.t = 3, .bits = spr_bits(1)}, {.w0 = 0x8}, {.w3 = 0x4, .w4 = 0x3ff}},
    {"mfspr", {.t = 3, .bits = spr_bits(8)}, {.w3 = 0x8}, {.w0 = 0x8}},
    {"mfspr", {.t = 3, .bits = spr_bits(9)}, {.w3 = 0x2}, {.w0 = 0x8}},
    {"mfspr", {.t = 3, .bits = spr_bits(0)}, {.w3 = 0x20}, {.w0 = 0x8}},
    {"mfspr", {.t = 3, .bits = spr_bits(22)}, {.w3 = 0x1000}, {.w0 = 0x8}},
    {"mfspr", {.t = 3, .bits = spr_bits(27)}, {.w3 = 0x8000}, {.w0 = 0x8}},
    {"mfspr", {.t = 3, .bits = spr_bits(268)}, {}, {.w0 = 0x8}},
    {"mfspr", {.t = 3, .bits = spr_bits(269)}, {}, {.w0 = 0x8}},
    {"mfspr", {.t = 3, .bits = spr_bits(287)}, {}, {.w0 = 0x8}},
    {"mtspr", {.t = 3, .bits = spr_bits(20)}, {.w0 = 0x8}, {.w3 = 0x100}},
    {"mtspr", {.t = 3, .bits = spr_bits(4)}, {.w0 = 0x8}, {.w3 = 0x100}},
    {"mtspr", {.t = 3, .bits = spr_bits(25)}, {.w0 = 0x8}, {}},
    {"mtspr", {.t = 0, .bits = spr_bits(1023)}, {.w0 = 0x1}, {}},
    {"mfdcr", {.t = 3, .bits = spr_bits(1)}, {.w3 = 0x4, .w4 = 0x3ff}, {.w0 = 0x8}},
    {"mfdcr", {.t = 3, .bits = spr_bits(9)}, {.w3 = 0x2}, {.w0 = 0x8}},
    {"mtdcr", {.t = 3, .bits = spr_bits(8)}, {.w0 = 0x8}, {.w3 = 0x8}},
    {"mftb", {.t = 3, .bits = spr_bits(268)}, {.w3 = kTb}, {.w0 = 0x8}},
    {"mftb", {.t = 3, .bits = spr_bits(269)}, {.w3 = kTbu}, {.w0 = 0x8}},
    {"mftb", {.t = 3, .bits = spr_bits(0)}, {.w3 = kTbu}, {.w0 = 0x8}},
    {"mtcrf", {.t = 2, .bits = 0x80 << 12}, {.w0 = 0x4}, {.w2 = 0x01}},
    {"mtcrf", {.t = 2, .bits = 0x01 << 12}, {.w0 = 0x4}, {.w2 = 0x80}},
    {"mtcrf", {.t = 2, .bits = 0x0f << 12}, {.w0 = 0x4}, {.w2 = 0xf0}},
    {"mtcrf", {.t = 2, .bits = 0xff << 12}, {.w0 = 0x4}, {.w2 = 0xff}},
    {"mtcrf", {.t = 2, .bits = 0}, {.w0 = 0x4}, {}},
    {"mfcr", {.t = 2}, {.w2 = 0xff}, {.w0 = 0x4}},
    {"mcrxr", {.t = 28}, {.w3 = 0x4, .w4 = 0xe}, {.w2 = 0x80, .w3 = 0x4, .w4 = 0xe}},
    {"mcrxrt", {.t = 0}, {.w3 = 0x4, .w4 = 0x80}, {.w2 = 0x1}},
    {"mfmsr", {.t = 2}, {.w3 = kMsr}, {.w0 = 0x4}},
    {"mtmsrd", {.t = 2}, {.w0 = 0x4}, {.w3 = kMsr}},
    {"wrteei", {.bits = 0x8000}, {}, {.w3 = kMsr}},
    {"wrtee", {.t = 2}, {.w0 = 0x4}, {.w3 = kMsr}},
    {"mfsr", {.t = 3, .a = 5}, {.w3 = kSegments}, {.w0 = 0x8}},
    {"mfsri", {.t = 3, .a = 0, .b = 5}, {.w0 = 0x21, .w3 = kSegments}, {.w0 = 0x8}},
    {"mfsrin", {.t = 3, .b = 0}, {.w0 = 0x1, .w3 = kSegments}, {.w0 = 0x8}},
    {"mtsrin", {.t = 3, .a = 0, .b = 5}, {.w0 = 0x28}, {.w3 = kSegments}},
    {"mtsrdin", {.t = 3, .a = 0, .b = 5}, {.w0 = 0x28}, {.w0 = 0x1, .w3 = kSegments}},
    {"mtsrdin.", {.t = 3, .a = 0, .b = 5}, {.w0 = 0x28, .w3 = 0x4, .w4 = 0x2}, {.w0 = 0x1, .w2 = 0x1, .w3 = kSegments}},
    {"mffgpr", {.t = 2, .b = 0}, {.w0 = 0x1}, {.w1 = 0x4}},
    {"mftgpr", {.t = 1, .b = 3}, {.w1 = 0x8}, {.w0 = 0x2}},
    // A hand-worked case for each rule the cases above leave out.
    {"mtsr", {.t = 3, .a = 4, .b = 5}, {.w0 = 0x8}, {.w3 = kSegments}},
};

TEST_F(Usage, SpecialRegisterMoves) { check(kMoves); }

TEST_F(Usage, MtsriWordsGetTheMtsrinRow) {
  EXPECT_EQ(opc_decode_index(opc_tables::fixed_words[opc_index_for_name("mtsri")]), opc_index_for_name("mtsrin"));
}

// The special-register table names twelve SPR numbers; every other number
// from 2 to 1023 names nothing.
TEST_F(Usage, SpecialRegisterTable) {
  const struct {
    std::uint32_t spr, bits;
  } rows[] = {{0, 0x20},   {4, 0x100},  {5, 0x200},   {8, 0x8},     {9, 0x2},     {18, 0x40},
              {19, 0x80},  {20, 0x100}, {21, 0x200},  {22, 0x1000}, {26, 0x4000}, {27, 0x8000}};
  std::uint32_t expected[1024] = {};
  for (const auto& row : rows) expected[row.spr] = row.bits;
  for (std::uint32_t n = 0; n < 1024; ++n) {
    if (n == 1) continue;
    EXPECT_EQ(opc_spr_resource_bits[n], expected[n]) << n;
  }
}

// The select-condition table: the word-4 bit of the XER field holding each XER
// bit, as the select forms and txer read it.
TEST_F(Usage, SelectConditionTable) {
  const std::uint32_t expected[32] = {0x2,   0x4,   0x8,   0x10,  0x20,  0x20,  0x20,  0x20,  0x40,  0x80,  0x80,
                                      0x80,  0,     0,     0,     0,     0,     0x200, 0x200, 0x200, 0x200, 0x200,
                                      0x200, 0x200, 0x200, 0x100, 0x100, 0x100, 0x100, 0x100, 0x100, 0x100};
  for (std::uint32_t b = 0; b < 16; ++b)
    EXPECT_EQ(read_of(word_of("txer", {.bits = b << 7})).w4, expected[b]) << b;
  for (std::uint32_t b = 0; b < 32; ++b) EXPECT_EQ(opc_xer_resource_bits[b] >> 22, expected[b]) << b;
}

TEST_F(Usage, BitReversalTable) {
  for (unsigned i = 0; i < 256; ++i)
    for (unsigned j = 0; j < 8; ++j) EXPECT_EQ((opc_crm_swap[i] >> (7 - j)) & 1u, (i >> j) & 1u) << i;
}

}  // namespace
}  // namespace usage_test
