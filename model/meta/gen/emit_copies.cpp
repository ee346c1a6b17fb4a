#include <algorithm>
#include <map>
#include <sstream>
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

// A record that a new record takes fields from, and the name the generated
// function reads it by.
struct Source {
  const Block* block;
  std::string var;
};

// Which source gives each field of `to`, in declaration order, and how: the
// first source in `sources` that has the field under the same name.
struct Given {
  Copy copy = Copy::None;
  Source source{nullptr, ""};
  const Decl* from = nullptr;  // the source's field
};

std::vector<Given> given_fields(const Layout& layout, const Block& to, const std::vector<Source>& sources) {
  std::vector<Given> given(to.decls.size());
  for (auto s = sources.rbegin(); s != sources.rend(); ++s) {
    std::map<std::string, const Decl*> fields;
    for (const Decl& d : s->block->decls) fields[d.name] = &d;
    for (std::size_t k = 0; k < to.decls.size(); ++k) {
      auto found = fields.find(to.decls[k].name);
      const Copy c = copy_of(layout, found == fields.end() ? nullptr : found->second, to.decls[k]);
      if (c != Copy::None) given[k] = {c, *s, found->second};
    }
  }
  return given;
}

// The place of field `i` of `b` in the generated code: its offset, or the
// record's size for the place behind its last field.
std::string offset_of(const Block& b, std::size_t i) {
  const std::string name = "model::" + cxx_name(b.name);
  return i < b.decls.size() ? "offsetof(" + name + ", " + cxx_name(b.decls[i].name) + ")" : "sizeof(" + name + ")";
}

// Whether field k + 1 of the new record takes the value copied from the
// source field right behind field k's: the same source record of another
// type, with fields side by side in both (no padding) of the same words.
bool continues_run(const Layout& layout, const Block& to, const std::vector<Given>& given, std::size_t k) {
  const Given& a = given[k];
  const Given& b = given[k + 1];
  if (a.copy != Copy::Value || b.copy != Copy::Value || a.source.block != b.source.block || a.source.block == &to)
    return false;
  return b.from == a.from + 1 && layout.words(*a.from) == layout.words(to.decls[k]) &&
         layout.words(*b.from) == layout.words(to.decls[k + 1]);
}

// Fields [i, end) of `to`, copied one by one from another record type:
// each run of two or more side by side in the source too is one span.
void emit_field_copies(const Layout& layout, const Block& to, const std::vector<Given>& given, std::size_t i,
                       std::size_t end, std::ostream& out) {
  while (i < end) {
    std::size_t last = i;
    while (last + 1 < end && continues_run(layout, to, given, last)) ++last;
    const std::string field = cxx_name(to.decls[i].name);
    if (last == i) {
      out << "  s." << field << " = " << given[i].source.var << "." << field << ";\n";
    } else {
      const Block& from = *given[i].source.block;
      const auto first = static_cast<std::size_t>(given[i].from - from.decls.data());
      const std::string bytes = offset_of(to, last + 1) + " - " + offset_of(to, i);
      out << "  static_assert(" << offset_of(from, first + last + 1 - i) << " - " << offset_of(from, first)
          << " == " << bytes << ");\n"
          << "  copy_run<" << offset_of(to, i) << ", " << offset_of(from, first) << ", " << bytes << ">(s, "
          << given[i].source.var << ");\n";
    }
    i = last + 1;
  }
}

// The statements that write the whole user part `s` of the new record `to`
// (its header `to`) once: each run of fields no source gives is cleared in
// one span and gets its non-zero initial values; each given field takes its
// source's value, a pointer counted by its target. A run given by one record
// of the same type is one span of bytes, its pointers counted where they lie;
// fields of another record type side by side in both are spans too.
void emit_writes(const Layout& layout, const Block& to, const std::vector<Given>& given, std::ostream& out) {
  auto offset = [&](std::size_t i) { return offset_of(to, i); };
  for (std::size_t i = 0; i < to.decls.size();) {
    const bool copied = given[i].copy != Copy::None;
    std::size_t end = i;
    while (end < to.decls.size() && (given[end].copy != Copy::None) == copied) ++end;
    bool whole = copied;
    for (std::size_t k = i; k < end; ++k) whole = whole && given[k].source.block == &to;
    if (!copied) {
      out << "  clear_span<" << offset(i) << ", " << offset(end) << ">(s);\n";
      for (const Init& init : to.inits)
        if (init.value[layout.build()] != 0)
          for (std::size_t k = i; k < end; ++k)
            if (init.path.front() == to.decls[k].name) out << "  " << init_statement(layout, to, init) << "\n";
    } else if (whole) {
      out << "  copy_span<" << offset(i) << ", " << offset(end) << ">(s, " << given[i].source.var << ");\n";
    }
    for (std::size_t k = i; k < end;) {
      const std::string field = cxx_name(to.decls[k].name);
      if (given[k].copy == Copy::Value && !whole) {
        std::size_t values = k;
        while (values < end && given[values].copy == Copy::Value) ++values;
        emit_field_copies(layout, to, given, k, values, out);
        k = values;
        continue;
      }
      if (given[k].copy == Copy::Pointer && whole)
        out << "  count_copied_reference(s." << field << ", to);\n";
      else if (given[k].copy == Copy::Pointer)
        out << "  take_reference(s." << field << ", to, " << given[k].source.var << "." << field << ");\n";
      ++k;
    }
    i = end;
  }
}

// The first lines of a generated function: its new record `s` and its source `f`.
std::string new_record(const Block& to) { return "  auto& s = user_of<model::" + cxx_name(to.name) + ">(to);\n"; }
std::string source_record(const Block& from) {
  return "  const auto& f = user_of<const model::" + cxx_name(from.name) + ">(from);\n";
}

std::string fill_name(const Block& from, const Block& to) { return "fill_" + to.name + "_from_" + from.name; }

// The new record `to` of a spawn from `from`, written once; nothing when the
// source gives no field.
bool emit_fill(const Layout& layout, const Block& from, const Block& to, std::ostream& out) {
  const std::vector<Given> given = given_fields(layout, to, {{&from, "f"}});
  if (std::all_of(given.begin(), given.end(), [](const Given& g) { return g.copy == Copy::None; })) return false;
  out << "\nvoid " << fill_name(from, to) << "(Header* to, Header* from) {\n" << new_record(to) << source_record(from);
  emit_writes(layout, to, given, out);
  out << "}\n";
  return true;
}

std::string record_fill_name(const Block* from) { return "fill_inst_from_record" + (from ? "_and_" + from->name : ""); }

// A dispatch agent's inst spawned from `from` (none: from no agent-data type)
// and filled from an instruction record `r`: the record's fields over the
// spawn's, written once; nothing when `from` gives no field the record does
// not give.
bool emit_record_fill(const Layout& layout, const Block& inst, const Block* from, std::ostream& out) {
  std::vector<Source> sources{{&layout.vocabulary().record("Inst_tag"), "r"}};
  if (from) sources.push_back({from, "f"});
  const std::vector<Given> given = given_fields(layout, inst, sources);
  if (from && std::none_of(given.begin(), given.end(), [&](const Given& g) { return g.source.block == from; }))
    return false;
  out << "\nvoid " << record_fill_name(from) << "(Header* to, " << (from ? "Header* from, " : "")
      << "const model::Inst_tag& r) {\n" << new_record(inst);
  if (from) out << source_record(*from);
  emit_writes(layout, inst, given, out);
  out << "}\n";
  return true;
}

const Block& inst_type(const Vocabulary& v) {
  for (const Block& t : v.types)
    if (t.name == "inst") return t;
  throw std::runtime_error("the vocabulary has no type inst");
}

// The span writers of one build of the record writers: kInlineSpan,
// kLoopSpan, kPiece and kBlock come from the build's namespace.
constexpr const char* kSpanWriters =
    "// The user part of `h`, never null here: a new record, or the source\n"
    "// of a spawn, which its caller has tested.\n"
    "template <class T>\nT& user_of(Header* h) {\n"
    "  assert(h);\n"
    "  __builtin_assume(h != nullptr);\n"
    "  return *static_cast<T*>(user_part(h));\n"
    "}\n\n"
    "// How a span of N bytes is written: a span up to kLoopSpan bytes by\n"
    "// stores in line; a longer one, where the caller lets it (Loops), by a loop\n"
    "// of blocks of kBlock bytes, whose code is a line or two where the stores in\n"
    "// line of a long span are many, each a cache miss when a spawn's writer\n"
    "// runs now and then; a span over kInlineSpan bytes by the library.\n"
    "enum class Form { InLine, Blocks, Library };\n"
    "template <std::size_t N, bool Loops>\nconstexpr Form form_of() {\n"
    "  if (N > kInlineSpan) return Form::Library;\n"
    "  return Loops && N > kLoopSpan ? Form::Blocks : Form::InLine;\n"
    "}\n"
    "\n"
    "// The offset of the next block: the empty asm hides it from the compiler,\n"
    "// which would otherwise unroll the loop again or make it a library call.\n"
    "[[maybe_unused]] std::size_t next_block(std::size_t at) {\n"
    "  at += kBlock;\n"
    "  asm(\"\" : \"+r\"(at));\n"
    "  return at;\n"
    "}\n\n"
    "// Sets the bytes [Begin, End) of the user part `s` to 0.\n"
    "template <std::size_t Begin, std::size_t End, bool Loops = true, class T>\nvoid clear_span(T& s) {\n"
    "  constexpr std::size_t N = End - Begin;\n"
    "  char* to = reinterpret_cast<char*>(&s) + Begin;\n"
    "  if constexpr (form_of<N, Loops>() == Form::InLine) {\n"
    "    __builtin_memset_inline(to, 0, N);\n"
    "  } else if constexpr (form_of<N, Loops>() == Form::Blocks) {\n"
    "    for (std::size_t at = 0; at != N / kBlock * kBlock; at = next_block(at)) __builtin_memset_inline(to + at, 0, kBlock);\n"
    "    __builtin_memset_inline(to + N / kBlock * kBlock, 0, N % kBlock);\n"
    "  } else {\n"
    "    std::memset(to, 0, N);\n"
    "  }\n"
    "}\n\n"
    "// Copies N bytes in line, kPiece bytes a load and a store: the compiler's\n"
    "// own copy in line of a long span is a string move, whose count loop costs\n"
    "// an instruction and a branch a word and a mispredicted exit.\n"
    "template <std::size_t N, std::size_t... Piece>\n"
    "void copy_pieces(char* to, const char* from, std::index_sequence<Piece...>) {\n"
    "  (__builtin_memcpy_inline(to + Piece * kPiece, from + Piece * kPiece, kPiece), ...);\n"
    "  if constexpr (N % kPiece != 0)\n"
    "    __builtin_memcpy_inline(to + N / kPiece * kPiece, from + N / kPiece * kPiece, N % kPiece);\n"
    "}\n\n"
    "template <std::size_t N>\nvoid copy_in_line(char* to, const char* from) {\n"
    "  copy_pieces<N>(to, from, std::make_index_sequence<N / kPiece>{});\n"
    "}\n\n"
    "// Copies N bytes of `f` from offset From on into `s` at offset To.\n"
    "template <std::size_t To, std::size_t From, std::size_t N, bool Loops = true, class T, class F>\n"
    "void copy_run(T& s, const F& f) {\n"
    "  char* to = reinterpret_cast<char*>(&s) + To;\n"
    "  const char* from = reinterpret_cast<const char*>(&f) + From;\n"
    "  if constexpr (form_of<N, Loops>() == Form::InLine) {\n"
    "    copy_in_line<N>(to, from);\n"
    "  } else if constexpr (form_of<N, Loops>() == Form::Blocks) {\n"
    "    for (std::size_t at = 0; at != N / kBlock * kBlock; at = next_block(at)) copy_in_line<kBlock>(to + at, from + at);\n"
    "    copy_in_line<N % kBlock>(to + N / kBlock * kBlock, from + N / kBlock * kBlock);\n"
    "  } else {\n"
    "    std::memcpy(to, from, N);\n"
    "  }\n"
    "}\n\n"
    "// Copies the bytes [Begin, End) of the user part `f` into `s`.\n"
    "template <std::size_t Begin, std::size_t End, bool Loops = true, class T>\nvoid copy_span(T& s, const T& f) {\n"
    "  copy_run<Begin, Begin, End - Begin, Loops>(s, f);\n"
    "}\n\n"
    "// The pointer field `slot` of the new record `owner`, whatever its bytes,\n"
    "// set to the source's `from`, whose target counts the new reference.\n"
    "void take_reference(FatPtr& slot, Header* owner, const FatPtr& from) {\n"
    "  slot = {};\n  ptr_assign(&slot, owner, from.addr, from.hdr);\n}\n\n"
    "// The pointer field `slot` of the new record `owner`, already holding the\n"
    "// source's bytes, made what take_reference would make of them: a null\n"
    "// address leaves no target, and the target counts the new reference.\n"
    "void count_copied_reference(FatPtr& slot, Header* owner) {\n"
    "  Header* target = slot.hdr;\n"
    "  if (!target) return;\n"
    "  if (!slot.addr)\n    slot.hdr = nullptr;\n"
    "  else if (target != owner)\n    ++target->refcount;\n}\n";

// One build of the record writers, in the namespace the caller opened: the
// span writers, the spawn fills and their table `kFills`, `inst_from_record`
// and the instruction record's copy and clears.
void emit_writer_set(const Layout& layout, std::ostream& out) {
  const Block* inst = &inst_type(layout.vocabulary());
  std::vector<const Block*> agents;
  for (const Block& t : layout.vocabulary().types)
    if (t.agent) agents.push_back(&t);
  out << "namespace {\n\n" << kSpanWriters;
  std::map<const Block*, std::vector<const Block*>> fills;  // by source
  for (const Block* from : agents)
    for (const Block* to : agents)
      if (emit_fill(layout, *from, *to, out)) fills[from].push_back(to);
  std::vector<const Block*> record_fills;
  emit_record_fill(layout, *inst, nullptr, out);
  for (const Block* from : agents)
    if (emit_record_fill(layout, *inst, from, out)) record_fills.push_back(from);
  // The writers by (source type, new record's type): one lookup in place of
  // a dispatch on each type.
  out << "\nconstexpr FillTable fill_table() {\n  FillTable t{};\n";
  for (const auto& [from, targets] : fills)
    for (const Block* to : targets)
      out << "  t[" << from->id << "][" << to->id << "] = " << fill_name(*from, *to) << ";\n";
  out << "  return t;\n}\n\n}  // namespace\n\nconstexpr FillTable kFills = fill_table();\n\n";

  out << "Header* inst_from_record(Header* spawner, const model::Inst_tag& r) {\n"
      << "  Header* to = allocate_data_structure(" << inst->id << ", 0);\n"
      << "  if (spawner) switch (spawner->type) {\n";
  for (const Block* from : record_fills)
    out << "    case " << from->id << ": " << record_fill_name(from) << "(to, spawner, r); return to;\n";
  out << "  }\n  " << record_fill_name(nullptr) << "(to, r);\n  return to;\n}\n\n"
         "// The ring record writers run in bursts, their code at hand: in line.\n"
         "void copy_ring_record(model::Inst_tag& to, const model::Inst_tag& from) {\n"
         "  copy_span<0, sizeof(model::Inst_tag), false>(to, from);\n}\n\n"
         "void clear_ring_record(model::Inst_tag& r) { clear_span<0, sizeof(model::Inst_tag), false>(r); }\n\n"
         "void clear_ring_records(model::Inst_tag* first, std::size_t count) {\n"
         "  for (model::Inst_tag* r = first; r != first + count; ++r) {\n"
         "    clear_span<0, sizeof(model::Inst_tag), false>(*r);\n"
         "    asm volatile(\"\" : \"+m\"(*r));  // keeps the clears in line, not joined into a library call\n"
         "  }\n}\n";
}

}  // namespace

void emit_copies(const Layout& layout, std::ostream& out) {
  emit_banner(layout, out);
  out << "// The new records of a spawn: for each pair of agent-data types, every\n"
         "// field of the source that the new record has under the same name, and\n"
         "// the initial values of the rest, written once; and the inst of a dispatch\n"
         "// agent filled from an instruction record.\n"
         "//\n"
         "// The writers are built twice: for the baseline host, in 16-byte stores,\n"
         "// and for hosts with 32-byte vector stores, in half as many; the start\n"
         "// asks the host which it has. The bytes written are the same.\n"
         "#include <array>\n#include <cassert>\n#include <cstddef>\n#include <cstdint>\n#include <cstring>\n#include <utility>\n\n"
         "#include \"model/meta/ring_record_runs.hpp\"\n"
         "#include \"model/meta/structure_catalog.hpp\"\n"
         "#include \"model/meta/vocabulary.hpp\"\n\n"
         "namespace {\n\n"
         "using Fill = void (*)(Header* to, Header* from);\n"
         "using FillTable = std::array<std::array<Fill, kernel::kTypeCount + 1>, kernel::kTypeCount + 1>;\n\n"
         "bool is_type(std::int64_t type) { return static_cast<std::uint64_t>(type) <= kernel::kTypeCount; }\n\n"
         "}  // namespace\n\n"
         "bool host_has_wide_stores() {\n"
         "  __builtin_cpu_init();\n"
         "  return __builtin_cpu_supports(\"avx\") != 0;\n"
         "}\n\n"
         "// A spawn made at start before this is set takes the baseline's writers.\n"
         "bool wide_record_writers = host_has_wide_stores();\n\n";
  std::ostringstream writers;
  emit_writer_set(layout, writers);
  // A span up to kInlineSpan bytes is written by stores in line, fewer
  // instructions than the library's call takes (the wide build's spans over
  // kLoopSpan bytes in a loop of its own); a longer one by the library's
  // vector loop.
  out << "namespace narrow {\n\n"
         "constexpr std::size_t kInlineSpan = 512;\n"
         "constexpr std::size_t kLoopSpan = kInlineSpan;\n"
         "constexpr std::size_t kPiece = 16;\n"
         "constexpr std::size_t kBlock = 4 * kPiece;\n\n"
      << writers.str() << "\n}  // namespace narrow\n\n"
      << "#pragma clang attribute push(__attribute__((target(\"avx\"))), apply_to = function)\n"
         "namespace wide {\n\n"
         "constexpr std::size_t kInlineSpan = 4096;\n"
         "constexpr std::size_t kLoopSpan = 1024;\n"
         "constexpr std::size_t kPiece = 32;\n"
         "constexpr std::size_t kBlock = 8 * kPiece;\n\n"
      << writers.str() << "\n}  // namespace wide\n"
      << "#pragma clang attribute pop\n\n";
  out << "// `to` is new: allocate_data_structure took its type's block from the\n"
         "// catalog's table by that type, so it is one of the catalog's.\n"
         "void fill_spawned_record(Header* to, Header* from) {\n"
         "  assert(is_type(to->type));\n"
         "  __builtin_assume(static_cast<std::uint64_t>(to->type) <= kernel::kTypeCount);\n"
         "  if (from && is_type(from->type))\n"
         "    if (const Fill fill = (wide_record_writers ? wide::kFills : narrow::kFills)[from->type][to->type])\n"
         "      return fill(to, from);\n"
         "  initialize_structure(0, to->type, to);\n}\n\n"
         "Header* new_inst_from_record(Header* spawner, const model::Inst_tag& r) {\n"
         "  return wide_record_writers ? wide::inst_from_record(spawner, r) : narrow::inst_from_record(spawner, r);\n}\n\n"
         "void copy_ring_record(model::Inst_tag& to, const model::Inst_tag& from) {\n"
         "  return wide_record_writers ? wide::copy_ring_record(to, from) : narrow::copy_ring_record(to, from);\n}\n\n"
         "void clear_ring_record(model::Inst_tag& r) {\n"
         "  return wide_record_writers ? wide::clear_ring_record(r) : narrow::clear_ring_record(r);\n}\n\n"
         "void clear_ring_records(model::Inst_tag* first, std::size_t count) {\n"
         "  return wide_record_writers ? wide::clear_ring_records(first, count) : narrow::clear_ring_records(first, count);\n}\n";

  const Vocabulary& v = layout.vocabulary();
  const Block* inst = &inst_type(v);
  // The record's fields over an inst that already holds its values.
  out << "\nvoid copy_record_into_inst(Header* to, const model::Inst_tag& f) {\n"
      << "  auto& t = *static_cast<model::inst*>(user_part(to));\n";
  const std::vector<Given> given = given_fields(layout, *inst, {{&v.record("Inst_tag"), "f"}});
  for (std::size_t k = 0; k < inst->decls.size(); ++k) {
    const std::string field = cxx_name(inst->decls[k].name);
    if (given[k].copy == Copy::Pointer)
      out << "  ptr_assign(&t." << field << ", to, f." << field << ".addr, f." << field << ".hdr);\n";
    else if (given[k].copy == Copy::Value)
      out << "  t." << field << " = f." << field << ";\n";
  }
  out << "}\n";
}

}  // namespace vocab
