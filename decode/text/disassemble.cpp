// The frame both disassemblers share and the one formatter of their templates.
#include "decode/text/disassemble.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "decode/opcode/opcode.hpp"
#include "decode/text/template_tables.hpp"

namespace {

using opc_text_tables::Field;
using opc_text_tables::Template;

constexpr std::uint32_t kLastColumn = 7;
constexpr int kMnemonicField = 10;
constexpr int kMinBlanks = 2;

std::int32_t field_value(const Field& f, std::uint32_t word) {
  std::uint32_t value = 0;
  for (int p = 0; p < f.piece_count; ++p) {
    const auto& piece = f.pieces[p];
    value |= ((word >> piece.shift) & ((1u << piece.width) - 1)) << piece.value_bit;
  }
  if (f.sign_bits != 0) {
    const std::uint32_t sign = 1u << (f.sign_bits - 1);
    value = (value ^ sign) - sign;
  }
  return static_cast<std::int32_t>(value * f.scale);
}

}  // namespace

namespace opc_text_tables {

void format_text(const Template& t, const char* mnemonic, std::uint32_t word, char* text) {
  std::int32_t v[kMaxFields] = {};
  for (int k = 0; k < t.field_count; ++k) v[k] = field_value(t.fields[k], word);
  const int blanks = std::max(kMinBlanks, kMnemonicField - static_cast<int>(std::strlen(mnemonic)));
  switch (t.text_field) {
    case 0:
      std::snprintf(text, OPC_TEXT_BYTES, t.format, mnemonic, blanks, "", opc_spr_strings[v[0]], v[1]);
      break;
    case 1:
      std::snprintf(text, OPC_TEXT_BYTES, t.format, mnemonic, blanks, "", v[0], opc_spr_strings[v[1]]);
      break;
    default:
      std::snprintf(text, OPC_TEXT_BYTES, t.format, mnemonic, blanks, "", v[0], v[1], v[2], v[3], v[4]);
  }
}

}  // namespace opc_text_tables

namespace {

// `name_column` is the ISA type whose mnemonic is printed.
void disassemble(const std::uint8_t* templates_of, std::int32_t isa, std::int32_t name_column, std::uint32_t word,
                 char* text) {
  const std::uint16_t index = opc_decode_index(word);
  if (index == 0 || index >= opc_text_tables::kIndexCount) {
    std::strcpy(text, "???");
    return;
  }
  if (static_cast<std::uint32_t>(isa) > kLastColumn) {
    std::fprintf(stderr, "ERROR: Illegal (unrecognized) ISA type... %d", isa);
    return;
  }
  if (opc_is_in_ISA(isa, index) == 0) {
    std::strcpy(text, "??? ILLEGAL");
    return;
  }
  opc_text_tables::format_text(opc_text_tables::templates[templates_of[index]], opc_name(name_column, index), word,
                               text);
}

}  // namespace

void opc_dis_isa(std::int32_t isa, std::uint32_t word, char* text) {
  disassemble(opc_text_tables::dis_templates, isa, isa, word, text);
}

void opc_disas_isa(std::int32_t isa, std::uint32_t word, char* text) {
  disassemble(opc_text_tables::disas_templates, isa, 0, word, text);
}
