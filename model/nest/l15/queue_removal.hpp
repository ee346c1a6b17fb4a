// The delete of a core-queue entry, which the queue deletes and the fetch
// cancellation share.
#pragma once

#include <cstdint>

#include "model/nest/l15/l15.hpp"

namespace model::l15 {

// True for the number of one of the 19 core queues.
bool is_core_queue(std::int64_t queue);

// Deletes entry `entry` of core queue `queue`: the later entries move down
// one place and the freed last slot gets `cmd` 0; an entry the queue does not
// hold stops the run.
void delete_core_entry(gps& g, std::int64_t queue, std::int64_t entry);

}  // namespace model::l15
