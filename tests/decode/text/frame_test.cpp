// The frame both disassemblers share: words of no form, ISA types outside 0 to
// 7, forms outside the ISA type, the mnemonic field, and the state before
// opc_init.
#include <climits>

#include "tests/decode/text/text_fixture.hpp"

namespace text_test {
namespace {

struct Named {
  const char* name;
  Disassembler disassemble;
};
const Named kDisassemblers[] = {{"opc_dis_isa", opc_dis_isa}, {"opc_disas_isa", opc_disas_isa}};

constexpr std::uint32_t kAdd = 0x7c632214;  // add r3,r3,r4

TEST_F(Text, WordOfNoFormIsUnknownWhateverTheIsaType) {
  // The zero word, a compare with bit 31 set, a select slot of no form.
  for (const auto& [name, disassemble] : kDisassemblers)
    for (std::uint32_t word : {0x00000000u, 0x7c00003fu, 0xfc000041u})
      for (int isa : {0, 3, 7, 8, 9, -1, INT_MIN}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(text_of(disassemble, isa, word), "???") << name << " isa " << isa;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
      }
}

TEST_F(Text, IsaTypeOutsideTheColumnsWritesTheMessageAndLeavesTheBuffer) {
  for (const auto& [name, disassemble] : kDisassemblers)
    for (int isa : {8, -1, 1000, INT_MIN}) {
      char buffer[OPC_TEXT_BYTES] = "earlier text";
      testing::internal::CaptureStderr();
      disassemble(isa, kAdd, buffer);
      EXPECT_EQ(testing::internal::GetCapturedStderr(),
                "ERROR: Illegal (unrecognized) ISA type... " + std::to_string(isa))
          << name;
      EXPECT_STREQ(buffer, "earlier text") << name;
      for (std::size_t i = sizeof "earlier text"; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '\0') << name;
    }
}

TEST_F(Text, FormOutsideTheIsaTypeIsIllegal) {
  const std::uint32_t eieio = word_of("eieio"), mfmsr = word_of("mfmsr", {.t = 9});
  for (const auto& [name, disassemble] : kDisassemblers) {
    EXPECT_EQ(text_of(disassemble, 5, eieio), "??? ILLEGAL") << name;
    EXPECT_EQ(text_of(disassemble, 3, eieio), "eieio     ") << name;
    // Membership 2 (a supervisor form) prints like 1.
    ASSERT_EQ(opc_is_in_ISA_typed(1, opc_index_for_name("mfmsr")), 2);
    EXPECT_EQ(text_of(disassemble, 1, mfmsr), "mfmsr     r9") << name;
    EXPECT_EQ(text_of(disassemble, 3, mfmsr), "mfmsr     r9") << name;
  }
}

TEST_F(Text, MnemonicFillsTenCharactersWithAtLeastTwoBlanks) {
  const WordRow rows[] = {
      {word_of("tw", {.t = 31, .a = 1, .b = 2}), {0}, "tw        0x1f,r1,r2"},
      {word_of("sync"), {0}, "sync      "},
      {word_of("vcmpequb", {.t = 1, .a = 2, .b = 3}), {0}, "vcmpequb  v1,v2,v3"},
      {word_of("vcmpequb.", {.t = 1, .a = 2, .b = 3}), {0}, "vcmpequb.  v1,v2,v3"},
      {word_of("xxspltw_11", {.t = 1, .b = 2}), {0}, "xxspltw_11  vsr33,0,vsr34"},
      {word_of("xvcmpeqdp._111", {.t = 31, .a = 31, .b = 31}), {0}, "xvcmpeqdp._111  vsr63,vsr63,vsr63"},
  };
  check(opc_dis_isa, rows);
  check(opc_disas_isa, rows);
}

// A process of its own: opc_init has not run there.
TEST(TextBeforeInit, EveryWordIsUnknown) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        for (const auto& [name, disassemble] : kDisassemblers)
          for (std::uint32_t word : {kAdd, 0x7c0006acu, 0xf3fff83fu, 0x00000000u})
            for (int isa : {0, 5, 8})
              if (text_of(disassemble, isa, word) != "???") std::exit(1);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace text_test
