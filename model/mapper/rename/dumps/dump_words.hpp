// What the debug dumps of the rename and register-cache state share: the
// printed form of a word, the free count of a rail, the rows of a rail block
// and the map index behind an entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "model/mapper/rename/amc_access.hpp"
#include "model/mapper/rename/staging.hpp"

namespace model::rename {

// A model word as the dumps print it with %d.
inline int d(std::int64_t v) { return static_cast<int>(v); }

// The threads whose architected maps and SAR entries the dumps walk (two in
// the one-thread build).
constexpr int kDumpedThreads = kOneThread ? 2 : CORVANE_THREADS;

inline bool free_now(const Rename_entry_tag& e) { return free_entry(e); }
inline bool free_now(const Umapper_tag& e) { return free_umapper_entry(e); }

// The entries of a rail's range that are free now; every entry of the table
// is looked at and the range is compared unsigned, so no range reads outside
// the table.
template <class Rail, class Entry, std::size_t N>
int free_count(const Rail& q, const Entry (&table)[N]) {
  const auto begin = static_cast<std::uint64_t>(q.begin_index);
  const auto end = static_cast<std::uint64_t>(q.end_index);
  int n = 0;
  for (std::size_t k = 0; k < N; ++k) n += begin <= k && k <= end && free_now(table[k]);
  return n;
}

// The summary total of a block: the free counts of the first three rails.
template <class Rail, class Entry, std::size_t N>
int first_three_free(const Rail* rails, const Entry (&table)[N]) {
  return free_count(rails[0], table) + free_count(rails[1], table) + free_count(rails[2], table);
}

// A row: its label, one field per rail r < n holding value(r), then a
// newline; the last field may have a format of its own.
template <class Value>
void print_row(const char* label, int n, Value value, const char* field = "%6d ", const char* last = nullptr) {
  std::fputs(label, stderr);
  for (int r = 0; r < n; ++r) std::fprintf(stderr, r == n - 1 && last ? last : field, d(value(r)));
  std::fputc('\n', stderr);
}

// The Select and Hold rows of the first n rails.
template <class Rail>
void print_select_hold(const Rail* rails, int n) {
  print_row("| Select ", n, [rails](int r) { return rails[r].s_index; });
  print_row("| Hold   ", n, [rails](int r) { return rails[r].h_index; });
}

// The Buffer and Free rows of the first n rails of a table; the LK/CT Free
// row has no blank after its last field.
template <class Rail, class Entry, std::size_t N>
void print_buffer_free(const Rail* rails, int n, const Entry (&table)[N], bool blank_after_last = true) {
  print_row("| Buffer ", n, [rails](int r) { return rails[r].b_index; });
  print_row(
      "| Free   ", n, [&](int r) { return free_count(rails[r], table); }, "%6d ", blank_after_last ? nullptr : "%6d");
}

// The index of a thread's architected map cell of a register; -1 for a cell
// outside the map.
inline std::int64_t map_index(const Index_tag (&map)[8][100], std::int64_t thread, std::int64_t reg) {
  if (static_cast<std::uint64_t>(thread) >= 8 || static_cast<std::uint64_t>(reg) >= 100) return -1;
  return map[thread][reg].index;
}

inline const Index_tag (&arch_map(const mapper& m, std::int64_t cls))[8][100] {
  return cls == kGprClass ? m.gpr_arch : m.fpr_arch;
}

}  // namespace model::rename
