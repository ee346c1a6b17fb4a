#include "decode/text/gen/checks.hpp"

#include <algorithm>
#include <set>

namespace textgen {

using opcgen::fail;

namespace {

constexpr int kColumns = 8;  // ISA types 0 to 7; type 8 holds no forms
constexpr const char* kNames[kDisassemblers] = {"opc_dis_isa", "opc_disas_isa"};

// The word bit of each value bit of each operand the encoder places.
std::vector<std::vector<int>> encoder_operands(const opcgen::OperandLayout& layout) {
  std::vector<std::vector<int>> operands;
  for (const opcgen::OperandField& field : layout) {
    if (field.empty()) continue;  // ignored
    std::vector<int> bits;
    for (const opcgen::OperandPiece& piece : field) {
      bits.resize(std::max<std::size_t>(bits.size(), piece.value_bit + piece.width), -1);
      for (int b = 0; b < piece.width; ++b) bits[piece.value_bit + b] = piece.word_bit + b;
    }
    operands.push_back(std::move(bits));
  }
  return operands;
}

bool matches_layout(const Template& t, const opcgen::OperandLayout& layout) {
  const auto operands = encoder_operands(layout);
  if (operands.size() != t.fields.size()) return false;
  for (std::size_t k = 0; k < operands.size(); ++k)
    if (operands[k] != t.fields[k].word_bits()) return false;
  return true;
}

int mnemonic_field(const std::string& mnemonic) { return std::max(10, static_cast<int>(mnemonic.size()) + 2); }

}  // namespace

void check_encoder_layouts(const TemplateTable& table, const opcgen::Catalogue& catalogue) {
  for (std::size_t index = 1; index < table.choices.size(); ++index) {
    const int layout = catalogue.layout_of[index];
    if (layout == 0) continue;  // the encoder places no operands
    for (const Choice& choice : table.choices[index]) {
      if (choice.inherited) continue;
      const bool matches = matches_layout(table.templates[choice.template_id], catalogue.layouts[layout]);
      const std::string& name = catalogue.forms[index].name;
      if (!matches && !choice.unlike_encoder)
        fail(*choice.at, "the fields of " + name + " are not its encoder operands in their order");
      if (matches && choice.unlike_encoder)
        fail(*choice.at, name + " is marked unlike-encoder but its fields are its encoder operands");
    }
  }
}

void check_lengths(const TemplateTable& table, const opcgen::Catalogue& catalogue) {
  for (std::size_t index = 1; index < table.choices.size(); ++index)
    for (int d = 0; d < kDisassemblers; ++d) {
      const Choice& choice = table.choices[index][d];
      const Template& t = table.templates[choice.template_id];
      const int operands = t.text.empty() ? 0 : longest_operand_text(t.operands, t.fields);
      // opc_dis_isa prints the column's mnemonic, opc_disas_isa always the union one.
      for (int column = 0; column < (d == kDis ? kColumns : 1); ++column) {
        if (catalogue.membership[index][column] == 0) continue;
        const std::string& mnemonic = catalogue.names[index][column];
        const int length = mnemonic_field(mnemonic) + operands;
        if (length > kLongestText)
          fail(*choice.at, std::string(kNames[d]) + " can print " + std::to_string(length) + " characters for " +
                               mnemonic + " in ISA type " + std::to_string(column) + ", more than " +
                               std::to_string(kLongestText));
      }
    }
}

void check_expectations(const TemplateTable& table) {
  for (const Expectation& e : table.expectations) {
    int operandless = 0;
    std::set<int> pairs;
    std::set<std::string> texts;
    for (std::size_t index = 1; index < table.choices.size(); ++index) {
      const int id = table.choices[index][e.disassembler].template_id;
      if (table.templates[id].text.empty()) {
        ++operandless;
      } else {
        pairs.insert(id);
        texts.insert(table.templates[id].text);
      }
    }
    int found = 0;
    if (e.what == "operandless") {
      found = operandless;
    } else if (e.what == "pairs") {
      found = static_cast<int>(pairs.size());
    } else if (e.what == "templates") {
      found = static_cast<int>(texts.size());
    } else {
      fail(*e.at, "unknown count '" + e.what + "'");
    }
    if (found != e.count)
      fail(*e.at, std::string(kNames[e.disassembler]) + " has " + std::to_string(found) + " " + e.what + ", expected " +
                      std::to_string(e.count));
  }
}

}  // namespace textgen
