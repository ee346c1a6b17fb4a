// What the swap methods share: the swapped register's class and the tables it
// selects, the answer through the requester's swap mailbox, the dual-issue
// kind and the gated debug lines.
#pragma once

#include <cstdint>
#include <cstdio>

#include "model/mapper/rename/amc_access.hpp"

namespace model::swap_queue {

using rename::kFprClass;
using rename::kGprClass;

constexpr std::int64_t kPending = 1000;    // a mailbox's new_index before its answer
constexpr std::int64_t kCancelled = 1001;  // the answer of a swap that was cancelled
constexpr std::int64_t kNoRtag = 1000;     // an empty swap rtag
constexpr std::int64_t kRecordWindow = 4;  // cycles a swap's duplicate record stays valid

// The SAR entry the swap brings back; null when the record has none.
inline Rename_entry_tag* swapped_entry(const inst& op) { return deref<Rename_entry_tag>(op.sar_rename); }

// The class of the swapped register by its SAR entry's `raw_reg` (2 GPR, 1
// FPR); -1 for any other value or no entry.
inline std::int64_t swap_class(const inst& op) {
  const Rename_entry_tag* e = swapped_entry(op);
  if (e == nullptr) return -1;
  return e->raw_reg == 2 ? kGprClass : e->raw_reg == 1 ? kFprClass : -1;
}

// The thread group whose halves a class's pool and cache use.
inline std::int64_t class_group(const inst& op, std::int64_t cls) {
  return cls == kGprClass ? op.trace_grup : op.trace_grup_vsx;
}

// Ops of the dual-issue kind keep their swaps in `swap_dual_issue`.
inline bool dual_issue_kind(const inst& op) {
  return (op.access == 2 || (op.etype & 32) != 0) && (op.issue_flag & 4) == 0;
}

// A mailbox still belongs to the op: the op has not freed it and no other op
// has taken it since.
inline bool owned_by(const Swap_mailbox_tag* box, const inst& op) {
  return box != nullptr && box->iid == op.id && box->ttrace == op.trace;
}

// The requester's mailbox when it still belongs to the swap's op, else null.
inline Swap_mailbox_tag* own_mailbox(const inst& op) {
  auto* box = deref<Swap_mailbox_tag>(op.swapbox);
  return owned_by(box, op) ? box : nullptr;
}

// The time every answer of a swap carries: 8 cycles after its bank check.
inline std::int64_t answer_time(const inst& op) { return rename::now() + 10 - op.stage; }

// Leaves `index` in the requester's mailbox when it is still the op's.
inline void answer(const inst& op, std::int64_t index) {
  if (Swap_mailbox_tag* box = own_mailbox(op)) {
    box->new_index = index;
    box->new_index_time = answer_time(op);
  }
}

// The swaps of the op's group still before their bank check (four threads:
// one count for the core).
inline std::int64_t& queue_count(mapper& m, const inst& op) {
  return m.swap_queue_used[rename::kFourThreads ? 0 : rename::group_slot(op.trace_grup)].used;
}

// The SAR entry of register `reg` of `thread` in a class.
inline Rename_entry_tag& sar_entry(mapper& m, std::int64_t cls, std::int64_t thread, std::int64_t reg) {
  return cls == kGprClass ? m.gpr_sar[thread][reg] : m.fpr_sar[thread][reg];
}

// A class's map of the architected registers.
inline Index_tag (&arch_map(mapper& m, std::int64_t cls))[8][100] {
  return cls == kGprClass ? m.gpr_arch : m.fpr_arch;
}

// The record of the last swap of the op's register of its thread (kind 2 for
// the GPR class, 1 for the FPR class).
inline Swap_duplicate_tag& duplicate_record(mapper& m, const inst& op, std::int64_t cls) {
  return m.swap_duplicate[op.trace][cls == kGprClass ? 2 : 1][op.reg];
}

// The SAR bank record of bank z in the slot of `cycle`.
inline Gpr_sar_bank_used_tag& bank_used(mapper& m, std::int64_t cls, std::int64_t z, std::int64_t cycle) {
  return (cls == kGprClass ? m.gpr_sar_bank_used[z] : m.fpr_sar_bank_used[z])[cycle & 15];
}

// A conflict that cancels a swap: its milestone and its `AMC_stats` counter
// for each class.
struct KillCause {
  std::int64_t milestone;
  std::int64_t gpr_reason;
  std::int64_t fpr_reason;
};
constexpr KillCause kBankTaken{805, 5, 6};       // the bank's read or write port of the cycle is taken
constexpr KillCause kCastoutQueued{809, 51, 51};  // a castout of the register is queued
constexpr KillCause kRowBusy{829, 55, 56};        // the register's cache row is busy
constexpr KillCause kVictimLocked{834, 71, 72};   // the victim way is locked

// The words `mapper::kill_swap_inst` takes: milestone in `x`, reason in `y`.
inline void name_kill(inst& op, const KillCause& cause, std::int64_t cls) {
  op.x = cause.milestone;
  op.y = cls == kGprClass ? cause.gpr_reason : cause.fpr_reason;
}

// A line under the register-cache print gate; the time comes last.
template <class... Values>
void print_gated(const stat_& st, const char* format, Values... values) {
  if (rename::amc_gate(st)) std::fprintf(stderr, format, values..., kernel::pass_time());
}

}  // namespace model::swap_queue
