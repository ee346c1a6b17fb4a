// The dispatch-delay rings' sample of every thread, taken once a cycle for
// the statistics step.
#pragma once

#include "kernel/method.hpp"

namespace model {

// Starts this cycle's sample of every thread's delay rings on the mapper. One agent takes it in two turns: started at
// the end of the schedule list, it moves to the end of the list when it runs,
// and samples when the pass reaches it there. So the sample sees the work of
// every agent the pass reaches before it, among them those started after its
// start and before its first turn. Between cycles it stands by
// (kernel/standby.hpp).
void start_delay_sampling(kernel::Target mapper_object);

}  // namespace model
