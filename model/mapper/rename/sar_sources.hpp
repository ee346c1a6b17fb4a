// What the SAR bypass methods share: an op's sources and unit kind, the
// SAR-read test, the request tables and the request states.
#pragma once

#include <cstdint>
#include <cstdio>

#include "model/mapper/rename/amc_access.hpp"

namespace model::rename {

// The request state of a source (`swap_requested`).
enum SwapRequest : std::int64_t { kNoRequest = 0, kSwapAsked = 1, kBypassAsked = 2, kServed = 3 };

constexpr int kSources = 5;

inline std::int64_t source_number(const inst& op, int k) {
  const std::int64_t numbers[kSources] = {op.reg_read_A, op.reg_read_B, op.reg_read_C, op.reg_read_D, op.reg_read_E};
  return numbers[k];
}

// The entry a source reads; null when the record holds no source.
inline Rename_entry_tag* source_entry(const inst& op, int k) { return deref<Rename_entry_tag>(op.read[k].rename); }

// A source whose value must be read from the SAR: its entry is of the GPR or
// FPR file and marked as living outside the AMC.
inline bool sar_read(const Rename_entry_tag& e) { return (e.raw_reg == 2 || e.raw_reg == 1) && e.not_in_amc != 0; }

inline bool gpr_file(const Rename_entry_tag& e) { return e.raw_reg == 2; }

// The unit class of an op: the top four bits of the 32-bit class word.
inline std::uint64_t unit_class(const inst& op) { return (static_cast<std::uint64_t>(op.etype) >> 28) & 15; }

// The first index of the request tables: 2 floating point, 0 a fixed-point
// op on a load-store unit, else the op's fixed-point unit kind.
inline std::int64_t unit_kind(const inst& op) {
  if (unit_class(op) == 2 || op.vmx_type != 0) return 2;
  return op.fx_on_lsu != 0 ? 0 : op.fxu;
}

inline auto& request_table(mapper& m, bool gpr) { return gpr ? m.gpr_sar_bypass_req : m.fpr_sar_bypass_req; }

// "<what> - id %d -trace %d trace_grup %d trace_grup_vsx %d " and the rest of
// a line.
template <class... Rest>
void print_op_line(const char* what, const inst& op, const char* rest, Rest... values) {
  std::fprintf(stderr, "%s - id %d -trace %d trace_grup %d trace_grup_vsx %d ", what, static_cast<int>(op.id),
               static_cast<int>(op.trace), static_cast<int>(op.trace_grup), static_cast<int>(op.trace_grup_vsx));
  std::fprintf(stderr, rest, values..., kernel::pass_time());
}

}  // namespace model::rename
