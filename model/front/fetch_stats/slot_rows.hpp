// The dispatch-slot flags of the statistics live for one cycle: the per-side
// rows (dispatched_slot_uniq, dispatch_stage_slot_uniq: eight sides of 32
// slots) and the core's two rows (dispatched_slot, dispatch_stage_slot: 32
// slots each), by blocks of eight slots, a cache line a block. A dispatch
// marks the block of the slot whose flag it writes, in the core's rows or a
// side's, and the side whose row it writes; the sampling clears only the
// marked blocks, of the core's rows and of the marked sides' rows. What is
// not marked holds zeros: a new statistics object starts with zero rows, and
// both marks start with every side and block so that the first clear covers
// any flag set before the run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace model::fetch_stats {

inline std::uint32_t slot_rows_written = ~std::uint32_t{0};

inline void mark_slot_row(std::int64_t side) { slot_rows_written |= std::uint32_t{1} << side; }

inline bool slot_row_written(std::size_t side) { return (slot_rows_written >> side & 1) != 0; }

// The slots of a block of the core's rows.
inline constexpr std::int64_t kSlotBlock = 8;

inline std::uint32_t slot_blocks_written = ~std::uint32_t{0};

// Slot 0 to 31, as the rows hold.
inline void mark_slot_block(std::int64_t slot) { slot_blocks_written |= std::uint32_t{1} << (slot / kSlotBlock); }

}  // namespace model::fetch_stats
