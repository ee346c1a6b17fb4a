// The frame shared by both functions: words of no form, the order of stores,
// and the bits that no rule sets.
#include <random>

#include "tests/decode/usedef/usedef_fixture.hpp"

namespace usedef_test {
namespace {

TEST_F(UseDef, WordsOfNoFormGiveZerosOverAnyOldContents) {
  const std::uint32_t unreached = word_of("xvtdivdp_000") | 1;  // TX set: no form
  const std::uint32_t plain_compare = 0xf0000318;               // xvcmpeqdp, AX = BX = TX = 0
  for (const std::uint32_t word : {0u, 0x04000000u, 0x17ffffffu, 0x1b234567u, unreached, plain_compare}) {
    ASSERT_EQ(opc_decode_index(word), 0) << std::hex << word;
    std::uint32_t use[7], def[7], full[7];
    for (int w = 0; w < 7; ++w) use[w] = def[w] = full[w] = 0xdeadbeef;
    opc_use_def_vecs(word, use, def);
    EXPECT_EQ(as_v(use), V{}) << std::hex << word;
    EXPECT_EQ(as_v(def), V{}) << std::hex << word;
    for (int w = 0; w < 7; ++w) use[w] = def[w] = 0xdeadbeef;
    opc_full_use_def_vecs(word, use, def, full);
    EXPECT_EQ(as_v(use), V{}) << std::hex << word;
    EXPECT_EQ(as_v(def), V{}) << std::hex << word;
    EXPECT_EQ(as_v(full), V{}) << std::hex << word;
  }
}

TEST_F(UseDef, OneArrayForEveryVectorEndsWithTheLastStored) {
  for (const char* form : {"add", "stw", "mtspr"}) {
    const std::uint32_t word = word_of(form, {.t = 3, .a = 4, .b = 5});
    const Vectors single = use_def_of(word);
    std::uint32_t vec[7];
    opc_use_def_vecs(word, vec, vec);
    EXPECT_EQ(as_v(vec), single.def) << form;
    opc_full_use_def_vecs(word, vec, vec, vec);
    EXPECT_EQ(as_v(vec), full_of(word).full) << form;
  }
}

// Forms of single columns (abs of 4-6, macchw. of 3, selii of 7) keep their
// rules whatever column is current.
TEST_F(UseDef, TheCurrentIsaColumnChangesNothing) {
  const std::uint32_t words[] = {word_of("abso.", {.t = 1, .a = 2}), word_of("macchw.", {.t = 1, .a = 2, .b = 3}),
                                 word_of("selii", {.t = 1, .a = 2, .bits = 2u << 7})};
  for (const std::uint32_t word : words) {
    const Vectors use_def = use_def_of(word), full = full_of(word);
    for (const std::int32_t isa : {7, 3, 0}) {
      opc_ISA_init(isa);
      EXPECT_EQ(use_def_of(word).use, use_def.use) << isa;
      EXPECT_EQ(use_def_of(word).def, use_def.def) << isa;
      EXPECT_EQ(full_of(word).full, full.full) << isa;
    }
  }
}

// Word 2 bits 8 up; word 3 bits 0, 10 (dec: no SPR number has it), 11, 13,
// 16, 17 and 22 up; word 4 bits 0, 4-6 and 14-21.
constexpr std::uint32_t kNeverSet[7] = {
    0, 0, ~0xffu, 0x1 | 1u << 10 | 1u << 11 | 1u << 13 | 1u << 16 | 1u << 17 | 0xffc00000,
    0x1 | 0x70 | 0x3fc000, 0, 0};

void expect_never_set(const char* what, std::uint32_t word, const V& v) {
  const std::uint32_t words[7] = {v.w0, v.w1, v.w2, v.w3, v.w4, v.w5, v.w6};
  for (int w = 0; w < 7; ++w)
    EXPECT_EQ(words[w] & kNeverSet[w], 0u)
        << what << " " << opc_name(0, opc_decode_index(word)) << std::hex << " word 0x" << word << " w" << w;
}

TEST_F(UseDef, NoRuleSetsTheBitsThatNoResourceHas) {
  std::mt19937 random(20261230);
  for (int i = 0; i < 200000 && !HasFailure(); ++i) {
    const auto index = static_cast<std::uint16_t>(1 + i % (opc_tables::kIndexCount - 1));
    const std::uint32_t word = opc_tables::fixed_words[index] ^ (random() & operand_bits(index));
    const Vectors use_def = use_def_of(word), full = full_of(word);
    expect_never_set("use", word, use_def.use);
    expect_never_set("def", word, use_def.def);
    expect_never_set("full", word, full.full);
  }
}

}  // namespace
}  // namespace usedef_test
