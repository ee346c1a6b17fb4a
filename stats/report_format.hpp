// How the statistics report prints counters and the lines several sections share.
#pragma once

#include <cstdint>

namespace stats {

// A counter printed with a "%d" format: its low 32 bits read as signed.
inline int low32(std::int64_t counter) { return static_cast<int>(static_cast<std::uint32_t>(counter)); }

// A counter in a single-precision ratio: converted as an unsigned 64-bit value.
inline float as_float(std::int64_t counter) { return static_cast<float>(static_cast<std::uint64_t>(counter)); }

// Printed as a line when zor_confidential is above 0.
inline constexpr const char* kConfidentialBanner =
    "\nZOR CONFIDENTIAL - ZOR CONFIDENTIAL - ZOR CONFIDENTIAL - ZOR CONFIDENTIAL\n";

}  // namespace stats
