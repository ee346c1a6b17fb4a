#include <string>
#include <vector>

#include "model/meta/gen/emit.hpp"

namespace vocab {
namespace {

// Appends to `text` one range-for per dimension of `d` over `expr`, and returns
// the name of the element the innermost loop visits.
std::string loops(const Layout& layout, const Decl& d, const std::string& expr, int& depth,
                  std::string& text) {
  std::string element = expr;
  for (std::size_t i = 0; i < layout.counts(d).size(); ++i) {
    std::string var = "a" + std::to_string(depth++);
    text += "for (auto& " + var + " : " + element + ") ";
    element = var;
  }
  return element;
}

void emit_release(const Layout& layout, const Block& b, std::ostream& out) {
  if (!layout.holds_pointers(b)) return;
  out << "\nvoid release(const model::" << cxx_name(b.name) << "& s, Header* owner) {\n";
  for (const Decl& d : b.decls) {
    if (!layout.holds_pointers(d)) continue;
    int depth = 0;
    std::string text;
    std::string element = loops(layout, d, "s." + cxx_name(d.name), depth, text);
    out << "  " << text << "release(" << element << ", owner);\n";
  }
  out << "}\n";
}

}  // namespace

std::string init_statement(const Layout& layout, const Block& type, const Init& init) {
  const Block* list = &type;
  std::string expr = "s";
  std::string text;
  int depth = 0;
  for (const std::string& name : init.path) {
    const Decl* d = nullptr;
    for (const Decl& x : list->decls)
      if (x.name == name) d = &x;
    expr = loops(layout, *d, expr + "." + cxx_name(name), depth, text);
    if (d->kind == Kind::Record) list = &layout.vocabulary().record(d->record);
  }
  return text + expr + " = " + std::to_string(init.value[layout.build()]) + ";";
}

namespace {

void emit_initialize(const Layout& layout, std::ostream& out) {
  out << "\nvoid initialize_structure(int, std::int64_t type, Header* h) {\n  switch (type) {\n";
  for (const Block& t : layout.vocabulary().types) {
    std::string name = "model::" + cxx_name(t.name);
    std::vector<std::string> stores;
    for (const Init& init : t.inits)
      if (init.value[layout.build()] != 0) stores.push_back(init_statement(layout, t, init));
    if (stores.empty()) {
      out << "    case " << t.id << ": cleared<" << name << ">(h); break;\n";
      continue;
    }
    out << "    case " << t.id << ": {\n      auto& s = cleared<" << name << ">(h);\n";
    for (const std::string& s : stores) out << "      " << s << "\n";
    out << "      break;\n    }\n";
  }
  out << "  }\n}\n";
}

void emit_release_switch(const Layout& layout, std::ostream& out) {
  out << "\nvoid release_structure_pointers(int, std::int64_t type, Header* h, Header* owner) {\n"
         "  switch (type) {\n";
  for (const Block& t : layout.vocabulary().types)
    if (layout.holds_pointers(t))
      out << "    case " << t.id << ": release(*static_cast<model::" << cxx_name(t.name)
          << "*>(user_part(h)), owner); break;\n";
  out << "  }\n}\n";
}

void emit_catalog(const Layout& layout, std::ostream& out) {
  out << "\nconst kernel::TypeCatalog& model_type_catalog() {\n"
         "  static constexpr kernel::TypeCatalog catalog{\n      {0";
  for (const Block& t : layout.vocabulary().types) out << ",\n       sizeof(model::" << cxx_name(t.name) << ")";
  out << "},\n      initialize_structure,\n      release_structure_pointers,\n"
         "      fill_spawned_record};\n  return catalog;\n}\n";
}

}  // namespace

void emit_writers(const Layout& layout, std::ostream& out) {
  emit_banner(layout, out);
  out << "// Initial values and pointer releases of the structure types, and the\n"
         "// catalog that hands them to the kernel.\n"
         "#include \"kernel/pool.hpp\"\n"
         "#include \"model/meta/structure_catalog.hpp\"\n"
         "#include \"model/meta/vocabulary.hpp\"\n\n"
         "namespace {\n\n"
         "// The user part of `h`, every word 0.\n"
         "template <class T>\nT& cleared(Header* h) {\n  void* user = user_part(h);\n"
         "  kernel::pool::clear(user, sizeof(T));\n  return *static_cast<T*>(user);\n}\n\n"
         "// A slot of a structure being freed: its target loses the slot's reference,\n"
         "// as ptr_assign would count it. The slot keeps its bytes, since nothing\n"
         "// reads a freed structure.\n"
         "void release(const FatPtr& slot, Header* owner) {\n"
         "  Header* target = slot.hdr;\n"
         "  if (target && target != owner && --target->refcount == 0) kernel::unreferenced(target);\n}\n";
  for (const Block* r : layout.record_order()) emit_release(layout, *r, out);
  for (const Block& t : layout.vocabulary().types) emit_release(layout, t, out);
  out << "\n}  // namespace\n";
  emit_initialize(layout, out);
  emit_release_switch(layout, out);
  emit_catalog(layout, out);
}

}  // namespace vocab
