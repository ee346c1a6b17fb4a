// The confirmation of a stream that an access hit: the stream is held for
// the update's five cycles, then advanced by one position (two for a fuzzy
// one-line hit), its touch columns moved and refilled by its ramps, and the
// streams that now duplicate it cleared.
#pragma once

#include "kernel/method.hpp"

namespace model::prefetch {

// Runs on the access's record with the stream hit in `stream`.
kernel::Task<> confirm_and_advance(kernel::Ctx c);

}  // namespace model::prefetch
