// The last admission test of a dispatch group: every target of every op of
// the group finds a filled rail of its class (the unified-mapper rails first,
// except with four threads).
#pragma once

#include "model/mapper/dispatch/admission.hpp"

namespace model::dispatch {

struct RailTest {
  enum Outcome { filled, empty, no_rule } outcome;  // no_rule: a runtime error of the LK/CT rule
  RejectRow row;                                    // the empty rail's reject row
};

// Looks at the rails in op order and class order; sets lj_rename and the
// rename stall code, and leaves the rail in the leader's scratch words.
RailTest test_rails(const Dispatch& d);

}  // namespace model::dispatch
