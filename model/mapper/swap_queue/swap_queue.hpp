// The swap agent's last cycle, written apart from its queue and bank stages.
#pragma once

#include "kernel/method.hpp"

namespace model::swap_queue {

// The final step (T + 5): the duplicate check, the castout and row checks,
// the hit or the victim with its castout, the swap-in and the install. The
// swap ends in this cycle.
kernel::Task<> final_step(kernel::Ctx c);

}  // namespace model::swap_queue
