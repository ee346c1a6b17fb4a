// Generic type trees of the model language: one node per variable or record
// field, resolved from path text with the lexer. Nothing in the model calls
// these; the parameter file uses the generated variable lookup instead.
#pragma once

#include <cstdint>

#include "kernel/lexer.hpp"

inline constexpr int kTypeKindRecord = 4;  // a record: '.' continues into its children
inline constexpr int kTypeKindNumber = 5;  // a 64-bit number
inline constexpr int kTypeKindTime = 6;    // a time-stamped value
inline constexpr int kTypeKindAny = 14;    // matches every kind in `lookup_top_level`

// A node's cells in the offset table, from `offset_index` on: the offset of its
// element 0 within the enclosing record (or object), then for each dimension its
// element count and stride, then, for number and time nodes, their value.
struct TypeNode {
  int kind;
  char name[kIdentBufferSize];
  TypeNode* children;
  TypeNode* sibling;
  int offset_index;
  int dims;
};

// A node from the free list (or a new one) with no children and no sibling; the
// name keeps at most 63 characters.
TypeNode* create_type(int kind, const char* name, int offset_index, int dims);
void destroy_type(TypeNode* node);

// The first node of the sibling list with that name and kind, or null.
TypeNode* lookup_top_level(TypeNode* list, const char* name, int kind);

// Resolves a path of names, "[" index "]" per dimension and "." into records.
// Result 1: `offset` is the element's offset, `node` its node and `value` the
// node's value cell (0 for other kinds); otherwise the token at which the path
// broke off (35 also for an unknown name, 33 for an index beyond its dimension)
// and the outputs stay 0.
int lookup_var_offset_from_string(const char** cursor, TypeNode* list, const std::int64_t* offsets,
                                  std::int64_t* offset, TypeNode** node, std::int64_t* value);

// The node of a dotted path of names, or null.
TypeNode* lookup_type_from_string(const char* path, TypeNode* list);

// The low `width` bits of value as '0'/'1' text, highest first, in a static
// buffer; width 0 means 32 and widths above 64 mean 64.
const char* binary(std::uint64_t value, unsigned width);

// k when x is 2^k, else -1.
int power_of_two(std::uint64_t x);

// The next blank-separated word in a static buffer (at most 255 characters kept),
// the cursor moved past it; null at the end of the text.
const char* get_next_token(const char** cursor);
