/*
 * Resolves path text such as `a.b[2]` against sibling lists of type nodes, and converts numbers
 * and words to and from text. Both path lookups read tokens through PathReader, match each name
 * with lookup_top_level and step into the children at a dot; the offset lookup also sums offsets
 * from the table. Destroyed nodes go to a free list that create_type draws on first. Binary and
 * get_next_token each return a static buffer, which their next call overwrites.
 */
#include "kernel/type_tree.hpp"

#include <bit>
#include <cstring>
#include <new>

#include "kernel/fatal.hpp"

namespace {

TypeNode* free_nodes = nullptr;  // linked through `sibling`

// One token of a path; identifiers land in `ident`.
struct PathReader {
  const char** cursor;
  char ident[kIdentBufferSize] = {};
  std::uint64_t ivalue = 0;
  int bits = 0;
  double tvalue = 0.0;

  int next() { return get_token(cursor, ident, &ivalue, &bits, &tvalue); }
};

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

TypeNode* create_type(int kind, const char* name, int offset_index, int dims) {
  TypeNode* node = free_nodes;
  if (node != nullptr) {
    // The link must be read here, before the reset below clears it.
    free_nodes = node->sibling;
  } else {
    node = new (std::nothrow) TypeNode{};
    if (node == nullptr) error("Out of Memory");
  }
  node->kind = kind;
  std::strncpy(node->name, name, sizeof node->name - 1);
  node->name[sizeof node->name - 1] = '\0';
  node->children = nullptr;
  node->sibling = nullptr;
  node->offset_index = offset_index;
  node->dims = dims;
  return node;
}

// The node must already be out of its list, since its sibling link now chains the free list. Its
// children are not destroyed with it.
void destroy_type(TypeNode* node) {
  if (node == nullptr) return;
  node->sibling = free_nodes;
  free_nodes = node;
}

TypeNode* lookup_top_level(TypeNode* list, const char* name, int kind) {
  for (TypeNode* node = list; node != nullptr; node = node->sibling)
    if ((kind == kTypeKindAny || node->kind == kind) && std::strcmp(node->name, name) == 0)
      return node;
  return nullptr;
}

int lookup_var_offset_from_string(const char** cursor, TypeNode* list, const std::int64_t* offsets,
                                  std::int64_t* offset, TypeNode** node, std::int64_t* value) {
  *offset = 0;
  *node = nullptr;
  *value = 0;
  PathReader path{cursor};
  std::int64_t base = 0;
  for (;;) {
    if (const int token = path.next(); token != TOK_IDENT) return token;
    TypeNode* found = lookup_top_level(list, path.ident, kTypeKindAny);
    if (found == nullptr) return TOK_IDENT;
    // With cells {16, 4, 8} and index 2, the element lies at 16 + 2 * 8 = 32 within its enclosing
    // record; a value cell would follow at cells[3].
    const std::int64_t* cells = offsets + found->offset_index;
    base += cells[0];
    for (int d = 0; d < found->dims; ++d) {
      const std::int64_t count = cells[1 + 2 * d];
      const std::int64_t stride = cells[2 + 2 * d];
      if (const int token = path.next(); token != TOK_LBRACK) return token;
      if (const int token = path.next(); token != TOK_IVALUE) return token;
      // The count is tested first: count - 1 of an empty dimension would turn into a huge unsigned
      // bound.
      if (count <= 0 || path.ivalue > static_cast<std::uint64_t>(count - 1)) return TOK_IVALUE;
      const auto index = static_cast<std::int64_t>(path.ivalue);
      if (const int token = path.next(); token != TOK_RBRACK) return token;
      base += index * stride;
    }
    const int token = path.next();
    // A dot after any other kind falls through and is returned as the breaking token.
    if (token == TOK_DOT && found->kind == kTypeKindRecord) {
      list = found->children;
      continue;
    }
    if (token != TOK_EMPTY) return token;
    *offset = base;
    *node = found;
    if (found->kind == kTypeKindNumber || found->kind == kTypeKindTime)
      *value = cells[1 + 2 * found->dims];
    return 1;
  }
}

TypeNode* lookup_type_from_string(const char* path_text, TypeNode* list) {
  PathReader path{&path_text};
  for (;;) {
    if (path.next() != TOK_IDENT) return nullptr;
    TypeNode* found = lookup_top_level(list, path.ident, kTypeKindAny);
    if (found == nullptr) return nullptr;
    const int token = path.next();
    if (token == TOK_EMPTY) return found;
    // Only names and dots are taken here, so an index bracket gives null.
    if (token != TOK_DOT) return nullptr;
    list = found->children;
  }
}

const char* binary(std::uint64_t value, unsigned width) {
  constexpr unsigned kMaxWidth = 64;
  static char text[kMaxWidth + 1];
  if (width == 0) width = 32;
  if (width > kMaxWidth) width = kMaxWidth;
  // Value 5 at width 4 gives "0101": the first character comes from bit 3.
  for (unsigned i = 0; i < width; ++i) text[i] = (value >> (width - 1 - i)) & 1 ? '1' : '0';
  text[width] = '\0';
  return text;
}

// Zero has no single bit set and gives -1; 8 gives 3.
int power_of_two(std::uint64_t x) { return std::has_single_bit(x) ? std::countr_zero(x) : -1; }

const char* get_next_token(const char** cursor) {
  constexpr std::size_t kMaxWord = 255;
  static char word[kMaxWord + 1];
  const char* c = *cursor;
  while (is_blank(*c)) ++c;
  if (*c == '\0') {
    *cursor = c;
    return nullptr;
  }
  std::size_t length = 0;
  // The scan runs on past a full buffer, so the tail of a long word is dropped, not returned as
  // the next word.
  for (; *c != '\0' && !is_blank(*c); ++c)
    if (length < kMaxWord) word[length++] = *c;
  word[length] = '\0';
  *cursor = c;
  return word;
}
