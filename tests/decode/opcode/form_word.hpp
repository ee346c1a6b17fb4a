// Instruction words built from a form's fixed word and its fields, for the
// tests of the libraries over the opcode library.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "decode/opcode/opcode.hpp"
#include "decode/opcode/tables.hpp"

namespace opcode_test {

// Field values placed at bits 6-10 (t), 11-15 (a), 16-20 (b) and 21-25 (c);
// `bits` is ORed in as it stands.
struct F {
  std::uint32_t t = 0, a = 0, b = 0, c = 0, bits = 0;
};

// The fixed word of the index with the fields.
inline std::uint32_t with_fields(std::uint16_t index, const F& f) {
  return opc_tables::fixed_words[index] | f.t << 21 | f.a << 16 | f.b << 11 | f.c << 6 | f.bits;
}

// The word of the ISA type 0 form with the fields; fails the test unless the
// word decodes to that form. Needs opc_init.
inline std::uint32_t form_word(const char* form, const F& f = {}) {
  const std::uint16_t index = opc_index_for_name(form);
  EXPECT_NE(index, 0) << form;
  const std::uint32_t word = with_fields(index, f);
  EXPECT_EQ(opc_decode_index(word), index) << form << std::hex << " 0x" << word;
  return word;
}

}  // namespace opcode_test
