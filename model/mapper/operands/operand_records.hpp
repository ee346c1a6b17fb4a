// The operand records of an operation and the words every operand rule
// shares: cycles as unsigned numbers, the rename entry behind a source or
// target record, the scans that stop at the first empty record, the register
// pools and classes, and the gate of the debug lines.
#pragma once

#include <cstdint>
#include <span>

#include "kernel/agents.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"

namespace model::operands {

inline constexpr bool kFourThreads = CORVANE_THREADS == 4;

// Cycles are unsigned 64-bit numbers: sums and differences wrap, so a
// difference that would be negative fails every "stays below" test.
using Cycle = std::uint64_t;
constexpr Cycle cyc(std::int64_t word) { return static_cast<Cycle>(word); }
constexpr std::int64_t word(Cycle c) { return static_cast<std::int64_t>(c); }

// A model word as the argument of a "%d" in a debug line.
constexpr long long ll(std::int64_t v) { return v; }

// The simulated time printed by the debug lines.
inline double time_now() { return kernel::pass_time(); }

// The value, opaque to the optimiser: a wait loop's coroutine keeps it in
// its frame across its waits and calls, where it would be worked out again
// at every use (for the address of its object or record, a null test and a
// select from the context).
template <class T>
T pinned(T v) {
  asm("" : "+r"(v));
  return v;
}

// The rename entry a source or target record names (null for an empty record).
inline Rename_entry_tag* entry_of(const FatPtr& p) { return static_cast<Rename_entry_tag*>(p.addr); }

inline constexpr int kSourceSlots = 5;
inline constexpr int kTargetSlots = 3;

// The number of source (target) records before the first empty one: every
// scan of an operation's operands stops there.
inline int filled_sources(const inst& op) {
  int n = 0;
  while (n < kSourceSlots && op.read[n].rename.addr != nullptr) ++n;
  return n;
}
inline int filled_targets(const inst& op) {
  int n = 0;
  while (n < kTargetSlots && op.write[n].rename.addr != nullptr) ++n;
  return n;
}

// The same stop as the test of a scan's loop: source record k, reached with
// every record before it filled, is filled. A count before the scan would end
// two loops, each at a place that changes from operation to operation.
inline bool source_filled(const inst& op, int k) { return k < kSourceSlots && op.read[k].rename.addr != nullptr; }

// The filled records of an entry's load-dependence list. The list is dense:
// its set-up clears it and every rebuild clears it and fills it from the
// front, so the records after the first one without a write time are empty.
inline std::span<const Load_dep_tag> filled_deps(const Rename_entry_tag& r) {
  std::size_t n = 0;
  while (n < std::size(r.load_dep) && r.load_dep[n].write_time != 0) ++n;
  return {r.load_dep, n};
}

// The entry's load-dependence list is empty: its first record has no write
// time (the list being dense, as for filled_deps).
inline bool no_load_deps(const Rename_entry_tag& r) { return r.load_dep[0].write_time == 0; }

// The rename pool of an entry (`raw_reg`).
enum Pool : std::int64_t { kFprPool = 1, kGprPool = 2, kLkctPool = 3, kXerPool = 4, kCrPool = 5 };

// Unified register numbers: class = number / 100; 900 and above name no register.
inline constexpr std::int64_t kNoRegister = 900;

// The operation kind, bits 28..31 of `etype`.
constexpr std::int64_t op_kind(std::int64_t etype) { return (etype >> 28) & 0xF; }
inline constexpr std::int64_t kBranchKind = 1;

// Ids 1 to kLastTracedId are real operations; 0 and the ids above are internal
// or wrong-path operations.
inline bool real_op(const inst& op) { return op.id >= 1 && op.id <= kLastTracedId; }

// Adds one to column `column` of the dispatch-bypass counters of the thread
// and of all threads.
inline void count_dsp_bypass(stat_& st, std::int64_t trace, std::int64_t column) {
  ++st.DSP_BYPASS[trace][column].count;
  ++st.DSP_BYPASS[all_threads_row()][column].count;
}

// True when a debug line whose switch condition holds prints: a build with
// scroll prints, inside the print window.
inline bool shows(const stat_& st, bool on) { return on && in_print_window(st); }

}  // namespace model::operands
