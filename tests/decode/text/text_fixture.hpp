// Shared set-up of the disassembler tests: texts read from a buffer that shows
// what was written, and tables of expected texts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "decode/opcode/opcode.hpp"
#include "decode/opcode/tables.hpp"
#include "decode/text/disassemble.hpp"
#include "tests/decode/opcode/form_word.hpp"

namespace text_test {

using Disassembler = void (*)(std::int32_t, std::uint32_t, char*);

inline const std::vector<int> kAllColumns = {0, 1, 2, 3, 4, 5, 6, 7};

// A buffer filled with '#' before the call: the text, and the check that
// nothing beyond its zero byte nor beyond OPC_TEXT_BYTES was written.
inline std::string text_of(Disassembler disassemble, std::int32_t isa, std::uint32_t word) {
  char buffer[2 * OPC_TEXT_BYTES];
  std::memset(buffer, '#', sizeof buffer);
  disassemble(isa, word, buffer);
  const void* end = std::memchr(buffer, '\0', OPC_TEXT_BYTES);
  if (end == nullptr) {
    ADD_FAILURE() << std::hex << "no zero byte in the first " << std::dec << OPC_TEXT_BYTES << " bytes for 0x" << word;
    return {};
  }
  const std::size_t length = static_cast<const char*>(end) - buffer;
  for (std::size_t i = length + 1; i < sizeof buffer; ++i)
    if (buffer[i] != '#') ADD_FAILURE() << "byte " << i << " written after the text " << buffer;
  return std::string(buffer, length);
}

using opcode_test::F;

// Bit n in the numbering where bit 0 is the most significant.
constexpr std::uint32_t bit(int n) { return 0x80000000u >> n; }

// A form, its fields, the ISA types and the text they all give.
struct Row {
  const char* form;
  F fields;
  std::vector<int> columns;
  const char* text;
};

// An instruction word, the ISA types and the text they all give.
struct WordRow {
  std::uint32_t word;
  std::vector<int> columns;
  const char* text;
};

class Text : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { opc_init(); }

  static std::uint32_t word_of(const char* form, const F& f = {}) { return opcode_test::form_word(form, f); }

  static void check(Disassembler disassemble, std::span<const Row> rows) {
    for (const Row& row : rows) {
      const std::uint32_t word = word_of(row.form, row.fields);
      for (int isa : row.columns)
        EXPECT_EQ(text_of(disassemble, isa, word), row.text) << row.form << std::hex << " 0x" << word << " isa " << isa;
    }
  }

  static void check(Disassembler disassemble, std::span<const WordRow> rows) {
    for (const WordRow& row : rows)
      for (int isa : row.columns)
        EXPECT_EQ(text_of(disassemble, isa, row.word), row.text) << std::hex << "0x" << row.word << " isa " << std::dec
                                                                 << isa;
  }
};

}  // namespace text_test
