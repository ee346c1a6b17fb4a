// The answers of the swaps dispatch asked for, as a waiting operation without
// the FX/LS or FP swap watch takes them (a CR operation, a branch).
#pragma once

#include "model/mapper/operands/operand_records.hpp"

namespace model::operands {

// Dispatch asked for a swap of each source whose value was only in the SAR;
// the mailbox answers with the rename entry that holds the value again (or
// the killed mark, after which the SAR bypass reads it at execution). Each
// source whose swap has answered is re-pointed at that entry, and so is its
// copy in `queue` (the operation's queue entry; null when the queue keeps no
// copy), so the recheck at execution finds the value instead of rejecting at
// every try. `unit` names the waiting unit in the debug line. False for an
// answer outside the pool.
bool take_swap_answers(mapper& map, inst& op, Read_tag* queue, const char* unit);

}  // namespace model::operands
