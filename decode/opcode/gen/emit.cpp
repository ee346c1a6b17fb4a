#include "decode/opcode/gen/emit.hpp"

#include <cstdio>
#include <string>

namespace opcgen {
namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

template <typename T>
void emit_array(std::ostream& out, const char* declaration, const std::vector<T>& values, bool hex = false) {
  out << declaration << " = {";
  for (std::size_t i = 0; i < values.size(); ++i) {
    out << (i % 12 == 0 ? "\n   " : "") << ' ';
    if (hex) {
      char text[16];
      std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(values[i]));
      out << text;
    } else {
      out << static_cast<long long>(values[i]);
    }
    out << ',';
  }
  out << "\n};\n\n";
}

void emit_names(std::ostream& out, const Catalogue& c) {
  out << "const char* const mnemonics[kIndexCount + 1][kIsaTypes] = {\n";
  for (const auto& row : c.names) {
    out << "    {";
    for (int isa = 0; isa < kIsaTypes; ++isa) out << (row[isa].empty() ? "nullptr" : quoted(row[isa])) << ", ";
    out << "},\n";
  }
  out << "    {},\n};\n\n";
  out << "const std::int8_t membership[kIndexCount + 1][kIsaTypes] = {\n";
  for (const auto& row : c.membership) {
    out << "    {";
    for (int entry : row) out << entry << ", ";
    out << "},\n";
  }
  out << "    {},\n};\n\n";
}

void emit_encoding(std::ostream& out, const Catalogue& c) {
  out << "const LegalRule legal_rules[kIndexCount] = {\n";
  for (std::size_t i = 0; i < c.legal_zero_bits.size(); ++i) {
    char text[48];
    std::snprintf(text, sizeof text, "    {0x%08x, %d},\n", c.legal_zero_bits[i], c.legal_checks[i]);
    out << text;
  }
  out << "};\n\n";
  out << "const OperandLayout operand_layouts[] = {\n";
  for (const auto& layout : c.layouts) {
    out << "    {" << layout.size() << ", {";
    for (const auto& field : layout) {
      out << "{" << field.size() << ", {";
      for (const auto& piece : field) out << "{" << piece.value_bit << ", " << piece.width << ", " << piece.word_bit << "}, ";
      out << "}}, ";
    }
    out << "}},\n";
  }
  out << "};\n\n";
  emit_array(out, "const std::uint8_t layout_of[kIndexCount]", c.layout_of);
  out << "const StartWord encode_starts[] = {\n";
  for (const auto& [index, word] : c.encode_starts) out << "    {" << index << ", " << word << "u},\n";
  out << "};\nconst int encode_start_count = " << c.encode_starts.size() << ";\n\n";
}

void emit_code_rows(std::ostream& out, const char* name, const std::vector<CodeRow>& rows) {
  out << "const CodeRow " << name << "[] = {";
  for (const auto& row : rows) out << "{" << row.key << ", " << row.code << "}, ";
  out << "{-1, 0}};\n";
}

void emit_resources(std::ostream& out, const Catalogue& c) {
  emit_code_rows(out, "spr_codes", c.spr_codes);
  emit_code_rows(out, "xer_codes", c.xer_codes);
  out << "\nconst ResourceName resource_names[] = {\n";
  for (const auto& [code, name] : c.resource_names) out << "    {" << code << ", " << quoted(name) << "},\n";
  out << "};\nconst int resource_name_count = " << c.resource_names.size() << ";\n\n";
  out << "const ResourceRange resource_ranges[] = {\n";
  for (const auto& range : c.resource_ranges)
    out << "    {" << range.first << ", " << range.last << ", " << quoted(range.pattern) << "},\n";
  out << "};\nconst int resource_range_count = " << c.resource_ranges.size() << ";\n";
}

}  // namespace

void emit_tables(std::ostream& out, const Catalogue& c) {
  out << "// Generated from the opcode library's data files; do not edit.\n"
         "#include \"decode/opcode/tables.hpp\"\n\n"
         "namespace opc_tables {\n\n";
  emit_names(out, c);
  std::vector<std::uint32_t> words;
  for (const auto& form : c.forms) words.push_back(form.word);
  emit_array(out, "const std::uint32_t fixed_words[kIndexCount]", words, true);
  emit_array(out, "const std::int8_t data_lengths[kIndexCount]", c.data_length);
  emit_array(out, "const std::int16_t extended_ops[kIndexCount]", c.extended_op);
  emit_array(out, "const std::uint8_t memop_kinds[kIndexCount]", c.memop);
  emit_array(out, "const std::uint16_t type_classes[kIndexCount]", c.type_class, true);
  emit_array(out, "const std::uint8_t formats[kIndexCount]", c.format);
  emit_array(out, "const std::uint8_t operand_formats[kIndexCount]", c.operand_format);
  emit_array(out, "const std::uint8_t float_flags[kIndexCount]", c.float_flag);
  emit_array(out, "const std::uint8_t update_flags[kIndexCount]", c.update_flag);
  emit_array(out, "const std::uint8_t record_flags[kIndexCount]", c.record_flag);
  emit_array(out, "const std::uint8_t categories[kIndexCount]", c.category);
  emit_array(out, "const std::uint8_t multiply_flags[kIndexCount]", c.multiply_flag);
  emit_array(out, "const std::uint8_t divide_flags[kIndexCount]", c.divide_flag);
  emit_array(out, "const std::int8_t field_widths[kPrimaryOpcodes]", std::vector<int>(c.field_width.begin(), c.field_width.end()));
  out << "const DecodeRow decode_rows[] = {\n";
  for (const auto& row : c.decode_rows)
    out << "    {" << row.primary << ", " << row.step << ", " << row.first << ", " << row.index << "},\n";
  out << "    {-1, -1, -1, -1},\n};\n\n";
  emit_encoding(out, c);
  emit_resources(out, c);
  out << "\n}  // namespace opc_tables\n";
}

}  // namespace opcgen
