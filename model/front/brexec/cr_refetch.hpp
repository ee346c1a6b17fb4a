// The refetch of a return from interrupt or a system call: when it finishes,
// its thread flushes and fetches again everything from its oldest younger
// group on.
#pragma once

#include "kernel/method.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::brexec {

// True for `rfi`/`rfid` and for `sc` whose instruction word's low bits are not 01.
bool refetching_kind(const inst& op);

// Requests the flush of the operation's thread from its oldest younger group
// in the GCT on (with an expansion of kind 1: from after the expansion's last
// operation) and leaves the last surviving id in `flushed_last_cycle`; 0 and
// no request when the thread has no younger group. Runs on the branch unit.
kernel::Task<> refetch_younger_groups(kernel::Ctx c);

}  // namespace model::brexec
