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

// How a spawn writes field `to` of the new record from the source's field of
// the same name (`from`, null when the source has none): arrays, and fields
// whose shapes differ, keep their initial values.
enum class Copy { None, Value, Pointer };

Copy copy_of(const Layout& layout, const Decl* from, const Decl& to) {
  if (!from || !from->dims.empty() || !to.dims.empty()) return Copy::None;
  if (is_pointer(*from) && is_pointer(to)) return Copy::Pointer;
  const bool same_record = from->kind == Kind::Record && to.kind == Kind::Record && from->record == to.record;
  if (!(is_number(*from) && is_number(to)) && !same_record) return Copy::None;
  if (same_record && layout.holds_pointers(to))
    throw std::runtime_error("record field " + to.name + " holds pointers and cannot be copied whole");
  return Copy::Value;
}

// How each field of `to` is written from `from`, in declaration order.
std::vector<Copy> copies_of(const Layout& layout, const Block& from, const Block& to) {
  std::map<std::string, const Decl*> source;
  for (const Decl& d : from.decls) source[d.name] = &d;
  std::vector<Copy> copies;
  for (const Decl& d : to.decls) {
    auto found = source.find(d.name);
    copies.push_back(copy_of(layout, found == source.end() ? nullptr : found->second, d));
  }
  return copies;
}

std::string fill_name(const Block& from, const Block& to) { return "fill_" + to.name + "_from_" + from.name; }

// The new record `to` of a spawn from `from`, written once: each run of fields
// the source does not give is cleared in one span and gets its non-zero
// initial values; each copied field takes the source's value, a pointer
// counted by its target. Between two records of one type a run of copied
// fields is one span of bytes. Nothing when the source gives no field.
bool emit_fill(const Layout& layout, const Block& from, const Block& to, std::ostream& out) {
  const std::vector<Copy> copies = copies_of(layout, from, to);
  if (std::all_of(copies.begin(), copies.end(), [](Copy c) { return c == Copy::None; })) return false;
  const std::string name = "model::" + cxx_name(to.name);
  out << "\nvoid " << fill_name(from, to) << "(Header* to, Header* from) {\n"
      << "  auto& s = *static_cast<" << name << "*>(user_part(to));\n"
      << "  const auto& f = *static_cast<const model::" << cxx_name(from.name) << "*>(user_part(from));\n";
  auto offset = [&](std::size_t i) {
    return i < to.decls.size() ? "offsetof(" + name + ", " + cxx_name(to.decls[i].name) + ")"
                               : "sizeof(" + name + ")";
  };
  for (std::size_t i = 0; i < to.decls.size();) {
    const bool copied = copies[i] != Copy::None;
    std::size_t end = i;
    while (end < to.decls.size() && (copies[end] != Copy::None) == copied) ++end;
    if (!copied) {
      out << "  clear_span(s, " << offset(i) << ", " << offset(end) << ");\n";
      for (const Init& init : to.inits)
        if (init.value[layout.build()] != 0)
          for (std::size_t k = i; k < end; ++k)
            if (init.path.front() == to.decls[k].name) out << "  " << init_statement(layout, to, init) << "\n";
    } else if (&from == &to) {
      out << "  copy_span(s, f, " << offset(i) << ", " << offset(end) << ");\n";
    }
    for (std::size_t k = i; k < end; ++k) {
      const std::string field = cxx_name(to.decls[k].name);
      if (copies[k] == Copy::Pointer)
        out << "  take_reference(s." << field << ", to, f." << field << ");\n";
      else if (copies[k] == Copy::Value && &from != &to)
        out << "  s." << field << " = f." << field << ";\n";
    }
    i = end;
  }
  out << "}\n";
  return true;
}

}  // namespace

void emit_copies(const Layout& layout, std::ostream& out) {
  emit_banner(layout, out);
  out << "// The new records of a spawn: for each pair of agent-data types, every\n"
         "// field of the source that the new record has under the same name, and\n"
         "// the initial values of the rest, written once.\n"
         "#include <cstddef>\n#include <cstring>\n\n"
         "#include \"model/meta/structure_catalog.hpp\"\n"
         "#include \"model/meta/vocabulary.hpp\"\n\n"
         "namespace {\n\n"
         "// Sets the bytes [begin, end) of the user part `s` to 0.\n"
         "template <class T>\nvoid clear_span(T& s, std::size_t begin, std::size_t end) {\n"
         "  std::memset(reinterpret_cast<char*>(&s) + begin, 0, end - begin);\n"
         "}\n\n"
         "// Copies the bytes [begin, end) of the user part `f` into `s`.\n"
         "template <class T>\nvoid copy_span(T& s, const T& f, std::size_t begin, std::size_t end) {\n"
         "  std::memcpy(reinterpret_cast<char*>(&s) + begin, reinterpret_cast<const char*>(&f) + begin, end - begin);\n"
         "}\n\n"
         "// The pointer field `slot` of the new record `owner`, whatever its bytes,\n"
         "// set to the source's `from`, whose target counts the new reference.\n"
         "void take_reference(FatPtr& slot, Header* owner, const FatPtr& from) {\n"
         "  slot = {};\n  ptr_assign(&slot, owner, from.addr, from.hdr);\n}\n";
  std::vector<const Block*> agents;
  for (const Block& t : layout.vocabulary().types)
    if (t.agent) agents.push_back(&t);
  std::map<const Block*, std::vector<const Block*>> fills;  // by source
  for (const Block* from : agents)
    for (const Block* to : agents)
      if (emit_fill(layout, *from, *to, out)) fills[from].push_back(to);
  out << "\n}  // namespace\n\n"
         "void fill_spawned_record(Header* to, Header* from) {\n"
         "  if (from) switch (from->type) {\n";
  for (const auto& [from, targets] : fills) {
    out << "    case " << from->id << ":\n      switch (to->type) {\n";
    for (const Block* to : targets)
      out << "        case " << to->id << ": return " << fill_name(*from, *to) << "(to, from);\n";
    out << "      }\n      break;\n";
  }
  out << "  }\n  initialize_structure(0, to->type, to);\n}\n";

  // A dispatch agent's inst filled from an instruction record.
  const Vocabulary& v = layout.vocabulary();
  const Block* inst = nullptr;
  for (const Block& t : v.types)
    if (t.name == "inst") inst = &t;
  if (inst == nullptr) throw std::runtime_error("the vocabulary has no type inst");
  const Block& record = v.record("Inst_tag");
  const std::vector<Copy> copies = copies_of(layout, record, *inst);
  out << "\nvoid copy_record_into_inst(Header* to, const model::Inst_tag& f) {\n"
      << "  auto& t = *static_cast<model::inst*>(user_part(to));\n";
  for (std::size_t k = 0; k < inst->decls.size(); ++k) {
    const std::string field = cxx_name(inst->decls[k].name);
    if (copies[k] == Copy::Pointer)
      out << "  ptr_assign(&t." << field << ", to, f." << field << ".addr, f." << field << ".hdr);\n";
    else if (copies[k] == Copy::Value)
      out << "  t." << field << " = f." << field << ";\n";
  }
  out << "}\n";
}

}  // namespace vocab
