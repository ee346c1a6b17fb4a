// Register numbers as dispatch sees them: a unified number n names register
// n mod 100 of class n / 100; numbers from 900 on name no register.
#pragma once

#include <cstdint>

namespace model::dispatch {

constexpr std::int64_t kNoRegisterField = 999999999;  // an operation's register field that names none

// The register classes of the unified numbering.
enum RegClass : std::int64_t { kGpr = 0, kFpr = 1, kCr = 2, kLkct = 3, kXer = 4, kFpscr = 5, kNon = 6, kVmx = 8 };

// The class of a register as the dispatch-group record counts it: 7 becomes 6
// and the vector class 8 becomes 7.
inline std::int64_t group_class(std::int64_t n) {
  const std::int64_t k = n / 100;
  return k == 7 ? 6 : k == 8 ? 7 : k;
}

}  // namespace model::dispatch
