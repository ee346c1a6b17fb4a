// The direction tables of the branch unit: the local table BHT, the global
// table GHT and the selector ARB. Their index formulas (shared by the fetch
// read and the update), their banks, the transitions of their two-bit states
// and the search of the 4-entry write queues.
#pragma once

#include <cstdint>
#include <type_traits>

#include "model/front/branch/groups.hpp"

namespace model::branch {

inline constexpr std::int64_t kLocalMask = std::extent_v<decltype(br_unit::BHT)> - 1;
inline constexpr std::int64_t kGlobalMask = std::extent_v<decltype(br_unit::GHT)> - 1;
inline constexpr std::int64_t kSelectorMask = std::extent_v<decltype(br_unit::ARB)> - 1;
static_assert(((kLocalMask + 1) & kLocalMask) == 0 && ((kGlobalMask + 1) & kGlobalMask) == 0 &&
                  ((kSelectorMask + 1) & kSelectorMask) == 0,
              "direction tables are indexed by masks");

// The global history folded into 11 bits.
inline std::int64_t history_fold(std::int64_t h) { return (h ^ (h >> 9)) & 0x7ff; }

struct DirectionIndices {
  std::int64_t b, g, g2, a, lht, lbt;
};

// The instruction word of address `a`.
inline std::int64_t address_word(std::int64_t a) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) >> 2);
}

// The local table's index of the branch at address `a`: the address alone.
inline std::int64_t local_index(std::int64_t a) { return address_word(a) & kLocalMask; }

// The table indices of the branch at address `a` under the global history `h`.
inline DirectionIndices direction_indices(std::int64_t a, std::int64_t h) {
  const std::int64_t word = address_word(a);
  const std::int64_t hashed = word ^ (history_fold(h) << 3);
  return {.b = local_index(a),
          .g = hashed & kGlobalMask,
          .g2 = (word ^ ((h & 0x7ff) << 3)) & kGlobalMask,
          .a = hashed & kSelectorMask,
          .lht = word & 0x3ff,
          .lbt = word & 0x1ff};
}

// The bank of a table index; a fetch read and a write of the same cycle must
// not share one.
inline std::int64_t bank(std::int64_t index) {
  if constexpr (CORVANE_THREADS == 4)
    return (index >> 3) & 0xf;
  else
    return (index >> 5) & 7;
}

// States of the direction and selector words: bit 0 is the predicted
// direction (taken, or the global table); 3 and 2 are the saturated states.
inline constexpr std::int64_t kStates = 4;
inline constexpr std::int64_t kSaturatedUp = 3;
inline constexpr std::int64_t kSaturatedDown = 2;

// The state after an outcome (1 taken / toward the global table, 0 not taken
// / toward the local table), by the parameter file's state table. A state or
// outcome outside the table is a bad value.
inline std::int64_t transition(const Trans_tag (&table)[2][4], std::int64_t outcome, std::int64_t state, Bad& bad) {
  if (outcome < 0 || outcome > 1 || state < 0 || state >= kStates) {
    bad = bad_here();
    return state;
  }
  return table[outcome][state].trans;
}

// The update mask of a branch record (its `rejected`), per table: the wanted
// write, and why it was blocked (a same-bank fetch read with the record at
// stage 4 or at another stage, or a planned write of the cycle).
struct TableBits {
  std::int64_t want, read_at_4, read_other, planned;
};
inline constexpr TableBits kBht{0x1, 0x4, 0x10, 0x20};
inline constexpr TableBits kGht{0x2, 0x8, 0x40, 0x80};
inline constexpr TableBits kSelector{0x100, 0x200, 0x400, 0x800};

// A record stage of 100 or more marks a retried write, whose indices are
// preset; 101 a retry after more than two blocked attempts.
inline constexpr std::int64_t kRetryStage = 100;
inline constexpr std::int64_t kThirdRetryStage = 101;

// Refuses a state table with an entry outside the states (it would be used as
// an index later): prints the entry and ends the run.
void refuse_bad_state_tables(const br_unit& bru);

// The write-queue entry of a table index that an earlier branch queued at
// least two cycles ago: the newest such, the higher entry on equal stamps; -1
// when there is none.
template <class Entry>
int queued_entry(const Entry (&q)[4], std::int64_t Entry::*index, std::int64_t value, std::int64_t now) {
  int found = -1;
  for (int x = 0; x < 4; ++x) {
    if (q[x].*index != value || q[x].tstamp + 2 > now) continue;
    if (found < 0 || q[x].tstamp >= q[found].tstamp) found = x;
  }
  return found;
}

}  // namespace model::branch
