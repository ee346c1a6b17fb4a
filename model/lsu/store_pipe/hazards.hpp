// The hazards a translated store looks for among the executed younger loads
// of its thread, and the flush steps they and the shadow-load flush share.
#pragma once

#include <cstdint>

#include "kernel/method.hpp"
#include "model/lsu/fx_pipes/pipe.hpp"

namespace model::store {

// The dcbz and store-hits-load checks of a translated store: a hit flushes
// the younger work, and the store either goes on or ends in the flush of its
// own group (it does not come back then).
kernel::Task<> check_load_hazards(kernel::Ctx c);

// A flush request from the operation's point z: the statistics of a flush in
// the given POWER_FLUSH column, then the thread's fetch unit and the mapper
// learn of it.
void count_flush(fx::View& v, int column);
kernel::Task<> request_flush(kernel::Ctx c);

// The end of an operation whose own work the flush covers: one cycle, the
// fetch unit's flush state reset, and the common end.
kernel::Task<> end_after_flush(kernel::Ctx c);

}  // namespace model::store
