// Rewriting of a thread's instruction ring at trace read: inserted branches,
// load-and-reserve touches, operation fusion, and the internal operations that
// the bc+8 conversion builds behind a record. A ring record with running count
// n sits in I[n mod 2000] of the thread's trace_read object.
#pragma once

#include <cstdint>

#include "model/meta/ring.hpp"
#include "model/meta/vocabulary.hpp"

namespace rewrite {

using ring::kLastRegister;
using ring::kNoRegister;
using ring::valid_register;
inline constexpr std::int64_t kInternalOpcodeExt = 9999;
inline constexpr std::int64_t kInternalIssueFlag = 0x20000;
inline constexpr std::int64_t kFusedNoop = 2;


// The ring record with running count n.
model::Inst_tag& ring_at(model::trace_read& reader, std::int64_t n);

// Clears the eight register fields.
void clear_registers(model::Inst_tag& r);

// Marks a bc+8 branch as converted with bc kind b: bcp8 10, no longer a
// branch, val2 = b, val1 = b unless group_bit is set in bcp8_convert_by_bht,
// slot_0_op 1 when bc_plus8_slot0 is above 0.
void mark_converted(model::Inst_tag& r, int b, std::int32_t group_bit);

}  // namespace rewrite

// Puts an unconditional taken branch at slot tail_count (record r): mid-trace
// the traced record moves one slot ahead and the branch leads to it; at the end
// of the trace (end_of_trace set) it is the final branch. Returns 1.
int insert_branch(model::Inst_tag* r, model::trace_read* reader);

// Splits the load-and-reserve at r into a touch (at r) and the load-and-reserve
// one slot ahead. Returns 1.
int insert_touch_lwarx(model::Inst_tag* r, model::trace_read* reader);

// Fuses the producer d records before r into r by the compress_inst rules;
// 1 when it fused.
int compress_instr(model::trace_read* reader, model::Inst_tag* r, int d);

// The address and data operations of a skipped store, at counts r.id + k + 1
// and r.id + k + 2, at address r.iaddr + 4n.
void add_store_after(model::trace_read* reader, model::Inst_tag* r, std::uint32_t w, int b, int k, int n);

// Marks r as a converted bc+8 store branch of bc kind b; when it was taken,
// adds the store's two operations and returns 2, else returns 0.
int convert_store(model::trace_read* reader, model::Inst_tag* r, std::uint32_t w, int b, int k, int n);

// o becomes an internal operation behind r (id r.id + k + 1, address
// r.iaddr + 4n); the caller places it and fills in the operation.
void add_inst_after(const model::Inst_tag* r, model::Inst_tag* o, int k, int n);

// Facilities of the same family that the model does not call.
void change_br_to_add(model::Inst_tag* r);
void nullify_branch(model::Inst_tag* r);

// 1 for instruction forms that are always microcoded.
int check_micro(std::uint32_t word);
int check_micro_multiple(std::uint32_t word);
