// The port phase of the readiness scan: the per-unit issue ports, reset and
// set each cycle from the ready counts.
#pragma once

#include "model/common/common.hpp"

namespace model::issue {

// Whether this build has a port phase: every build but the four-thread one.
inline constexpr bool kHasPortPhase = CORVANE_THREADS != 4;

// The port phase: every unit's port reset, then the setters of each unit
// that is not blocked this cycle; op.myside names the unit of each step.
void run_port_phase(mapper& m, inst& op);

}  // namespace model::issue
