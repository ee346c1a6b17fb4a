// The structure vocabulary of the current thread build as data: the names,
// kinds, places and dimensions of every variable and record field. The path
// lookup resolves names through it; the tests count it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace model::meta {

// Kind codes as the path lookup reports them.
enum VarKind : std::uint8_t { kRecord = 4, kNumber = 5, kPointer = 7, kInternalPointer = 8 };

// One variable of a structure type or one field of a record type.
struct VarEntry {
  const char* name;
  std::uint32_t offset;        // bytes from the structure header, or from the record's start
  std::uint32_t element_size;  // bytes of one element
  std::uint32_t dims;          // first element count in VocabularyTables::counts
  std::uint16_t fields;        // list of the record type's fields (kind kRecord)
  std::uint8_t ndims;
  std::uint8_t kind;
  std::uint8_t info;  // element info
};

// The declarations of one structure or record type: entries [first, first + count).
struct VarList {
  std::uint32_t first;
  std::uint32_t count;
};

struct VocabularyTables {
  const VarEntry* entries;
  const VarList* lists;  // [1..24] the structure types by id, then the record types
  std::size_t list_count;
  const std::uint32_t* counts;    // element counts of the dimensions, outermost first
  const char* const* type_names;  // [1..24]
};

const VocabularyTables& vocabulary_tables();

}  // namespace model::meta
