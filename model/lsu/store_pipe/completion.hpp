// The completed store, after its group has completed: its completion
// bookkeeping, the store-merge queue of the L1 data cache and the hand-off
// to the L1's store drain or to the agent that waits for its merge entry.
#pragma once

#include "kernel/method.hpp"

namespace model::store {

// The completion bookkeeping, the end of an operation without a store, the
// completed-SRQ count, the merge queue, the early SRQ release and the
// hand-off; takes over the operation's frame.
kernel::Task<> complete_store(kernel::Ctx c);

// The store-merge queue: a completed store waits while the queue is above
// its limit, then joins the open entry of its 16-byte block or opens one (a
// store that may not merge opens it closed). It leaves the L1's `merged`,
// `merged_id`, `merged_tr` and `merged_entry` set, and `u` 1 for a store that
// may merge. With the limit 0 no store merges and no entry is opened.
kernel::Task<> enter_merge_queue(kernel::Ctx c);

}  // namespace model::store
