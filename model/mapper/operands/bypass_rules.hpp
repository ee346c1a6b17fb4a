// Delay rules that the source test at issue and the recheck at execution
// share: the delay of a value moved from a special register and the rule of a
// short forward branch over a condition register.
#pragma once

#include <cstdint>

#include "model/mapper/operands/operand_records.hpp"

namespace model::operands {

// The bypass delay of a value that a move from a special register writes
// (the source entry has `mfspr` set), or -1 for a kind that has no rule.
std::int64_t mfspr_delay(const inst& op, const Rename_entry_tag& r);

// A source the short-forward-branch rule concerns: a condition-register
// source of an operation marked `bcp8`. The entry's pool is asked first: only
// such a source needs the operation's `bcp8`, which lies on a line of its
// record that a waiting operation's cycle otherwise leaves unread.
inline bool short_branch_source(const inst& op, const Rename_entry_tag& r) {
  if (r.raw_reg != kCrPool) [[likely]]
    return false;
  return op.bcp8 != 0;
}

// The short-forward-branch rule: an operation marked `bcp8` 1 to 9 reads a
// condition-register source through its signal stamp three cycles on.
// Returns false for a `bcp8` value that has no rule.
bool short_branch_rule(const inst& op, const Rename_entry_tag& r, std::int64_t& x, std::int64_t& rename_written);

}  // namespace model::operands
