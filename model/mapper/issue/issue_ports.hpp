// The port phase of the readiness scan: the per-unit issue ports, reset and
// set each cycle from the ready counts.
#pragma once

#include "model/common/common.hpp"

namespace model::issue {

// Whether this build has a port phase: every build but the four-thread one.
inline constexpr bool kHasPortPhase = CORVANE_THREADS != 4;

// A set of the port phase's kinds of unit.
struct UnitKinds {
  bool lsu, fxu, fpu;
};

// The port phase: every unit's port reset, then the setters of each unit
// that is not blocked this cycle; op.myside names the unit of each step. The
// idle kinds, whose setters have nothing to do this cycle (each ready count
// they read is zero, and the phase's debug lines are off), do not run them:
// they would assign no port, and their writes of the scratch are left as
// they would leave them.
void run_port_phase(mapper& m, inst& op, UnitKinds idle);

}  // namespace model::issue
