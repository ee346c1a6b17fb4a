// Encoder of an instruction word from an index and its operand values.
#include <cstdio>

#include "decode/opcode/opcode.hpp"
#include "decode/opcode/tables.hpp"

namespace {

std::uint32_t start_word(std::uint16_t index) {
  for (int i = 0; i < opc_tables::encode_start_count; ++i)
    if (opc_tables::encode_starts[i].index == index) return opc_tables::encode_starts[i].word;
  return opc_tables::fixed_words[index];
}

}  // namespace

std::uint32_t opc_form_iword_from_index_and_operands(std::uint16_t index, const std::int32_t* operands) {
  if (index == 0 || index >= opc_tables::kIndexCount) {
    std::fprintf(stderr, "ERROR in opc_form_iword_from_index_and_operands...\n");
    std::fprintf(stderr, "  Illegal index %d \n", index);
    return 0;
  }
  std::uint32_t word = start_word(index);
  const opc_tables::OperandLayout& layout = opc_tables::operand_layouts[opc_tables::layout_of[index]];
  for (int k = 0; k < layout.field_count; ++k) {
    const auto value = static_cast<std::uint32_t>(operands[k]);
    const opc_tables::OperandField& field = layout.fields[k];
    for (int p = 0; p < field.piece_count; ++p) {
      const opc_tables::OperandPiece& piece = field.pieces[p];
      word |= ((value >> piece.value_bit) & ((1u << piece.width) - 1)) << piece.word_bit;
    }
  }
  return word;
}
