// The end of every schedule list: the next of a list's last agent and the
// head of an empty list (the first agent's prev and an empty list's tail stay
// null). Its time is past every pass's next time and is not a sleeper's, so
// the pass leaves a list at it among the agents that are not due, and a run
// of sleepers stops at it without a null test. Nothing writes it.
#pragma once

#include "kernel/agents.hpp"

namespace kernel {

extern Agent list_end;

}  // namespace kernel
