// The frame shared by every rule: decode, clear, rule, store; and the map of
// every instruction index to its rule.
#include <map>
#include <string>

#include "decode/usage/rule_tables.hpp"
#include "tests/decode/usage/usage_fixture.hpp"

namespace usage_test {
namespace {

TEST_F(Usage, WordsOfNoFormGiveZeroVectorsOverAnyOldContents) {
  for (const std::uint32_t primary : {0u, 1u, 5u, 6u})
    for (const std::uint32_t low : {0u, 1u, 0x3ffffffu, 0x1234567u}) {
      const std::uint32_t word = primary << 26 | low;
      ASSERT_EQ(opc_decode_index(word), 0);
      std::uint32_t read[7], written[7];
      for (int w = 0; w < 7; ++w) read[w] = written[w] = 0xdeadbeef;
      opc_usevecs(word, read);
      opc_setvecs(word, written);
      for (int w = 0; w < 7; ++w) {
        EXPECT_EQ(read[w], 0u) << std::hex << word << " word " << w;
        EXPECT_EQ(written[w], 0u) << std::hex << word << " word " << w;
      }
    }
}

TEST_F(Usage, FormsWithEmptyRulesGiveZeroVectors) {
  for (const char* form : {"b", "ba", "eieio", "hrfid_00000", "isync", "slbia", "sync", "tlbia", "tlbsync", "vsync"}) {
    const std::uint32_t word = word_of(form, {.t = 31, .a = 31, .b = 31});
    EXPECT_EQ(read_of(word), V{}) << form;
    EXPECT_EQ(written_of(word), V{}) << form;
  }
}

TEST_F(Usage, OldContentsOfTheCallersWordsNeverSurvive) {
  const std::uint32_t word = word_of("add", {.t = 3, .a = 4, .b = 5});
  std::uint32_t vec[7];
  for (int w = 0; w < 7; ++w) vec[w] = ~0u;
  opc_usevecs(word, vec);
  EXPECT_EQ(vec[0], 0x30u);
  for (int w = 1; w < 7; ++w) EXPECT_EQ(vec[w], 0u) << w;
}

// Every form has a rule of its own family, and the families hold the numbers
// of forms that each family of rules covers.
TEST_F(Usage, EveryIndexHasARuleAndEveryFamilyItsForms) {
  using namespace usage_tables;
  EXPECT_EQ(rule_of[0], 0);
  std::map<std::string, int> forms;
  for (int index = 1; index < kIndexCount; ++index) {
    ASSERT_GT(rule_of[index], 0) << opc_name(0, static_cast<std::uint16_t>(index));
    ASSERT_LT(rule_of[index], rule_count);
    ++forms[family_names[rules[rule_of[index]].family]];
  }
  const std::map<std::string, int> expected = {
      {"fixed-point-arithmetic", 191}, {"fixed-point-logical", 133}, {"branch-system", 202},
      {"special-register-moves", 25},  {"load-store", 102},          {"floating-point", 192},
      {"vector", 180},                 {"vsx", 864}};
  EXPECT_EQ(forms, expected);
}

TEST_F(Usage, TheCurrentIsaColumnChangesNothing) {
  const std::uint32_t words[] = {word_of("addeo.", {.t = 1, .a = 2, .b = 3}),
                                 word_of("mtspr", {.t = 3, .bits = spr_bits(1)}),
                                 word_of("xsadddp_111", {.t = 1, .a = 2, .b = 3}),
                                 word_of("lswi", {.t = 30, .b = 12})};
  for (const std::uint32_t word : words) {
    const V read = read_of(word), written = written_of(word);
    for (const std::int32_t isa : {7, 3, 0}) {
      opc_ISA_init(isa);
      EXPECT_EQ(read_of(word), read) << isa;
      EXPECT_EQ(written_of(word), written) << isa;
    }
  }
}

}  // namespace
}  // namespace usage_test
