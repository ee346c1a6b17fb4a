// The checks that tie the templates to the rest of the opcode library; each
// stops the build with a message when it fails.
#pragma once

#include "decode/opcode/gen/catalogue.hpp"
#include "decode/text/disassemble.hpp"
#include "decode/text/gen/table.hpp"

namespace textgen {

// The longest text either disassembler may write, without its zero byte.
inline constexpr int kLongestText = OPC_TEXT_BYTES - 1;

// Where a form has an encoder layout, its fields are the layout's operands in
// the layout's order (sign, scale and ignored operands aside), unless its
// statement says they differ; a statement that says so must differ.
void check_encoder_layouts(const TemplateTable& table, const opcgen::Catalogue& catalogue);

// No text, under any mnemonic it can be printed with and with any field
// values, is longer than kLongestText.
void check_lengths(const TemplateTable& table, const opcgen::Catalogue& catalogue);

// The counts the "expect" statements name: "operandless" indices, "pairs" of
// template and fields and distinct "templates" among the indices with
// operands.
void check_expectations(const TemplateTable& table);

}  // namespace textgen
