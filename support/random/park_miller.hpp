// The generator step shared by every random stream, and the conversions of its
// draws to integers.
#pragma once

#include <cstdint>
#include <limits>

namespace random_detail {

// Scales a state to (0, 1): the constant as written, not 1 / (2^31 - 1).
inline constexpr double kScale = 4.656612875e-10;

// One step of a 31-bit state from its 16-bit halves. It equals 16807 * x mod
// (2^31 - 1) except when the first 32-bit sum carries (then it is 2 less).
std::int32_t step16807(std::int32_t x);

// Truncation toward zero; a value outside the range (or NaN) gives the lowest
// value of the type, as the processor's own conversion does.
template <class Int>
Int truncate_toward_zero(double v) {
  constexpr double lowest = static_cast<double>(std::numeric_limits<Int>::min());
  if (v > lowest - 1.0 && v < -lowest) return static_cast<Int>(v);
  return std::numeric_limits<Int>::min();
}

}  // namespace random_detail
