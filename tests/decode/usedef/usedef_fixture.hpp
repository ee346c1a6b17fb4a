// Shared set-up of the combined use/def tests: the words of a form with its
// fields (from the register-usage tests), and the vectors of both functions.
#pragma once

#include <span>

#include "decode/opcode/tables.hpp"
#include "decode/usedef/usedef.hpp"
#include "tests/decode/usage/usage_fixture.hpp"

namespace usedef_test {

using usage_test::F;
using usage_test::spr_bits;
using usage_test::V;

inline V as_v(const std::uint32_t* w) { return {w[0], w[1], w[2], w[3], w[4], w[5], w[6]}; }

struct Vectors {
  V use, def, full;
};

inline Vectors use_def_of(std::uint32_t word) {
  std::uint32_t use[7], def[7];
  opc_use_def_vecs(word, use, def);
  return {as_v(use), as_v(def), {}};
}

inline Vectors full_of(std::uint32_t word) {
  std::uint32_t use[7], def[7], full[7];
  opc_full_use_def_vecs(word, use, def, full);
  return {as_v(use), as_v(def), as_v(full)};
}

inline V either(const V& a, const V& b) {
  return {a.w0 | b.w0, a.w1 | b.w1, a.w2 | b.w2, a.w3 | b.w3, a.w4 | b.w4, a.w5 | b.w5, a.w6 | b.w6};
}

// The operand bits of a form: those whose flip alone keeps the decode of its
// fixed word.
inline std::uint32_t operand_bits(std::uint16_t index) {
  const std::uint32_t fixed = opc_tables::fixed_words[index];
  std::uint32_t free = 0;
  for (int bit = 0; bit < 26; ++bit)
    if (opc_decode_index(fixed ^ 1u << bit) == index) free |= 1u << bit;
  return free;
}

// One form, its fields and the use and def vectors it must give.
struct Case {
  const char* form;
  F fields;
  V use;
  V def;
};

class UseDef : public usage_test::Usage {
 protected:
  // Checks the cases with `of` (use_def_of or full_of); the full vector of
  // full_of must be the union.
  static void check(std::span<const Case> cases, Vectors (*of)(std::uint32_t)) {
    for (const auto& c : cases) {
      const std::uint32_t word = word_of(c.form, c.fields);
      SCOPED_TRACE(testing::Message() << c.form << std::hex << " word 0x" << word);
      const Vectors got = of(word);
      EXPECT_EQ(got.use, c.use);
      EXPECT_EQ(got.def, c.def);
      if (of == full_of) EXPECT_EQ(got.full, either(c.use, c.def));
    }
  }
};

}  // namespace usedef_test
