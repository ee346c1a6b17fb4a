// Shared set-up of the register-usage tests: instruction words built from a
// form's fixed word and its fields, and the two vectors as named words.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <span>

#include "decode/opcode/opcode.hpp"
#include "decode/usage/usage.hpp"
#include "tests/decode/opcode/form_word.hpp"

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

using opcode_test::F;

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

  static std::uint32_t word_of(const char* form, const F& f = {}) { return opcode_test::form_word(form, f); }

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
