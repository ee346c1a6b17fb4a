// Which cache line of an operation's record a field lies on, for the static
// checks that hold the fields a hot cycle reads together on few lines.
#pragma once

#include <algorithm>
#include <cstddef>

#include "kernel/structures.hpp"

namespace model {

// The line of the record that holds the word at `offset`: a record's block
// starts on a line, its fields after the header.
constexpr std::size_t record_line(std::size_t offset) { return (sizeof(Header) + offset) / 64; }

// Whether the word at `offset` starts a line of the record.
constexpr bool starts_line(std::size_t offset) { return (sizeof(Header) + offset) % 64 == 0; }

// Whether every word at `words` lies on the record's line `first` or the
// `more` lines after it.
template <std::size_t N>
constexpr bool on_lines(const std::size_t (&words)[N], std::size_t first, std::size_t more) {
  return std::ranges::all_of(words, [=](std::size_t at) { return record_line(at) - first <= more; });
}

}  // namespace model
