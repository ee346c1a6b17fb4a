// The per-cycle update of a thread's cache-line-buffer count (the fetch
// unit's Bren_ifu_update), which the fetch agent's cycle runs as a function.
#pragma once

#include "kernel/method.hpp"

namespace model::fetch {

// Applies the cycle's charges and releases; false when the releases exceed
// the count, after the error lines: the caller then stops the run with
// stop_after_underflow, a cycle later.
bool apply_clb_traffic(kernel::Ctx c);
kernel::Task<> stop_after_underflow(kernel::Ctx c);

}  // namespace model::fetch
