// Whether a target's rename entry no longer holds the operation's own write.
// A younger writer's release frees the entries of its register's older
// writers, and dispatch may give a freed entry out again (to an operation that
// may since have been flushed). A store-conditional's address op releases its
// dependencies while its group is completing, before the older writers of its
// group end theirs, so such a writer may finish with its entry gone.
#pragma once

#include "model/common/operation.hpp"

namespace model::operands {

// The entry names another operation (`wid` or `trace_reg`).
inline bool given_out_again(const Rename_entry_tag& e, const inst& op) {
  return e.wid != op.id || e.trace_reg != op.trace;
}

// The entry is free or names another operation: the target's value is
// superseded, and the target is dropped.
inline bool superseded(const Rename_entry_tag& e, const inst& op) { return e.valid != 1 || given_out_again(e, op); }

}  // namespace model::operands
