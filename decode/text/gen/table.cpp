#include "decode/text/gen/table.hpp"

#include "decode/opcode/gen/selector.hpp"

namespace textgen {

using opcgen::fail;
using opcgen::Statement;

bool Template::same(const Template& other) const {
  if (text != other.text || fields.size() != other.fields.size()) return false;
  for (std::size_t k = 0; k < fields.size(); ++k)
    if (!fields[k].same_value(other.fields[k])) return false;
  return true;
}

int Template::text_field() const {
  for (std::size_t k = 0; k < fields.size(); ++k)
    if (fields[k].text) return static_cast<int>(k);
  return -1;
}

namespace {

// "[disas] template <"text"|none> <fields>... [unlike-encoder] [=<count>]".
struct TemplateStatement {
  Disassembler disassembler = kDis;
  Template form;
  bool unlike_encoder = false;
  int expected = -1;
};

// Every conversion takes the next fields in order: a text field only "%s",
// "%u" only an unsigned field.
void check_conversions(const Statement& s, const Template& t) {
  std::size_t next = 0;
  for (const Operand& operand : t.operands)
    for (int k = 0; k < operand.fields; ++k, ++next) {
      if (next >= t.fields.size()) fail(s, "conversion '" + operand.conversion + "' lacks a field");
      const Field& f = t.fields[next];
      const bool wants_text = operand.conversion == "%s";
      if (f.text != wants_text) fail(s, "field " + f.name + " does not fit conversion '" + operand.conversion + "'");
      if (operand.conversion == "%u" && f.is_signed) fail(s, "'%u' of the signed field " + f.name);
    }
  if (next != t.fields.size()) fail(s, "more fields than conversions");
  if (static_cast<int>(t.fields.size()) > opc_text_tables::kMaxFields) fail(s, "more than five fields");
  for (const Field& f : t.fields)
    if (static_cast<int>(f.pieces.size()) > opc_text_tables::kMaxPieces) fail(s, "field " + f.name + " has more than two pieces");
  if (t.text_field() > opc_text_tables::kLastTextField) fail(s, "a text field prints only as the first or second operand");
}

TemplateStatement parse_template(const Statement& s, const Vocabulary& vocabulary) {
  TemplateStatement t;
  std::size_t i = 0;
  if (s.head[i] == "disas") {
    t.disassembler = kDisas;
    ++i;
  }
  if (s.head.size() < i + 2 || s.head[i] != "template" || !s.has_body)
    fail(s, "expected '[disas] template <\"text\"|none> <fields>...: <forms>'");
  const std::string& text = s.head[++i];
  if (text != "none") {
    if (text.size() < 3 || text.front() != '"' || text.back() != '"') fail(s, "a template is quoted or 'none'");
    t.form.text = text.substr(1, text.size() - 2);
    t.form.operands = vocabulary.operands(s, t.form.text);
  }
  for (++i; i < s.head.size(); ++i) {
    const std::string& word = s.head[i];
    if (word == "unlike-encoder") {
      t.unlike_encoder = true;
    } else if (word.starts_with('=')) {
      t.expected = static_cast<int>(opcgen::parse_number(s, word.substr(1)));
    } else {
      t.form.fields.push_back(vocabulary.field(s, word));
    }
  }
  check_conversions(s, t.form);
  return t;
}

int template_id(std::vector<Template>& templates, const Template& form) {
  for (std::size_t id = 0; id < templates.size(); ++id)
    if (templates[id].same(form)) return static_cast<int>(id);
  templates.push_back(form);
  return static_cast<int>(templates.size()) - 1;
}

void read_expectation(const Statement& s, TemplateTable& table) {
  if (s.head.size() < 4 || s.head.size() % 2 != 0 || (s.head[1] != "dis" && s.head[1] != "disas"))
    fail(s, "expected 'expect <dis|disas> <what> <count>...'");
  const Disassembler d = s.head[1] == "dis" ? kDis : kDisas;
  for (std::size_t i = 2; i < s.head.size(); i += 2)
    table.expectations.push_back({&s, d, s.head[i], static_cast<int>(opcgen::parse_number(s, s.head[i + 1]))});
}

}  // namespace

TemplateTable read_templates(const std::vector<Statement>& statements, const opcgen::Catalogue& catalogue) {
  const std::size_t index_count = catalogue.forms.size();
  opcgen::Selector selector(catalogue.forms);
  selector.set_formats(catalogue.format_values, catalogue.format);
  Vocabulary vocabulary;
  TemplateTable table;
  table.templates.push_back({});
  table.choices.resize(index_count);
  for (const Statement& s : statements) {
    if (vocabulary.statement(s)) continue;
    if (s.head[0] == "expect") {
      read_expectation(s, table);
      continue;
    }
    const TemplateStatement t = parse_template(s, vocabulary);
    const opcgen::IndexSet forms = selector.select(s, s.body);
    if (t.expected >= 0 && opcgen::count(forms) != t.expected)
      fail(s, "selects " + std::to_string(opcgen::count(forms)) + " forms, expected " + std::to_string(t.expected));
    const int id = template_id(table.templates, t.form);
    for (std::size_t index = 1; index < index_count; ++index) {
      if (!forms[index]) continue;
      Choice& choice = table.choices[index][t.disassembler];
      if (choice.at != nullptr) fail(s, "form with two templates: " + catalogue.forms[index].name);
      choice = {id, &s, t.unlike_encoder, false};
    }
  }
  std::string missing;
  for (std::size_t index = 1; index < index_count; ++index) {
    auto& [dis, disas] = table.choices[index];
    if (dis.at == nullptr) {
      missing += " " + catalogue.forms[index].name;
    } else if (disas.at == nullptr) {
      disas = dis;
      disas.inherited = true;
    }
  }
  if (!missing.empty()) fail(statements.empty() ? Statement{} : statements.back(), "forms without a template:" + missing);
  return table;
}

}  // namespace textgen
