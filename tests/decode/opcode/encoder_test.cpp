// Encoding of words from an index and operand values.
#include <string>

#include "decode/opcode/tables.hpp"
#include "tests/decode/opcode/opcode_fixture.hpp"

namespace {

struct Encoding {
  const char* name;
  std::int32_t operands[5];
  std::uint32_t word;
};

TEST_F(Opcode, EncodesOperandsIntoTheirFields) {
  const Encoding cases[] = {
      {"add", {3, 4, 5}, 0x7c000214 | 3u << 21 | 4u << 16 | 5u << 11},
      {"add", {35, 36, 37}, 0x7c000214 | 3u << 21 | 4u << 16 | 5u << 11},  // upper bits lost
      {"lwz", {3, 8, 1}, 0x80610008},
      {"stwu", {1, -32, 1}, 0x9421ffe0},
      {"ld", {0, 4, 1}, 0xe8010010},          // DS in words
      {"b", {3, 0, 0}, 0x4800000c},           // LI in words
      {"bl", {-1, 0, 0}, 0x4bfffffd},
      {"bc", {12, 30, 2}, 0x419e0008},
      {"cmpi", {7, 0, 9, 0}, 0x2f890000},
      {"mfspr", {0, 8}, 0x7c0802a6},          // mflr r0
      {"mtspr", {9, 9}, 0x7d2903a6},          // mtctr r9
      {"mtcrf", {0xff, 12}, 0x7d8ff120},
      {"or", {31, 1, 1}, 0x7c3f0b78},         // mr r31,r1
      {"rlwinm", {9, 9, 2, 0, 29}, 0x5529103a},
      {"rldicr", {9, 9, 3, 7}, 0x792918e4},   // sldi r9,r9,3: ME given as its field value
      {"rldicl", {3, 3, 0, 1}, 0x78630020},   // clrldi r3,r3,32: MB given as its field value
      {"sradi0", {9, 9, 35}, 0x7d291e76},
      {"fmadd", {1, 2, 3, 4}, 0xfc2220fa},
      {"fmul", {1, 1, 2}, 0xfc2100b2},
      {"dcbfl_11111", {99, 0, 3}, 0x7c0018ac},  // first operand ignored
      {"lq", {4, 1, 2, 0}, 0xe0810020},
      {"xsadddp_000", {1, 2, 3}, 0xf0000100},   // VSX: the fixed word alone
      {"settag", {1, 2, 3}, 0x7c0103e6},
      {"sync", {1, 2, 3}, 0x7c0004ac},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(opc_form_iword_from_index_and_operands(index_of(c.name), c.operands), c.word);
  }
}

TEST_F(Opcode, EncodedWordsDecodeToTheirForm) {
  // Operands that leave every decoded bit alone; a form may only give way to a
  // later one that shares its decode slot.
  const std::int32_t operands[5] = {3, 4, 0, 0, 0};
  for (std::uint16_t index = 1; index <= 1889; ++index) {
    if (opc_tables::layout_of[index] == 0) continue;
    const std::uint32_t word = opc_form_iword_from_index_and_operands(index, operands);
    const std::uint16_t decoded = opc_index(word);
    EXPECT_GE(decoded, index) << opc_name(0, index);
  }
}

TEST_F(Opcode, InvalidIndexWritesTheErrorAndGivesZero) {
  for (std::uint16_t index : {0, 1890}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(opc_form_iword_from_index_and_operands(index, nullptr), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR in opc_form_iword_from_index_and_operands...\n  Illegal index " + std::to_string(index) + " \n");
  }
}

}  // namespace
