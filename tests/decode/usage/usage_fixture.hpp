// Shared set-up of the register-usage tests: instruction words built from a
// form's fixed word and its fields, and the two vectors as named words.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <span>

#include "decode/opcode/opcode.hpp"
#include "decode/opcode/tables.hpp"
#include "decode/usage/usage.hpp"

namespace usage_test {

// A usage vector, word by word.
struct V {
  std::uint32_t w0 = 0, w1 = 0, w2 = 0, w3 = 0, w4 = 0, w5 = 0, w6 = 0;
  bool operator==(const V&) const = default;
};

inline void PrintTo(const V& v, std::ostream* os) {
  const std::uint32_t words[] = {v.w0, v.w1, v.w2, v.w3, v.w4, v.w5, v.w6};
  *os << std::hex << "{";
  for (int w = 0; w < 7; ++w) *os << (w ? " " : "") << "w" << w << "=0x" << words[w];
  *os << "}" << std::dec;
}

inline V read_of(std::uint32_t word) {
  std::uint32_t vec[7];
  opc_usevecs(word, vec);
  return {vec[0], vec[1], vec[2], vec[3], vec[4], vec[5], vec[6]};
}

inline V written_of(std::uint32_t word) {
  std::uint32_t vec[7];
  opc_setvecs(word, vec);
  return {vec[0], vec[1], vec[2], vec[3], vec[4], vec[5], vec[6]};
}

// Field values placed at bits 6-10 (t), 11-15 (a), 16-20 (b) and 21-25 (c);
// `bits` is ORed in as it stands.
struct F {
  std::uint32_t t = 0, a = 0, b = 0, c = 0, bits = 0;
};

// The SPR, TBR or DCR number n in bits 11-20, its two halves swapped.
constexpr std::uint32_t spr_bits(std::uint32_t n) { return ((n & 0x1f) << 16) | ((n >> 5) << 11); }

// One form, its fields and the two vectors it must give.
struct Case {
  const char* form;
  F fields;
  V read;
  V written;
};

class Usage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { opc_init(); }

  // The word of the form with the fields; fails the test unless the word
  // decodes to that form.
  static std::uint32_t word_of(const char* form, const F& f = {}) {
    const std::uint16_t index = opc_index_for_name(form);
    EXPECT_NE(index, 0) << form;
    const std::uint32_t word =
        opc_tables::fixed_words[index] | f.t << 21 | f.a << 16 | f.b << 11 | f.c << 6 | f.bits;
    EXPECT_EQ(opc_decode_index(word), index) << form << std::hex << " 0x" << word;
    return word;
  }

  static void check(std::span<const Case> cases) {
    for (const auto& c : cases) {
      const std::uint32_t word = word_of(c.form, c.fields);
      SCOPED_TRACE(testing::Message() << c.form << std::hex << " word 0x" << word);
      EXPECT_EQ(read_of(word), c.read);
      EXPECT_EQ(written_of(word), c.written);
    }
  }
};

}  // namespace usage_test
