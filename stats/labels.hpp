// The label tables the report's sections print: execution-unit names, and the
// stream-prefetch event (slots 0 to 199) and load-store reject-reason (200 to
// 299) labels.
#pragma once

#include <array>

namespace stats {

inline constexpr const char* unit_name[10] = {"",      "ALU",  "ROTATOR", "MULTIPLIER", "DIVIDER",
                                              "SPR",   "POPCNT", "AGEN", "ST_DATA",    "UNKNOWN"};

// Prefetch labels come filled with blanks to their column width; null marks an
// empty slot.
inline constexpr int kStatLabels = 300;
extern const std::array<const char*, kStatLabels> stat_label;

}  // namespace stats
