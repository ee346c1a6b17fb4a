// What the methods behind the L2 arrays share: the read/claim machine of the
// operation that starts in the arrays, and the checks of the reload-bus and
// line-state tables that the array scheduling makes at its first L2 cycle.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {

// The lowest-numbered L2 read/claim machine serving command `cmd` of request
// `id`, or -1.
inline std::int64_t machine_of_operation(gps& g, std::int64_t cmd, std::int64_t id) {
  const auto& machines = l2_machines(g);
  for (std::int64_t x = 0; x < size_of(machines); ++x)
    if (machines[x].cmd == cmd && machines[x].request_id == id) return x;
  return -1;
}

// Ends the run with a message naming the entry when the reload-bus pattern
// `reload_bus_req` holds a beat in the read's own cycle, a booking held past
// the reload bus's rings, another number of data beats than an L2 read sends,
// a booking that a read started later would put on a beat untested or a
// booking after the data record of the read's last beat, or
// when the sector order `L2_reload_opt3` holds a sector outside 0
// to 3 or a row whose two beats carry one 64-byte half of the line twice (all
// 0 until the parameter file sets them).
void refuse_unusable_reload_tables(const gps& g);

// Ends the run with a message naming the entry when a row of the line-state
// transition table `L2_state_transition` that the build's hits consult holds
// no next L2 state, an L1.5 state outside 1 to 8 or a recency action outside
// 0 to 3 (all 0 until the parameter file sets them).
void refuse_unusable_state_transitions(const gps& g);

}  // namespace model::nest
