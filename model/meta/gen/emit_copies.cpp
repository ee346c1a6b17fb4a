#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/meta/gen/emit.hpp"

namespace vocab {
namespace {

bool is_number(const Decl& d) { return d.kind == Kind::Number || d.kind == Kind::NumberInfo1; }
bool is_pointer(const Decl& d) { return d.kind == Kind::Pointer || d.kind == Kind::InternalPointer; }

// The statement that copies field `from` of the source into the same-named
// field `to` of the new record, or "" when a spawn leaves it alone: arrays,
// and fields whose shapes differ, keep their initial values.
std::string copy_statement(const Layout& layout, const Decl& from, const Decl& to) {
  if (!from.dims.empty() || !to.dims.empty()) return "";
  const std::string name = cxx_name(to.name);
  if (is_pointer(from) && is_pointer(to))
    return "ptr_assign(&t." + name + ", to, f." + name + ".addr, f." + name + ".hdr);";
  const bool same_record = from.kind == Kind::Record && to.kind == Kind::Record && from.record == to.record;
  if (!(is_number(from) && is_number(to)) && !same_record) return "";
  if (same_record && layout.holds_pointers(to))
    throw std::runtime_error("record field " + to.name + " holds pointers and cannot be copied whole");
  return "t." + name + " = f." + name + ";";
}

std::string copy_name(const Block& from, const Block& to) { return "copy_" + from.name + "_to_" + to.name; }

// The statements that copy every field `from` shares with `to`.
std::vector<std::string> copy_statements(const Layout& layout, const Block& from, const Block& to) {
  std::map<std::string, const Decl*> source;
  for (const Decl& d : from.decls) source[d.name] = &d;
  std::vector<std::string> statements;
  for (const Decl& d : to.decls) {
    auto found = source.find(d.name);
    if (found == source.end()) continue;
    std::string s = copy_statement(layout, *found->second, d);
    if (!s.empty()) statements.push_back(s);
  }
  return statements;
}

// The copy from `from` into `to`, or false when they share no copied field.
bool emit_copy(const Layout& layout, const Block& from, const Block& to, std::ostream& out) {
  const std::vector<std::string> statements = copy_statements(layout, from, to);
  if (statements.empty()) return false;
  out << "\nvoid " << copy_name(from, to) << "(Header* to, Header* from) {\n"
      << "  auto& t = *static_cast<model::" << cxx_name(to.name) << "*>(user_part(to));\n"
      << "  const auto& f = *static_cast<const model::" << cxx_name(from.name) << "*>(user_part(from));\n";
  for (const std::string& s : statements) out << "  " << s << "\n";
  out << "}\n";
  return true;
}

}  // namespace

void emit_copies(const Layout& layout, std::ostream& out) {
  emit_banner(layout, out);
  out << "// The field copies of a spawn: for each pair of agent-data types, every\n"
         "// field of the source that the new record has under the same name.\n"
         "#include \"model/meta/structure_catalog.hpp\"\n"
         "#include \"model/meta/vocabulary.hpp\"\n\n"
         "namespace {\n";
  std::vector<const Block*> agents;
  for (const Block& t : layout.vocabulary().types)
    if (t.agent) agents.push_back(&t);
  std::map<const Block*, std::vector<const Block*>> copies;  // by source
  for (const Block* from : agents)
    for (const Block* to : agents)
      if (emit_copy(layout, *from, *to, out)) copies[from].push_back(to);
  out << "\n}  // namespace\n\nvoid copy_same_named_fields(Header* to, Header* from) {\n"
         "  if (!to || !from) return;\n  switch (from->type) {\n";
  for (const auto& [from, targets] : copies) {
    out << "    case " << from->id << ":\n      switch (to->type) {\n";
    for (const Block* to : targets)
      out << "        case " << to->id << ": return " << copy_name(*from, *to) << "(to, from);\n";
    out << "      }\n      return;\n";
  }
  out << "  }\n}\n";

  // A dispatch agent's inst filled from an instruction record.
  const Vocabulary& v = layout.vocabulary();
  const Block* inst = nullptr;
  for (const Block& t : v.types)
    if (t.name == "inst") inst = &t;
  if (inst == nullptr) throw std::runtime_error("the vocabulary has no type inst");
  out << "\nvoid copy_record_into_inst(Header* to, const model::Inst_tag& f) {\n"
      << "  auto& t = *static_cast<model::inst*>(user_part(to));\n";
  for (const std::string& s : copy_statements(layout, v.record("Inst_tag"), *inst)) out << "  " << s << "\n";
  out << "}\n";
}

}  // namespace vocab
