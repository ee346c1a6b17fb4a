// The register-cache read test of a waiting operation, for its wait loop to
// run as a function.
#pragma once

#include "kernel/method.hpp"

namespace model {

// Re-points each source whose entry was given away by a castout at its SAR
// entry (the body of the method check_reads_amc).
void check_reads_amc(kernel::Ctx c);

}  // namespace model
