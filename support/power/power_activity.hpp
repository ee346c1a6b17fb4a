// The power activity vector: 400 values taken from the statistics object's
// power counters, of which positions 0 .. 351 are filled.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

inline constexpr int kPowerValues = 400;
inline constexpr int kPowerPositions = 352;

// Fills positions 0 .. 351 from `out` (210 .. 351 with 0). The Cosk-generation
// model mode changes positions 109 and 135.
void power_fill_stats(const model::stat_& out, std::int32_t* values);

// Whether a position takes part in the toggle vector.
bool power_position_selected(int position);
