// The thread's effective-address table (the mapper's complete[t].eat) as the
// fetch unit counts it.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

namespace model::fetch {

// Entries in use at cycle now: held ones (iid set, acquired) and released
// ones up to and including their release cycle, when they are not yet
// reusable (an entry released by a flush counts in the flush cycle).
std::int64_t eat_entries_in_use(const Thread_complete_tag& table, std::int64_t now);

}  // namespace model::fetch
