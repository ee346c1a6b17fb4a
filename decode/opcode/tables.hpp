// Constant tables of the opcode library. Their contents are generated at build
// time from catalogue.txt, encoding.txt and resources.txt; this header is the
// one declaration of their layout, which the generated source includes.
#pragma once

#include <cstdint>

namespace opc_tables {

inline constexpr int kIndexCount = 1890;  // instruction indices 0 to 1889
inline constexpr int kIsaTypes = 9;
inline constexpr int kPrimaryOpcodes = 64;
inline constexpr int kMaxOperands = 5;

// Nine mnemonics and memberships per index, one per ISA type; a last all-null
// (all-zero) row follows, so index 1890 reads as no form.
extern const char* const mnemonics[kIndexCount + 1][kIsaTypes];
extern const std::int8_t membership[kIndexCount + 1][kIsaTypes];

extern const std::uint32_t fixed_words[kIndexCount];
extern const std::int8_t data_lengths[kIndexCount];
extern const std::int16_t extended_ops[kIndexCount];
extern const std::uint8_t memop_kinds[kIndexCount];
extern const std::uint16_t type_classes[kIndexCount];
extern const std::uint8_t formats[kIndexCount];
extern const std::uint8_t operand_formats[kIndexCount];
extern const std::uint8_t float_flags[kIndexCount];
extern const std::uint8_t update_flags[kIndexCount];
extern const std::uint8_t record_flags[kIndexCount];
extern const std::uint8_t categories[kIndexCount];
extern const std::uint8_t multiply_flags[kIndexCount];
extern const std::uint8_t divide_flags[kIndexCount];

// Low-order word bits that take part in decoding, by primary opcode.
extern const std::int8_t field_widths[kPrimaryOpcodes];

// (primary opcode, step exponent, first value, instruction index); ended by a
// row whose primary opcode is -1.
struct DecodeRow {
  std::int16_t primary, step, first, index;
};
extern const DecodeRow decode_rows[];

// A word is legal when its `zero_bits` are 0 and its `checks` hold.
enum LegalCheck : std::uint8_t { kRaNonZero = 1, kRaNotRt = 2 };
struct LegalRule {
  std::uint32_t zero_bits;
  std::uint8_t checks;
};
extern const LegalRule legal_rules[kIndexCount];

// Operand k of the encoder: each piece takes `width` bits of the value from
// `value_bit` up and places them at `word_bit` up; no pieces: ignored.
struct OperandPiece {
  std::uint8_t value_bit, width, word_bit;
};
struct OperandField {
  std::uint8_t piece_count;
  OperandPiece pieces[2];
};
struct OperandLayout {
  std::uint8_t field_count;
  OperandField fields[kMaxOperands];
};
extern const OperandLayout operand_layouts[];       // layout 0 takes no operands
extern const std::uint8_t layout_of[kIndexCount];

// Indices whose encoding starts from another word than the fixed word.
struct StartWord {
  std::uint16_t index;
  std::uint32_t word;
};
extern const StartWord encode_starts[];
extern const int encode_start_count;

// (key, resource code) rows of the SPR and XER-bit lists, ended by key -1.
struct CodeRow {
  std::int32_t key, code;
};
extern const CodeRow spr_codes[];
extern const CodeRow xer_codes[];

// Resource names: constant names by code, and ranges named by a pattern
// numbered from 0.
struct ResourceName {
  std::uint8_t code;
  const char* name;
};
struct ResourceRange {
  std::uint8_t first, last;
  const char* pattern;
};
extern const ResourceName resource_names[];
extern const int resource_name_count;
extern const ResourceRange resource_ranges[];
extern const int resource_range_count;

}  // namespace opc_tables
