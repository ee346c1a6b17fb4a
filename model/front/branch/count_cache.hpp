// The count cache's shapes that its prediction and its update share: the
// table masks, the history fold of its hashed index, the prediction codes and
// the fields of what a prediction read (a branch's guess_info.cnt_imfo).
#pragma once

#include <cstdint>
#include <type_traits>

#include "model/front/branch/groups.hpp"

namespace model::branch::count_cache {

inline constexpr std::int64_t kHashedMask = std::extent_v<decltype(L1Icache::cnt_cache)> - 1;
inline constexpr std::int64_t kAddressedMask = std::extent_v<decltype(L1Icache::cnt_cache2)> - 1;

// The global history folded for the hashed index.
inline std::int64_t history_fold(std::int64_t h) { return h ^ ((h >> 9) & 0x7fffff); }

// The hashed-table index of a fetch address under a history word.
inline std::int64_t hashed_index(std::int64_t fetch_addr, std::int64_t h) {
  return ((fetch_addr >> 5) ^ history_fold(h)) & kHashedMask;
}

// Prediction codes: which tables were read and which was chosen.
enum Code : std::int64_t {
  kHashedOnly = 1,
  kAddressedOnly = 2,
  kHashedChosen = 3,
  kAddressedChosen = 4,
  kNeitherRead = 5
};

// cnt_imfo: bits 0..4 the selector, 5..9 the hashed table's confidence, 10..14
// the addressed table's, bit 22 the pattern cache owning the addressed entry.
inline constexpr std::int64_t kPatternOwned = std::int64_t{1} << 22;
inline std::int64_t read_select(std::int64_t imfo) { return imfo & 0x1f; }
inline std::int64_t read_confidence(std::int64_t imfo) { return (imfo >> 5) & 0x1f; }
inline std::int64_t read_confidence2(std::int64_t imfo) { return (imfo >> 10) & 0x1f; }

}  // namespace model::branch::count_cache
