// What the register-cache methods of an operation share: register classes,
// the SAR banks and widths, the copy of a value into the SAR and the
// per-group words.
#pragma once

#include <cstdint>
#include <cstdio>

#include "model/mapper/rename/amc_rows.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::rename {

constexpr std::int64_t kGprClass = 0;
constexpr std::int64_t kFprClass = 1;

// The register class of a register number in an op record (n / 100).
inline std::uint64_t class_of(std::int64_t n) { return static_cast<std::uint64_t>(n) / 100; }

// The highest register number of a class the SAR holds.
inline std::int64_t sar_last_register(std::int64_t cls) { return cls == kGprClass ? 36 : 63; }

// The SAR bank of a register of a class in AMC row w: the row's low three bits,
// bank 8 for the extended GPRs; the four-thread build takes the row value
// (there the register number) shifted by 2 (GPR) or 3 (FPR).
inline std::int64_t sar_bank(std::int64_t cls, std::int64_t reg, std::int64_t w) {
  if (cls == kGprClass && static_cast<std::uint64_t>(reg) > 31) return 8;
  if (kFourThreads) return (w >> (cls == kGprClass ? 2 : 3)) & 7;
  return w & 7;
}

// The index of a word with a two-entry thread-group dimension in every build.
inline int group_slot(std::int64_t group) { return static_cast<int>(group & 1); }

// Copies a rename entry that leaves the AMC into its SAR entry, which then
// holds the register's value; the entry stays held for the castout queue.
inline void copy_to_sar(Rename_entry_tag& entry, Rename_entry_tag& sar) {
  entry.stop_dealloc = 1;
  sar = entry;
  sar.valid = 1;
  sar.not_in_amc = 1;
  sar.new_index = 0;
  sar.new_index_id = 0;
  sar.new_index_time = 0;
}

// The word of the last finish-time write of register number n of a thread
// (the one-thread build keeps one thread's words).
inline Xtime_tag& waw_word(mapper& m, std::int64_t n, std::int64_t thread) {
  const std::uint64_t cls = class_of(n);
  if constexpr (kOneThread) return m.waw_detect[0][cls][n % 100];
  return m.waw_detect[cls][thread][n % 100];
}

// The castout maximum of a thread group (four threads: one count of 24).
inline std::int64_t castout_maximum(std::int64_t group) { return kFourThreads || group != 0 ? 24 : 48; }

// The castout-queue count a group's castouts use (four threads: one shared).
inline std::int64_t& castout_count(mapper& m, std::int64_t group) {
  return m.castout_queue_used[kFourThreads ? 0 : group_slot(group)].used;
}

inline const char* class_name(std::int64_t cls) { return cls == kGprClass ? "gpr" : "fpr"; }

// A line about way `y` (with_way) or row `w` of the op's cache class: "<what>
// amc_gpr[w][y] reg .. x .. id .. -trace .. trace_grup .. trace_grup_vsx .. at
// <time>".
inline void print_amc_line(const char* what, std::int64_t cls, const inst& op, bool with_way) {
  std::fprintf(stderr, "%samc_%s[%d]", what, class_name(cls), static_cast<int>(op.w));
  if (with_way) std::fprintf(stderr, "[%d]", static_cast<int>(op.y));
  std::fprintf(stderr, " reg %d x %d id %d -trace %d trace_grup %d trace_grup_vsx %d at %f\n", static_cast<int>(op.reg),
               static_cast<int>(op.x), static_cast<int>(op.id), static_cast<int>(op.trace),
               static_cast<int>(op.trace_grup), static_cast<int>(op.trace_grup_vsx), kernel::pass_time());
}

// The cache row of a class that the op's `w` names.
inline Amc_gpr_tag (&amc_row_of(mapper& m, const inst& op, std::int64_t cls))[2] {
  return cls == kGprClass ? m.amc_gpr[half(op.trace_grup)][op.w] : m.amc_fpr[half(op.trace_grup_vsx)][op.w];
}

// Stops the run for a register number of a class beyond its SAR columns.
[[noreturn]] inline void stop_beyond_the_sar(const inst& op, std::int64_t cls) {
  std::fprintf(stderr, "ERROR: %s reg > max id %d trace %d image %08x amc_gpr[%d][%d] reg at %f\n", class_name(cls),
               static_cast<int>(op.id), static_cast<int>(op.trace), static_cast<unsigned>(op.opcode),
               static_cast<int>(op.w), static_cast<int>(op.y), kernel::pass_time());
  java_exit(kernel::pass_time());
}

// Starts a false castout's hold of a place in the castout count for `cycles`
// cycles, for the op, on the mapper: the hold's small record takes the op's
// id, thread and groups, the fields it reads.
void start_false_castout(Header* mapper_object, const inst& op, std::int64_t cycles);

}  // namespace model::rename
