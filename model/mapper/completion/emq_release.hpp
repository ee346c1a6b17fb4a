// The ERAT-miss-queue release an ending operation starts.
#pragma once

#include "kernel/method.hpp"

namespace model::completion {

// Starts the release of the operation's entry on the mapper, at once and with
// the spawner's order, on a small record (ref) that takes from the
// operation's record, as a spawn does, the few fields the release reads: the
// entry it holds, its id, thread, access kind, prefetch mark and address.
void start_emq_release(kernel::Target map);

}  // namespace model::completion
