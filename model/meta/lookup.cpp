/*
 * Resolves a path such as a[2].b to a byte offset by walking the vocabulary tables as the lexer
 * delivers tokens. A round of the main loop handles one name with its indices, adds to the running
 * offset, and either moves on to a record's field list or finishes. Names are found through a
 * ListIndex that persists across calls and fills a list's index when that list is first searched.
 */
#include "model/meta/lookup.hpp"

#include <cstring>
#include <vector>

#include "kernel/lexer.hpp"
#include "kernel/name_index.hpp"
#include "kernel/structures.hpp"
#include "model/meta/vocabulary_tables.hpp"

namespace {

using model::meta::VarEntry;
using model::meta::VarList;

// The names of each list, indexed at the first lookup in the list.
class ListIndex {
  const model::meta::VocabularyTables& tables_;
  // One index per list, at the same position as the list in tables_.lists.
  std::vector<kernel::NameIndex> by_list_;

  // Compares the real name of entry i, as different names can share a hash.
  auto named(const char* name) const {
    return [this, name](std::uint32_t i) { return std::strcmp(tables_.entries[i].name, name) == 0; };
  }

  const kernel::NameIndex& index_of(const VarList& list) {
    // The subtraction gives the list's position, so list must refer into tables_.lists itself, not
    // to a copy.
    kernel::NameIndex& index = by_list_[static_cast<std::size_t>(&list - tables_.lists)];
    if (!index.empty() || list.count == 0) return index;
    index.reserve(list.count);
    for (std::uint32_t i = list.first; i < list.first + list.count; ++i) {
      const char* name = tables_.entries[i].name;
      // Stores i as a position in the whole entries array, which lets find use the result
      // directly.
      index.add_new(kernel::name_hash(name), i, named(name));
    }
    return index;
  }

 public:
  explicit ListIndex(const model::meta::VocabularyTables& t) : tables_(t), by_list_(t.list_count) {}

  // The list's first entry of this name, or null.
  const VarEntry* find(const VarList& list, const char* name) {
    const std::int64_t i = index_of(list).find(kernel::name_hash(name), named(name));
    return i < 0 ? nullptr : &tables_.entries[i];
  }
};

// The path's tokens, one at a time.
struct Tokens {
  // The caller's own cursor, so each token read advances it for the caller too.
  const char** text;
  char ident[64] = {};
  std::uint64_t value = 0;
  int bits = 0;
  double real = 0;

  int next() { return get_token(text, ident, &value, &bits, &real); }
};

}  // namespace

int lookup_var_offset_from_string_g(const char** text, std::int64_t type, std::int32_t* offset,
                                    std::int64_t* info, std::int32_t* kind) {
  *offset = 0;
  *info = 0;
  *kind = 0;
  if (type < 1 || type > kernel::kTypeCount) return TOK_EMPTY;
  const auto& tables = model::meta::vocabulary_tables();
  static ListIndex index(tables);
  const VarList* list = &tables.lists[type];
  Tokens tokens{text};
  std::uint64_t base = 0;
  for (;;) {
    int token = tokens.next();
    if (token != TOK_IDENT) return token;
    const VarEntry* e = index.find(*list, tokens.ident);
    if (!e) return TOK_IDENT;
    base += e->offset;

    const std::uint32_t* counts = tables.counts + e->dims;
    // Starts as the size of the whole array and shrinks by one dimension per index, outermost
    // first. With 8-byte elements and counts 3 and 4 it goes 96, 32, 8, so [2][1] adds 2 * 32 + 1
    // * 8 = 72.
    std::uint64_t stride = e->element_size;
    for (int d = 0; d < e->ndims; ++d) stride *= counts[d];
    for (int d = 0; d < e->ndims; ++d) {
      stride /= counts[d];
      // Every dimension needs an index; a bare array name returns the token found instead of "[".
      if ((token = tokens.next()) != TOK_LBRACK) return token;
      if ((token = tokens.next()) != TOK_IVALUE) return token;
      if (tokens.value > counts[d] - 1) return TOK_IVALUE;
      if ((token = tokens.next()) != TOK_RBRACK) return token;
      base += tokens.value * stride;
    }

    token = tokens.next();
    if (e->kind == model::meta::kRecord && token == TOK_DOT) {
      list = &tables.lists[e->fields];
      continue;
    }
    // A record with no "." after it is a valid end and yields the record itself. Other trailing
    // tokens return before the outputs are set.
    if (token != TOK_EMPTY) return token;
    *offset = static_cast<std::int32_t>(base);
    *info = e->info;
    *kind = e->kind;
    return 1;
  }
}
