// Resource codes, resource bits, SPR strings, CRM swap table and resource names.
#include <string>

#include "tests/decode/opcode/opcode_fixture.hpp"

namespace {

TEST_F(Opcode, SprAndXerResourceTables) {
  const std::pair<int, int> sprs[] = {{0, 5}, {1, -1}, {4, 8}, {5, 9}, {8, 3}, {9, 1}, {18, 6},
                                      {19, 7}, {20, 8}, {21, 9}, {22, 12}, {26, 14}, {27, 15}, {25, 0}, {268, 0}};
  for (const auto& [spr, code] : sprs) {
    EXPECT_EQ(opc_spr_resource_codes[spr], code) << spr;
    // Code 0 means no resource and so has no bit. The mask is needed for code -1, because a shift
    // by a negative count is undefined; -1 & 31 is 31, which gives the 0x80000000 checked below
    // for SPR 1.
    EXPECT_EQ(opc_spr_resource_bits[spr], code == 0 ? 0u : 1u << (code & 31)) << spr;
  }
  EXPECT_EQ(opc_spr_resource_bits[1], 0x80000000u);
  EXPECT_EQ(opc_spr_resource_bits[22], 0x1000u);  // sdr1

  // Entries 12 to 16 name no resource, and entries 25 to 31, the string byte count, share code 30.
  // The codes stay within 0 to 31, so the shift below needs no mask.
  const int xer_codes[32] = {23, 24, 25, 26, 27, 27, 27, 27, 28, 29, 29, 29, 0,  0,  0,  0,
                             0,  31, 31, 31, 31, 31, 31, 31, 31, 30, 30, 30, 30, 30, 30, 30};
  for (int bit = 0; bit < 32; ++bit) {
    EXPECT_EQ(opc_xer_resource_codes[bit], xer_codes[bit]) << bit;
    EXPECT_EQ(opc_xer_resource_bits[bit], xer_codes[bit] == 0 ? 0u : 1u << xer_codes[bit]) << bit;
  }
}

TEST_F(Opcode, CrmSwapAndSprStrings) {
  // The table reverses the eight bits of the mask: 6 is 00000110 and becomes 01100000, which is
  // 96.
  const std::pair<int, int> swaps[] = {{0, 0}, {1, 128}, {6, 96}, {0x80, 0x01}, {0x0f, 0xf0}, {0xff, 0xff}};
  for (const auto& [in, out] : swaps) EXPECT_EQ(opc_crm_swap[in], out) << in;
  EXPECT_STREQ(opc_spr_strings[0], "0");
  EXPECT_STREQ(opc_spr_strings[268], "268");
  EXPECT_STREQ(opc_spr_strings[1023], "1023");
}

TEST_F(Opcode, ResourceNames) {
  // The cases sit at the ends of the ranges: crb0 is code 40, so crb31 is 40 + 31 = 71 and r0
  // follows at 72.
  const std::pair<int, const char*> names[] = {
      {0, "?0"},      {1, "ctr"},     {10, "dec"},   {12, "sdr1"},   {21, "SR0_15"}, {31, "bcmp"},
      {32, "cr0"},    {39, "cr7"},    {40, "crb0"},  {71, "crb31"},  {72, "r0"},     {103, "r31"},
      {104, "sr0"},   {119, "sr15"},  {120, "fp0"},  {151, "fp31"},  {152, "v0"},    {183, "v31"},
      {184, "vsr0"},  {247, "vsr63"}, {248, "enr"},  {251, "fpexcpt"}, {252, "?252"}, {255, "?255"}};
  for (const auto& [code, name] : names) EXPECT_STREQ(opc_resource_names[code], name) << code;
}

}  // namespace
