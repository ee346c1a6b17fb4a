#include <algorithm>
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

std::string duplicate_name(const Block& type) { return "duplicate_" + type.name; }

// The same-type copy of a spawn: the source's user part copied in spans, the
// arrays between them given their initial values (a spawn does not copy
// arrays), and every pointer copied counted by its target. It writes what the
// type's initial values and then a field-by-field copy would, without writing
// the structure twice.
void emit_duplicate(const Layout& layout, const Block& type, std::ostream& out) {
  const std::string name = "model::" + cxx_name(type.name);
  out << "\nvoid " << duplicate_name(type) << "(Header* to, Header* from) {\n"
      << "  auto& s = *static_cast<" << name << "*>(user_part(to));\n";
  if (std::any_of(type.decls.begin(), type.decls.end(), [](const Decl& d) { return d.dims.empty(); }))
    out << "  const auto& f = *static_cast<const " << name << "*>(user_part(from));\n";
  auto offset = [&](std::size_t i) {
    return i < type.decls.size() ? "offsetof(" + name + ", " + cxx_name(type.decls[i].name) + ")"
                                 : "sizeof(" + name + ")";
  };
  std::vector<std::string> retains;
  for (std::size_t i = 0; i < type.decls.size();) {
    const Decl& d = type.decls[i];
    const std::string field = cxx_name(d.name);
    if (!d.dims.empty()) {
      out << "  std::memset(&s." << field << ", 0, sizeof s." << field << ");\n";
      for (const Init& init : type.inits)
        if (init.path.front() == d.name && init.value[layout.build()] != 0)
          out << "  " << init_statement(layout, type, init) << "\n";
      ++i;
      continue;
    }
    std::size_t end = i;
    for (; end < type.decls.size() && type.decls[end].dims.empty(); ++end) {
      const Decl& e = type.decls[end];
      if (is_pointer(e)) retains.push_back("  assign_copied(s." + cxx_name(e.name) + ", to);\n");
      if (e.kind == Kind::Record && layout.holds_pointers(e))
        throw std::runtime_error("record field " + e.name + " holds pointers and cannot be copied whole");
    }
    out << "  copy_span(s, f, " << offset(i) << ", " << offset(end) << ");\n";
    i = end;
  }
  for (const std::string& r : retains) out << r;
  out << "}\n";
}

}  // namespace

void emit_copies(const Layout& layout, std::ostream& out) {
  emit_banner(layout, out);
  out << "// The field copies of a spawn: for each pair of agent-data types, every\n"
         "// field of the source that the new record has under the same name.\n"
         "#include <cstddef>\n#include <cstring>\n\n"
         "#include \"model/meta/structure_catalog.hpp\"\n"
         "#include \"model/meta/vocabulary.hpp\"\n\n"
         "namespace {\n";
  std::vector<const Block*> agents;
  for (const Block& t : layout.vocabulary().types)
    if (t.agent) agents.push_back(&t);
  std::map<const Block*, std::vector<const Block*>> copies;  // by source
  for (const Block* from : agents)
    for (const Block* to : agents)
      if (from != to && emit_copy(layout, *from, *to, out)) copies[from].push_back(to);
  out << "\n// Copies the bytes [begin, end) of the user part `f` into `s`.\n"
         "template <class T>\nvoid copy_span(T& s, const T& f, std::size_t begin, std::size_t end) {\n"
         "  std::memcpy(reinterpret_cast<char*>(&s) + begin, reinterpret_cast<const char*>(&f) + begin, end - begin);\n"
         "}\n\n"
         "// A pointer field that came with the bytes, assigned again from empty so\n"
         "// that its target counts the new reference.\n"
         "void assign_copied(FatPtr& slot, Header* owner) {\n"
         "  const FatPtr copied = slot;\n  slot = {};\n  ptr_assign(&slot, owner, copied.addr, copied.hdr);\n}\n";
  for (const Block* type : agents) emit_duplicate(layout, *type, out);
  out << "\n// The whole user part of `to` from `from` of the same type; a type that\n"
         "// agents do not carry copies nothing and keeps its initial values.\n"
         "void duplicate(Header* to, Header* from) {\n  switch (to->type) {\n";
  for (const Block* type : agents)
    out << "    case " << type->id << ": return " << duplicate_name(*type) << "(to, from);\n";
  out << "  }\n  initialize_structure(0, to->type, to);\n}\n";
  out << "\n}  // namespace\n\n"
         "// Between two structures of one type the copy writes the whole user part,\n"
         "// so the new structure needs no initial values before it.\n"
         "void copy_same_named_fields(Header* to, Header* from) {\n"
         "  if (!to || !from) return;\n  if (to->type == from->type) return duplicate(to, from);\n"
         "  switch (from->type) {\n";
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
