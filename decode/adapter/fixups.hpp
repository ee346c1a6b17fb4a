// Fix-ups of the instruction record for what the decode map cannot give:
// branch outcome and target, special forms by opcode, special-register and
// MSR moves, synchronisation classes, and register moves that are no-ops.
#pragma once

#include "decode/tables/decode_map.hpp"
#include "decode/tables/instr_record.hpp"
#include "src/zaravi_intfc/zaravi_intfc.hpp"

// The fix-ups that ask the trace, each built loud and quiet (Loud false: for
// a read with both debug switches off, its queries and prints untested).
template <bool Loud = true>
void fix_branch(zaravi_workload_handle_type* handle, instr_struct_type* rec);
template <bool Loud = true>
void fix_special_opcodes(zaravi_workload_handle_type* handle, instr_struct_type* rec, const DecodeEntry& e);
template <bool Loud = true>
bool fix_noop_forms(zaravi_workload_handle_type* handle, instr_struct_type* rec);
void fix_by_name(instr_struct_type* rec, const DecodeEntry& e);

// Page size and RPN of one address: both with `flag` when the trace marks both
// valid (true), else both 0 (false).
bool take_page(bool valid, std::uint64_t size, std::uint64_t rpn, instr_struct_type* rec, std::uint64_t* size_out,
               std::uint64_t* rpn_out, std::uint32_t flag);
template <bool Loud = true>
bool take_instruction_page(zaravi_workload_handle_type* handle, instr_struct_type* rec);

// Last VSID the trace marked valid, kept for debug output.
struct LastVsid {
  std::uint64_t value = 0;
  int valid = 0;
};
LastVsid& last_valid_vsid();
