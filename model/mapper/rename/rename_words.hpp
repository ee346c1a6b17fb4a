// Words and small helpers shared by the rename and register-cache methods: the
// marks of empty places and unmapped registers, the thread-group halves, the
// debug gates and the statistics cells.
#pragma once

#include <cstdint>
#include <source_location>

#include "kernel/method.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"

namespace model::rename {

constexpr std::int64_t kEmpty = 1000;        // an empty staging place; not mapped (CR, LK/CT, XER, VMX, others)
constexpr std::int64_t kNotMapped = 100000;  // a GPR or FPR whose value is in the AMC or the SAR
constexpr std::int64_t kNoRegister = 999999999;
constexpr std::uint64_t kLeastBound = 4294967295u;  // start of every least-key choice

constexpr bool kOneThread = CORVANE_THREADS == 1;
constexpr bool kFourThreads = CORVANE_THREADS == 4;

// The half of a thread-group dimension a group uses (the one-thread build has
// a single half).
inline int half(std::int64_t group) { return kOneThread ? 0 : static_cast<int>(group & 1); }

// The current cycle as a model word.
inline std::int64_t now() { return static_cast<std::int64_t>(cycle()); }

inline stat_& stat_of(mapper* m) { return *deref<stat_>(m->stat_); }

// The print window without the scroll switch: for the lines that every build
// prints under their gates.
inline bool window_open(const stat_& s) {
  const std::uint64_t c = cycle();
  return static_cast<std::uint64_t>(s.scroll_begin2) <= c && c <= static_cast<std::uint64_t>(s.scroll_end2);
}

// The register-cache debug gates, in the window: amc_debug not 0 (a negative
// level prints too), or at least `level`; only the builds with scroll prints
// print these lines.
inline bool amc_gate(const stat_& s) { return s.amc_debug != 0 && in_print_window(s); }
inline bool amc_gate(const stat_& s, std::int64_t level) { return s.amc_debug >= level && in_print_window(s); }

// Adds one to counter k of a [group][thread][counter] statistics array in the
// cell of the thread and in the all-threads cell.
template <class Table>
void count_event(Table& table, std::int64_t group, std::int64_t thread, int k) {
  ++table[group][thread][k].count;
  ++table[group][all_threads_row()][k].count;
}

}  // namespace model::rename
