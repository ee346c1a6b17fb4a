// The return path's steps that never wait, as plain functions: the nest
// driver runs them directly, and each is also the body of its method.
#pragma once

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/nest/l15/l15.hpp"

namespace model::return_path {

// True when a reload stands on bus 0 or 1 in cycle t. Without one the reload
// step (`reload_back_data`) only leaves the words of its walk, which
// pass_reload_buses leaves in its place.
bool reload_coming(const gps& g, l15::Cycle t);
void pass_reload_buses(gpsctrlx& d, l15::Cycle t);

// Drops the transfers of this cycle that no core queue waits for.
void clean_back_data(gps& g);

// Writes this cycle's announcements and deliveries into the core interface
// record; the agent of c spawns the release of every delivered piece.
void send_back_data(kernel::Ctx c);

}  // namespace model::return_path
