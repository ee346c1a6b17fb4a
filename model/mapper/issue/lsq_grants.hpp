// The LRQ and SRQ allocation grants, a step of the FX/LS manager's cycle: each
// cycle they move the allocation rings forward (four threads: grant real
// entries per thread). The manager runs the function lsq_grants() holds,
// grant_lsq_entries unless a test puts another in its place.
#pragma once

#include "model/common/common.hpp"

namespace model::issue {

using LsqGrants = void (*)(mapper& m);

// The grants (lsq_grants/).
void grant_lsq_entries(mapper& m);

// The function the manager runs for the grants.
LsqGrants& lsq_grants();

}  // namespace model::issue
