// The operation kinds that steering and the unit counts of a dispatch group
// tell apart.
#pragma once

#include "model/mapper/dispatch/dispatch.hpp"

namespace model::dispatch {

// A condition-register-unit op that writes a general register.
inline bool fx_write_kind(const inst& op) {
  return unit_class(op) == 1 && op.br_type == 0 &&
         (op.reg_write_A < 100 || op.reg_write_B < 100 || op.reg_write_C < 100);
}

// A condition-register-unit move to or from a special register, other than
// the link-register read form.
inline bool spr_move_kind(const inst& op) {
  if (unit_class(op) != 1 || op.br_type != 0) return false;
  const std::int64_t x = op.opcode_ext;
  return (x == 339 || x == 467 || x == 83 || x == 146) && (op.image & ~std::int64_t{0x03E00141}) != 0x7C0102A6;
}

inline bool fixed_point_kind(const inst& op) { return unit_class(op) == 4 || fx_write_kind(op) || spr_move_kind(op); }

inline bool vector_op(const inst& op) { return unit_class(op) == 0 && has(op.etype, 0x1000000); }

inline bool vector_or_fp_kind(const inst& op) { return unit_class(op) == 2 || vector_op(op); }

// A fixed-point op that steering treats as a load-store op (issue_flag bit 9).
inline bool lsu_fixed_point(const inst& op, std::int64_t use_lsu_only) {
  if (!has(op.issue_flag, 0x200)) return false;
  if (use_lsu_only >= 2) return has(op.etype, 0x100) || has(op.etype, 0x100000);
  return !kFourThreads;
}

}  // namespace model::dispatch
