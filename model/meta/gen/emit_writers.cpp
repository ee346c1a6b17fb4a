#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <utility>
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

// The most slots one test passes: a slot with a target in a run costs the
// run's test on top of its own.
constexpr std::size_t kRunSlots = 4;
// A field holding more pointer slots than this is released by its loops.
constexpr std::size_t kListedSlots = 16;

// Appends to `slots` every pointer slot of field `d` of the record at `expr`,
// array elements by index, in memory order; false (and nothing appended)
// when the field holds more than kListedSlots.
bool list_slots(const Layout& layout, const Decl& d, const std::string& expr, std::vector<std::string>& slots) {
  std::vector<std::string> elements{expr + "." + cxx_name(d.name)};
  for (std::int64_t count : layout.counts(d)) {
    std::vector<std::string> next;
    for (const std::string& e : elements)
      for (std::int64_t i = 0; i < count; ++i) next.push_back(e + "[" + std::to_string(i) + "]");
    elements = std::move(next);
    if (elements.size() > kListedSlots) return false;
  }
  if (d.kind != Kind::Record) {
    slots.insert(slots.end(), elements.begin(), elements.end());
    return true;
  }
  std::vector<std::string> found;
  for (const std::string& e : elements) {
    for (const Decl& field : layout.vocabulary().record(d.record).decls)
      if (layout.holds_pointers(field) && !list_slots(layout, field, e, found)) return false;
    if (found.size() > kListedSlots) return false;
  }
  slots.insert(slots.end(), found.begin(), found.end());
  return true;
}

// The releases of a run of pointer slots, in memory order: each kRunSlots of
// them behind one test of them all.
void emit_slot_run(const std::vector<std::string>& slots, std::ostream& out) {
  for (std::size_t first = 0; first < slots.size(); first += kRunSlots) {
    const std::size_t end = std::min(slots.size(), first + kRunSlots);
    if (end - first == 1) {
      out << "  release(" << slots[first] << ", owner);\n";
      continue;
    }
    out << "  if (any_target(";
    for (std::size_t k = first; k < end; ++k) out << (k > first ? ", " : "") << slots[k];
    out << ")) {\n";
    for (std::size_t k = first; k < end; ++k) out << "    release(" << slots[k] << ", owner);\n";
    out << "  }\n";
  }
}

// The release of a structure or record type `b` holding pointers; the records
// it releases by loops (not slot by slot) go into `called`.
void emit_release(const Layout& layout, const Block& b, std::ostream& out, std::set<std::string>& called) {
  out << "\nvoid release(const model::" << cxx_name(b.name) << "& s, Header* owner) {\n";
  std::vector<std::string> run;  // slots of the fields since the last field released by loops
  for (const Decl& d : b.decls) {
    if (!layout.holds_pointers(d) || list_slots(layout, d, "s", run)) continue;
    emit_slot_run(std::exchange(run, {}), out);
    if (d.kind == Kind::Record) called.insert(d.record);
    int depth = 0;
    std::string text;
    std::string element = loops(layout, d, "s." + cxx_name(d.name), depth, text);
    out << "  " << text << "release(" << element << ", owner);\n";
  }
  emit_slot_run(run, out);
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

// The releases by type id, each a function of its own (a switch over them
// all would save the registers the largest one needs on every release).
void emit_release_table(const Layout& layout, std::ostream& out) {
  out << "\nnamespace {\n\n"
         "template <class T>\nvoid release_of(Header* h, Header* owner) {\n"
         "  release(*static_cast<const T*>(user_part(h)), owner);\n}\n\n"
         "using Release = void (*)(Header* h, Header* owner);\n"
         "constexpr std::array<Release, kernel::kTypeCount + 1> kReleases{\n    nullptr";
  for (const Block& t : layout.vocabulary().types)
    out << ",\n    " << (layout.holds_pointers(t) ? "release_of<model::" + cxx_name(t.name) + ">" : "nullptr");
  out << "};\n\n}  // namespace\n\n"
         "void release_structure_pointers(int, std::int64_t type, Header* h, Header* owner) {\n"
         "  if (static_cast<std::uint64_t>(type) > kernel::kTypeCount) return;\n"
         "  if (const Release r = kReleases[static_cast<std::size_t>(type)]) r(h, owner);\n}\n";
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
         "#include <array>\n#include <cstddef>\n#include <cstdint>\n\n"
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
         "  if (target && target != owner && --target->refcount == 0) kernel::unreferenced(target);\n}\n\n"
         "// Whether any of the slots has a target: a run of empty slots is passed by\n"
         "// one test.\n"
         "template <class... Slots>\nbool any_target(const Slots&... slots) {\n"
         "  return (... | reinterpret_cast<std::uintptr_t>(slots.hdr)) != 0;\n}\n";
  // The releases of the structure types, then of the records they (or
  // records released so) release by loops, each after every record it uses.
  std::set<std::string> called;
  std::ostringstream types;
  for (const Block& t : layout.vocabulary().types)
    if (layout.holds_pointers(t)) emit_release(layout, t, types, called);
  const std::vector<const Block*>& order = layout.record_order();
  std::vector<std::string> records(order.size());
  for (std::size_t k = order.size(); k-- > 0;) {
    if (!called.count(order[k]->name)) continue;
    std::ostringstream record;
    emit_release(layout, *order[k], record, called);
    records[k] = record.str();
  }
  for (const std::string& r : records) out << r;
  out << types.str();
  out << "\n}  // namespace\n";
  emit_initialize(layout, out);
  emit_release_table(layout, out);
  emit_catalog(layout, out);
}

}  // namespace vocab
