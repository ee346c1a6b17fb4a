/*
 * Works out, for one thread build, how many words a declaration takes, which record types hold
 * pointers, and an order that puts a record type after the ones it holds. The constructor fills
 * the record tables through place; the size and pointer queries then read nested records from
 * those tables instead of walking them again. The vocabulary is kept by reference and its blocks
 * by address, so it must outlive the Layout unchanged.
 */
#include "model/meta/gen/layout.hpp"

#include <set>

namespace vocab {

// build is an index into kBuildThreads, not a thread count: 2 selects the build with 4 threads.
Layout::Layout(const Vocabulary& v, int build) : v_(v), build_(build) {
  for (const Block& r : v.records) place(r);
}

// Depth first: if A holds B, placing A puts B in the order first, even when the file declares B
// later. The recursion ends because the reader rejects records that contain themselves.
void Layout::place(const Block& b) {
  if (record_words_.count(b.name)) return;
  for (const Decl& d : b.decls)
    if (d.kind == Kind::Record) place(v_.record(d.record));
  // Must follow the loop: both calls look up nested records with at(), which throws for one not
  // yet placed.
  record_words_[b.name] = words(b);
  record_pointers_[b.name] = holds_pointers(b);
  order_.push_back(&b);
}

std::vector<std::int64_t> Layout::counts(const Decl& d) const {
  std::vector<std::int64_t> out;
  for (const PerBuild& dim : d.dims) out.push_back(dim[build_]);
  return out;
}

std::int64_t Layout::element_words(const Decl& d) const {
  switch (d.kind) {
    case Kind::Number:
    case Kind::NumberInfo1:
      return 1;
    case Kind::Pointer:
    case Kind::InternalPointer:
      return 2;
    case Kind::Record:
      break;
  }
  return record_words_.at(d.record);
}

// Without dimensions this is one element; a pointer with dimensions [3][2] takes 2 * 3 * 2 = 12
// words.
std::int64_t Layout::words(const Decl& d) const {
  std::int64_t n = element_words(d);
  for (std::int64_t c : counts(d)) n *= c;
  return n;
}

std::int64_t Layout::words(const Block& b) const {
  std::int64_t n = 0;
  for (const Decl& d : b.decls) n += words(d);
  return n;
}

bool Layout::holds_pointers(const Decl& d) const {
  return d.kind == Kind::Pointer || d.kind == Kind::InternalPointer ||
         (d.kind == Kind::Record && record_pointers_.at(d.record));
}

bool Layout::holds_pointers(const Block& b) const {
  for (const Decl& d : b.decls)
    if (holds_pointers(d)) return true;
  return false;
}

// Only a whole, case-sensitive match changes: class becomes class_, Class stays.
std::string cxx_name(const std::string& name) {
  static const std::set<std::string> taken{
      // C++ keywords
      "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
      "case", "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept",
      "const", "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await",
      "co_return", "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast",
      "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto",
      "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
      "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register",
      "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static",
      "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local",
      "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using",
      "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
      // names of the C and POSIX headers (types, functions or macros)
      "stat", "errno", "assert", "stdin", "stdout", "stderr", "major", "minor", "unix", "linux",
      "EOF", "NULL"};
  return taken.count(name) ? name + "_" : name;
}

}  // namespace vocab
