// Invariants of every vector, over many words near and far from real forms.
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include "tests/decode/usage/usage_fixture.hpp"

namespace usage_test {
namespace {

constexpr std::uint32_t kXer = 0x4, kFpscr = 0x10;
constexpr std::uint32_t kXerFields = 0x3ff, kStatusGroups = 0x3c00;
// Word 3 bits that no rule sets: 0, the named but unused dec, sdr0, sdr2,
// srr2 and srr3, and 22 up.
constexpr std::uint32_t kUnsetWord3 = 0x1 | 1u << 10 | 1u << 11 | 1u << 13 | 1u << 16 | 1u << 17 | 0xffc00000;
constexpr std::uint16_t kFirstVsxIndex = 1026;

void expect_invariants(std::uint32_t word, const V& v) {
  const std::uint16_t index = opc_decode_index(word);
  const std::string_view name = opc_name(0, index);
  // Built only for a failure message.
  const auto at = [&] {
    std::ostringstream text;
    text << name << std::hex << " word 0x" << word << ": ";
    PrintTo(v, &text);
    return text.str();
  };
  EXPECT_EQ(v.w2 & ~0xffu, 0u) << at();
  EXPECT_EQ(v.w3 & kUnsetWord3, 0u) << at();
  EXPECT_EQ(v.w4 & ~(kXerFields | kStatusGroups), 0u) << at();
  if (v.w4 & kXerFields) EXPECT_TRUE(v.w3 & kXer) << at();
  if (v.w4 & kStatusGroups) EXPECT_TRUE(v.w3 & kFpscr) << at();
  // Only a condition looked up with an XER bit number that names no field
  // reads xer without a field.
  if ((v.w3 & kXer) && !(v.w4 & kXerFields))
    EXPECT_TRUE(name.starts_with("sel") || name.starts_with("txer")) << at();
  // VSX registers 0-31 show in words 1 and 6 alike; no other form uses word 6.
  if (index >= kFirstVsxIndex)
    EXPECT_EQ(v.w1, v.w6) << at();
  else
    EXPECT_EQ(v.w6, 0u) << at();
  // Floating-point, decimal and VSX forms touch no XER field.
  const std::uint32_t primary = word >> 26;
  if (primary == 59 || primary == 60 || primary == 63) EXPECT_EQ(v.w4 & kXerFields, 0u) << at();
  if (index == 0) EXPECT_EQ(v, V{}) << at();
}

TEST_F(Usage, InvariantsHoldForManyWords) {
  std::mt19937 random(20261219);
  std::uniform_int_distribution<int> form(1, opc_tables::kIndexCount - 1);
  for (int i = 0; i < 400000 && !HasFailure(); ++i) {
    // Alternately a word of no particular form and a form's word with random
    // operand bits.
    const std::uint32_t noise = random();
    const std::uint32_t word = i % 2 ? noise : opc_tables::fixed_words[form(random)] ^ (noise & 0x03ffffff);
    const V read = read_of(word), written = written_of(word);
    expect_invariants(word, read);
    expect_invariants(word, written);

    // Old contents never matter and the two calls are independent.
    std::uint32_t vec[7];
    for (auto& w : vec) w = noise;
    opc_setvecs(word, vec);
    EXPECT_EQ((V{vec[0], vec[1], vec[2], vec[3], vec[4], vec[5], vec[6]}), written) << std::hex << word;
    opc_usevecs(word, vec);
    EXPECT_EQ((V{vec[0], vec[1], vec[2], vec[3], vec[4], vec[5], vec[6]}), read) << std::hex << word;
  }
}

}  // namespace
}  // namespace usage_test
