// The return path's steps that never wait, as plain functions: the nest
// driver runs them directly, and each is also the body of its method.
#pragma once

#include "kernel/method.hpp"
#include "model/common/common.hpp"

namespace model::return_path {

// Drops the transfers of this cycle that no core queue waits for.
void clean_back_data(gps& g);

// Writes this cycle's announcements and deliveries into the core interface
// record; the agent of c spawns the release of every delivered piece.
void send_back_data(kernel::Ctx c);

}  // namespace model::return_path
