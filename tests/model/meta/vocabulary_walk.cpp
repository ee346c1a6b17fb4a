/*
 * Resolves byte offsets to names and enumerates slots by walking the vocabulary tables
 * recursively. A list is a run of consecutive entries, and a record entry names a further list
 * through `fields`, so both walkers call themselves with that index. Offsets inside a record are
 * relative to one element of it.
 */
#include "tests/model/meta/vocabulary_walk.hpp"

namespace meta_test {

using model::meta::VarEntry;

const model::meta::VocabularyTables& tables() { return model::meta::vocabulary_tables(); }

const model::meta::VarList& list(std::size_t index) { return tables().lists[index]; }

std::uint64_t elements(const VarEntry& e) {
  std::uint64_t n = 1;
  for (int d = 0; d < e.ndims; ++d) n *= tables().counts[e.dims + d];
  return n;
}

namespace {

std::string path_in(std::size_t index, std::uint64_t offset) {
  const auto& l = list(index);
  for (std::uint32_t i = 0; i < l.count; ++i) {
    const VarEntry& e = tables().entries[l.first + i];
    // The range covers the whole array, end excluded: 4 elements of 24 bytes at offset 100 take
    // bytes 100 to 195.
    if (offset < e.offset || offset >= e.offset + e.element_size * elements(e)) continue;
    if (e.kind != model::meta::kRecord) return e.name;
    // The remainder drops the element index: byte 130 of that array gives 30 % 24 = 6 within the
    // record.
    return std::string(e.name) + "." + path_in(e.fields, (offset - e.offset) % e.element_size);
  }
  // Reached when no entry of the list covers the byte, for example in the header.
  return "?";
}

void slots_in(std::size_t index, std::uint64_t base, const std::function<void(std::uint64_t, std::uint8_t)>& fn) {
  const auto& l = list(index);
  for (std::uint32_t i = 0; i < l.count; ++i) {
    const VarEntry& e = tables().entries[l.first + i];
    for (std::uint64_t k = 0; k < elements(e); ++k) {
      // The base is already absolute, so leaf offsets need no further correction at any depth.
      std::uint64_t at = base + e.offset + k * e.element_size;
      if (e.kind == model::meta::kRecord)
        slots_in(e.fields, at, fn);
      else
        fn(at, e.kind);
    }
  }
}

}  // namespace

std::string path_at(int type, std::uint64_t offset) { return path_in(type, offset); }

void for_each_slot(int type, const std::function<void(std::uint64_t, std::uint8_t)>& fn) { slots_in(type, 0, fn); }

void for_each_pointer_slot(int type, const std::function<void(std::uint64_t)>& fn) {
  for_each_slot(type, [&](std::uint64_t at, std::uint8_t kind) {
    if (kind == model::meta::kPointer || kind == model::meta::kInternalPointer) fn(at);
  });
}

}  // namespace meta_test
