// The LRQ and SRQ allocation grants, a step of the FX/LS manager's cycle: each
// cycle they move the allocation rings forward (four threads: grant real
// entries per thread). The grants unit installs its function at start-up;
// until then the function that stands for them stops the run with their name,
// as a method's placeholder does.
#pragma once

#include "model/common/common.hpp"

namespace model::issue {

using LsqGrants = void (*)(mapper& m);

// The function the manager runs for the grants.
LsqGrants& lsq_grants();

}  // namespace model::issue
