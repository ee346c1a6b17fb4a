// Writing the CR queue's entries: placing an operation in one (at dispatch,
// or again after the CR unit released its entry), moving an entry during the
// compaction, and loading a candidate entry into the queue agent's record.
// Source references are copied with reference counting.
#pragma once

#include <cstdint>

#include "kernel/method.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::brcr {

// Places the operation of the agent's record in CR entry z with the given
// `exec`: counts the entry in, gives an SPR-read form its unified issue-queue
// position (a sub-call of the dispatch methods, except with four threads) and
// copies the operation's fields into the entry; the entry's index is left in
// `x`. Runs on the mapper.
kernel::Task<> enter_cr_queue(kernel::Ctx c, std::int64_t z, std::int64_t exec);

// Copies the whole entry `from` to `to` and empties `from` (iid and exec 0).
void move_cr_entry(mapper& map, int to, int from);

// Loads a candidate entry into the queue agent's own record for the issue
// test: the fields the test and the methods it calls read.
void load_candidate(inst& record, const Cr_slot_tag& e);

}  // namespace model::brcr
