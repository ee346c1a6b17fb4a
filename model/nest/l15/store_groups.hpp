// Scans of the L1.5 store queue that gathering and stage 0 share, and the
// close of gathering.
#pragma once

#include "model/nest/l15/l15.hpp"

namespace model::l15 {

// True when no entry of the L1.5 store queue holds a command (its prefetch
// copies are not looked at): there is no sync, no store group and no store
// to step.
bool store_queue_empty(const gps& g);

// The oldest queued sync request (a `sub_cmd` above 5; the later entry on
// equal ids); -1 when none is queued.
int oldest_sync(const gps& g);

// Closes the store groups whose gathering time is over; a plain function (it
// never waits) that the nest driver runs directly, also the body of its method.
void inspect_gather(gps& g, gpsctrlx& d);

}  // namespace model::l15
