// Steps shared by the expanders of cracked and millicoded instructions, which
// place an instruction's further operations into the group being formed.
#pragma once

#include "kernel/method.hpp"
#include "model/front/decode/decode_support.hpp"

namespace model::decode {

// Opens the group's dispatch-group record when the group has none yet
// (assigned_next_grup 0); a result of the mapper's other than 1 is runtime
// error 15. The caller tests kernel::failed() after it.
void open_group_record(kernel::Ctx c);

// Counts a special-register reader of the group; false for an spr_group
// outside the three counts.
bool count_spr_reader(ifetch_unit& u, const Inst_tag& r);

// Counts an operation's decode slot, in the unit and in the mapper, unless
// bit 5 of its etype (or, where the caller says so, bit 21 of its
// issue_flag) lets it join without one.
void take_decode_slot(ifetch_unit& u, mapper& map, const Inst_tag& r, bool issue_flag_frees);

// Starts an operation's dispatch agent on the mapper: its inst holds the
// running agent's same-named fields with the instruction record's over them,
// written once, and `seq_mark_shift` (how far completion-trace marks moved
// the record's expand_seq from the operation's place).
void spawn_dispatch(kernel::Target mapper, const Inst_tag& r, std::int64_t seq_mark_shift = 0);

// Starts the operation's dispatch agent from its record as it stands, in the
// group being formed.
void start_operation(ifetch_unit& u, const Inst_tag& r);

}  // namespace model::decode
