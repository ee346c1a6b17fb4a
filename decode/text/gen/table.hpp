// The operand templates of the two disassemblers, read from the template file
// and chosen per instruction index.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "decode/opcode/gen/catalogue.hpp"
#include "decode/opcode/gen/statements.hpp"
#include "decode/text/gen/vocabulary.hpp"
#include "decode/text/template_tables.hpp"

namespace textgen {

// The two disassemblers: opc_dis_isa, and opc_disas_isa, whose statements
// start with "disas".
enum Disassembler { kDis, kDisas, kDisassemblers };

struct Template {
  std::string text;  // empty: the form has no operands
  std::vector<Operand> operands;
  std::vector<Field> fields;

  bool same(const Template& other) const;
  int text_field() const;  // -1 when none
};

// The template of one index in one disassembler and the statement that chose
// it; an index without a statement of opc_disas_isa's takes opc_dis_isa's.
struct Choice {
  int template_id = -1;
  const opcgen::Statement* at = nullptr;
  bool unlike_encoder = false;  // the statement says its fields differ from the encoder's
  bool inherited = false;
};

// "expect <dis|disas> <what> <count>..."
struct Expectation {
  const opcgen::Statement* at;
  Disassembler disassembler;
  std::string what;
  int count;
};

struct TemplateTable {
  std::vector<Template> templates;  // element 0: no operands
  std::vector<std::array<Choice, kDisassemblers>> choices;  // by instruction index
  std::vector<Expectation> expectations;
};

// Reads the template file over the catalogue's forms; stops on an unknown
// name or field, a conversion without its field, a form without a template of
// opc_dis_isa's, or a form with two templates of one disassembler.
TemplateTable read_templates(const std::vector<opcgen::Statement>& statements, const opcgen::Catalogue& catalogue);

}  // namespace textgen
