// An op entering the FX/LS or the FP/VSX issue queue takes its unified-queue
// position and its order among the ops dispatched with it (uniq_order); four
// threads take no position, only the order among the ops of their half
// dispatched this cycle.
#pragma once

#include "kernel/method.hpp"

namespace model::issue {

kernel::Task<> take_unified_position(kernel::Ctx c);

}  // namespace model::issue
