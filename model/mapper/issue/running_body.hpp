// A running body's object and agent data are never null. Told so, the
// compiler finds the mapper and the op's record after each co_await at a
// fixed offset from the frame's pointers, in place of the null test of the
// context's accessors worked out again.
#pragma once

#include "kernel/method.hpp"

namespace model::issue {

inline void assume_running_body(const kernel::Ctx& c) {
  __builtin_assume(c.object != nullptr);
  __builtin_assume(c.agent_data != nullptr);
}

}  // namespace model::issue
