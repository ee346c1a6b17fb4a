// A store-conditional's result is ready only with the nest's acknowledgement,
// after its group has completed and its targets (the base register of an
// address part that hit the store-hit-load table) have entered the register
// cache. A castout in between copies the unwritten value into the SAR and
// frees the rename entry the target names, and a swap may bring the copy back
// into another entry: stamped on the freed entry, the result would never reach
// the value's readers. The result is published where the value lives: the
// target is re-pointed at its SAR entry before the targets are set, and every
// entry of the pool half that holds the value takes the SAR entry's stamps
// after.
#pragma once

#include <cstdint>
#include <span>

#include "kernel/structures.hpp"
#include "model/mapper/operands/operand_records.hpp"
#include "model/mapper/operands/result_stamps.hpp"
#include "model/mapper/rename/amc_access.hpp"

namespace model::operands {

// Whether entry e holds the value op writes to architected register reg.
inline bool holds_value(const Rename_entry_tag& e, const inst& op, std::int64_t reg) {
  return e.valid == 1 && e.wid == op.id && e.trace_reg == op.trace && e.arch_reg == reg;
}

// The SAR entry and pool half of target j's register, when it is of a class
// the SAR keeps.
struct TargetHome {
  Rename_entry_tag* sar = nullptr;
  std::span<Rename_entry_tag> pool;
  std::int64_t reg = 0;
};

inline TargetHome home_of(mapper& m, const inst& op, int j) {
  const std::int64_t n = j == 0 ? op.reg_write_A : j == 1 ? op.reg_write_B : op.reg_write_C;
  const std::int64_t cls = static_cast<std::int64_t>(rename::class_of(n));
  if (cls > rename::kFprClass) return {};
  const std::int64_t reg = n % 100;
  if (reg > rename::sar_last_register(cls)) return {};
  if (cls == rename::kGprClass) return {&m.gpr_sar[op.trace][reg], m.gpr_rename[rename::half(op.trace_grup)], reg};
  return {&m.fpr_sar[op.trace][reg], m.fpr_rename[rename::half(op.trace_grup_vsx)], reg};
}

// Re-points each target whose value has left its entry (the entry holds
// another value, or is held for the castout that copied it) at the SAR entry
// that holds it. Answers the re-pointed targets, one bit each.
inline unsigned repoint_moved_targets(mapper& m, inst& op) {
  unsigned moved = 0;
  for (int j = 0, n = filled_targets(op); j < n; ++j) {
    const TargetHome home = home_of(m, op, j);
    if (home.sar == nullptr) continue;
    const Rename_entry_tag& named = *entry_of(op.write[j].rename);
    if (&named == home.sar || (holds_value(named, op, home.reg) && named.stop_dealloc == 0)) continue;
    if (!holds_value(*home.sar, op, home.reg)) continue;
    ptr_assign(&op.write[j].rename, header_of(&op), home.sar, header_of(&m));
    moved |= 1u << j;
  }
  return moved;
}

// After the targets are set: the pool entries that hold a re-pointed target's
// value take its SAR entry's stamps.
inline void copy_moved_stamps(mapper& m, const inst& op, unsigned moved) {
  for (int j = 0; moved != 0; ++j, moved >>= 1) {
    if ((moved & 1) == 0) continue;
    const TargetHome home = home_of(m, op, j);
    const ResultStamps stamps = stamps_of(*home.sar);
    for (Rename_entry_tag& e : home.pool)
      if (holds_value(e, op, home.reg)) stamp_result(e, stamps);
  }
}

}  // namespace model::operands
