// The dispatch-delay rings' sample of every thread, taken once a cycle for
// the statistics step.
#pragma once

#include "kernel/method.hpp"

namespace model {

// Starts this cycle's sample of every thread's delay rings on the mapper. Two agents take it: the first, started at
// the end of the schedule list, starts the second at the end of the list when
// it runs, and the second samples. So the sample sees the work of every agent
// the pass reaches before the second, among them those started after the
// first and before it ran.
void start_delay_sampling(kernel::Target mapper_object);

}  // namespace model
