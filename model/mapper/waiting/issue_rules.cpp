/*
 * Picks a serialising operation's gap from how its thread's last completion lies against its
 * dispatch.
 */
#include "model/mapper/waiting/issue_rules.hpp"

namespace model::waiting {

bool serialization_passes(const mapper& map, inst& op, Cycle now) {
  const std::int64_t last = map.complete[op.trace].last_cmpl_time;
  const std::int64_t dispatched = op.cycle_dispatched;
  // With dispatch at 100, last 103 gives bound 109; last 95 gives 95 + 3 = 98.
  if (last >= dispatched + 3)
    op.b = 6;
  else if (last > dispatched)
    op.b = 8;
  else
    op.b = last - dispatched + 8;
  const std::int64_t bound = last + op.b;
  return next_to_complete(map, op) && static_cast<std::int64_t>(now) > bound;
}

}  // namespace model::waiting
