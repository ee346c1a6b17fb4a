// The end of every schedule list: the next of a list's last agent and the
// head of an empty list (the first agent's prev and an empty list's tail stay
// null). Its time is past every pass's next time and is not a sleeper's, so
// the pass leaves a list at it among the agents that are not due, and a run
// of sleepers stops at it without a null test. Nothing writes it.
#pragma once

#include "kernel/agents.hpp"

namespace kernel {

extern Agent list_end;

// Visits the agents of schedule list l in list order, each sleeper of a run
// where its run stands.
template <class Visit>
void for_each_agent_of(int l, Visit visit) {
  for (Agent* a = schedule_list(l).head; a != &list_end; a = a->next) {
    if (!stands_in(*a)) {
      visit(*a);
      continue;
    }
    for (Agent* s = a->run_head; s; s = s->next) visit(*s);
  }
}

}  // namespace kernel
