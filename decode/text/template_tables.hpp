// Constant tables of the disassemblers. Their contents are generated at build
// time from templates.txt; this header is the one declaration of their layout,
// which the generated source includes.
#pragma once

#include <cstdint>

namespace opc_text_tables {

inline constexpr int kIndexCount = 1890;  // instruction indices 0 to 1889
// What the formatter prints: up to five fields of up to two pieces each, a
// text field only as the first or second.
inline constexpr int kMaxFields = 5;
inline constexpr int kMaxPieces = 2;
inline constexpr int kLastTextField = 1;

// Word bits `shift` up (bit 0 the least significant) give `width` value bits
// from `value_bit` up.
struct FieldPiece {
  std::uint8_t shift, width, value_bit;
};

// A field's value: its pieces joined, sign-extended from `sign_bits` bits
// when that is not 0, then multiplied by `scale`.
struct Field {
  std::uint8_t piece_count;
  FieldPiece pieces[kMaxPieces];
  std::uint8_t sign_bits;
  std::uint8_t scale;
};

// `format` prints the mnemonic ("%s"), the blanks after it ("%*s") and the
// operands; the field `text_field` (-1 for none) prints the SPR number text
// of its value.
struct Template {
  const char* format;
  std::int8_t text_field;
  std::uint8_t field_count;
  Field fields[kMaxFields];
};

extern const Template templates[];

// Writes the text of `t` for the word after `mnemonic` and its blanks into a
// buffer of OPC_TEXT_BYTES.
void format_text(const Template& t, const char* mnemonic, std::uint32_t word, char* text);
// The template of each index in opc_dis_isa and in opc_disas_isa.
extern const std::uint8_t dis_templates[kIndexCount];
extern const std::uint8_t disas_templates[kIndexCount];

}  // namespace opc_text_tables
