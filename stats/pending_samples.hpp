// Samples booked in bulk: a sampler that keeps a run of identical samples as
// one count registers the function that adds the count to its rows, and the
// readers of the rows (the report, the reset) have every count added first.
#pragma once

namespace stats {

using AddPending = void (*)();

// Registers `add`, from a sampler's definition at start-up; answers true.
bool keeps_pending_samples(AddPending add);

// Adds the samples every registered sampler holds to their rows.
void add_pending_samples();

}  // namespace stats
