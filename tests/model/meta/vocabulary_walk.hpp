// Walks over the vocabulary tables of the current build, for the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "model/meta/vocabulary_tables.hpp"

namespace meta_test {

const model::meta::VocabularyTables& tables();
const model::meta::VarList& list(std::size_t index);  // types by id, then records

// Number of elements of an entry (product of its counts).
std::uint64_t elements(const model::meta::VarEntry& e);

// Names (joined by '.', without indices) of the number that holds byte `offset`
// of a structure of `type`, counted from the header.
std::string path_at(int type, std::uint64_t offset);

// Every number and pointer slot of a structure of `type`, every element of
// every array, as (byte offset from the header, kind).
void for_each_slot(int type, const std::function<void(std::uint64_t, std::uint8_t)>& fn);

// Every pointer slot (kinds 7 and 8) of a structure of `type`, as byte offsets
// from the header.
void for_each_pointer_slot(int type, const std::function<void(std::uint64_t)>& fn);

// Index of the build in the order 1, 2, 4, 8 threads.
inline constexpr int kBuild = CORVANE_THREADS == 1 ? 0 : CORVANE_THREADS == 2 ? 1 : CORVANE_THREADS == 4 ? 2 : 3;

}  // namespace meta_test
