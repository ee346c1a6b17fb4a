// The per-side dispatch-slot flags of the statistics (dispatched_slot_uniq,
// dispatch_stage_slot_uniq: eight sides of 32 slots) live for one cycle.
// A dispatch marks the side whose row it writes, and the sampling reads and
// clears only the marked rows, not all eight. A row not marked holds zeros: a new
// statistics object starts with zero rows, and the mark starts with every
// side so that the first clear covers any row set before the run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace model::fetch_stats {

inline std::uint32_t slot_rows_written = ~std::uint32_t{0};

inline void mark_slot_row(std::int64_t side) { slot_rows_written |= std::uint32_t{1} << side; }

inline bool slot_row_written(std::size_t side) { return (slot_rows_written >> side & 1) != 0; }

}  // namespace model::fetch_stats
