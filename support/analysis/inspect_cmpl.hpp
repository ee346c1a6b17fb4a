// The completion-table group at which a balance flush of one thread would cut.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

// Scans the first `cmpl_size` entries of the mapper's completion table, orders
// each thread's groups by group id (newest first) and walks `thread`'s groups
// by `balance_flush_number`, `flush_middle_milli` and `keep_oldest_groups`.
// Returns the chosen group's instruction id and stores its group id in `out`;
// 0, with `out` untouched, when no group qualifies.
std::int64_t inspect_cmpl(const decltype(model::mapper::cmpl)& cmpl, int thread, int ignored, std::int64_t* out);
