// Reading a generator's state back from its draws.
#pragma once

#include <cmath>
#include <cstdint>

#include "support/random/park_miller.hpp"

// A real draw over [0, kWholeState) is the generator's new state itself.
inline constexpr double kWholeState = 1.0 / random_detail::kScale;

inline std::int32_t as_state(double draw) { return static_cast<std::int32_t>(std::llround(draw)); }

inline std::int32_t step(std::int32_t state) { return random_detail::step16807(state); }
