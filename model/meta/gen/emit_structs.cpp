#include <string>

#include "model/meta/gen/emit.hpp"

namespace vocab {
namespace {

std::string member_type(const Decl& d) {
  switch (d.kind) {
    case Kind::Number:
    case Kind::NumberInfo1:
      return "std::int64_t";
    case Kind::Pointer:
    case Kind::InternalPointer:
      return "FatPtr";
    case Kind::Record:
      break;
  }
  return d.record;
}

std::string declarator(const Layout& layout, const Decl& d) {
  std::string s = cxx_name(d.name);
  for (std::int64_t c : layout.counts(d)) s += "[" + std::to_string(c) + "]";
  return s;
}

// One member declaration per run of members of the same C++ type.
void emit_members(const Layout& layout, const Block& b, std::ostream& out) {
  const auto& decls = b.decls;
  for (std::size_t i = 0; i < decls.size();) {
    std::string type = member_type(decls[i]);
    std::string line = "  " + type;
    std::string sep = " ";
    for (; i < decls.size() && member_type(decls[i]) == type; ++i) {
      std::string next = declarator(layout, decls[i]);
      if (line.size() + sep.size() + next.size() > 98) {
        out << line << ",\n";
        line = "      ";
        sep = "";
      }
      line += sep + next;
      sep = ", ";
    }
    out << line << ";\n";
  }
}

void emit_struct(const Layout& layout, const Block& b, std::ostream& out) {
  std::string name = cxx_name(b.name);
  out << "\nstruct " << name << " {\n";
  if (b.id) out << "  static constexpr int kTypeId = " << b.id << ";\n";
  emit_members(layout, b, out);
  out << "};\nstatic_assert(sizeof(" << name << ") == " << layout.words(b) * 8 << ");\n";
}

}  // namespace

void emit_banner(const Layout& layout, std::ostream& out) {
  out << "// Generated from model/meta/vocabulary.def for the " << layout.threads()
      << "-thread build. Do not edit.\n";
}

std::string element_type(const Decl& d) {
  return d.kind == Kind::Record ? "model::" + cxx_name(d.record) : member_type(d);
}

void emit_structs(const Layout& layout, std::ostream& out) {
  emit_banner(layout, out);
  out << "// The user parts of the model's structure types and the record types they\n"
         "// hold: numbers are 64-bit words, pointers two words, no padding.\n"
         "#pragma once\n\n#include <cstdint>\n\n#include \"kernel/structures.hpp\"\n\n"
         "#if CORVANE_THREADS != "
      << layout.threads() << "\n#error \"vocabulary of the " << layout.threads()
      << "-thread build in another build\"\n#endif\n\nnamespace model {\n";
  for (const Block* r : layout.record_order()) emit_struct(layout, *r, out);
  for (const Block& t : layout.vocabulary().types) emit_struct(layout, t, out);
  out << "\n}  // namespace model\n";
}

void emit_offsets(const Layout& layout, std::ostream& out) {
  emit_banner(layout, out);
  out << "// {type id, path of element 0, offsetof} of every variable, for the tests.\n";
  for (const Block& t : layout.vocabulary().types) {
    for (const Decl& d : t.decls) {
      std::string path = d.name;
      for (std::size_t i = 0; i < d.dims.size(); ++i) path += "[0]";
      out << "{" << t.id << ", \"" << path << "\", offsetof(model::" << cxx_name(t.name) << ", "
          << cxx_name(d.name) << ")},\n";
    }
  }
}

}  // namespace vocab
