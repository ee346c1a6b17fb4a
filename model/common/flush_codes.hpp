// The type codes of a thread's flush (the fetch unit's and the flush record's
// `type_of_flush`): one code space for the flush requests of the units, the
// dispatch-hold flushes and the balance flushes. One row per code says who
// raises it, how long fetch waits before it restarts, whether decode stays
// held after it and what ends that hold.
#pragma once

#include <cstdint>

namespace model::flush_code {

enum class Raiser : std::uint8_t { request, dispatch_hold, balance };

// What keeps a thread's decode held after a flush of the code.
enum class Hold : std::uint8_t {
  none,         // decode is not held
  released,     // held, and released at the first look
  scoreboard,   // while a special-register write of the thread is outstanding
  drain,        // while the thread's load misses and load-store traffic drain
  long_miss,    // while the thread's long miss is outstanding, at most 320 cycles
};

struct Code {
  std::int64_t code;
  Raiser raiser;
  bool short_restart;  // fetch restarts after the short spin wait
  Hold hold;
  std::int64_t milestone;  // the viewer milestone of a held look (0: none)
  int balance_kind;        // the kind a balance flush is asked for (0: none)
};

inline constexpr Code kCodes[] = {
    {0, Raiser::request, false, Hold::none, 0, 0},
    {1, Raiser::request, false, Hold::none, 0, 0},
    {2, Raiser::request, false, Hold::none, 0, 0},
    {3, Raiser::request, false, Hold::none, 0, 0},
    {4, Raiser::request, false, Hold::none, 0, 0},
    {5, Raiser::request, false, Hold::none, 0, 0},
    {6, Raiser::request, false, Hold::none, 0, 0},
    {7, Raiser::request, false, Hold::none, 0, 0},
    {8, Raiser::request, false, Hold::none, 0, 0},
    {41, Raiser::dispatch_hold, true, Hold::none, 0, 0},
    {42, Raiser::dispatch_hold, true, Hold::none, 0, 0},
    {43, Raiser::dispatch_hold, true, Hold::none, 0, 0},
    {44, Raiser::dispatch_hold, true, Hold::scoreboard, 700, 0},
    {45, Raiser::dispatch_hold, true, Hold::drain, 701, 0},
    {46, Raiser::dispatch_hold, true, Hold::drain, 702, 0},
    {50, Raiser::balance, false, Hold::released, 0, 1},
    {51, Raiser::balance, false, Hold::none, 0, 2},
    {52, Raiser::balance, false, Hold::none, 0, 3},
    {53, Raiser::dispatch_hold, true, Hold::none, 0, 0},
    {54, Raiser::balance, false, Hold::none, 0, 4},
    {55, Raiser::dispatch_hold, false, Hold::none, 0, 0},
    {56, Raiser::balance, false, Hold::long_miss, 703, 5},
    {57, Raiser::dispatch_hold, true, Hold::none, 0, 0},
    {59, Raiser::dispatch_hold, true, Hold::none, 0, 0},
    {60, Raiser::balance, false, Hold::none, 0, 6},
    {61, Raiser::dispatch_hold, false, Hold::none, 0, 0},
    {62, Raiser::balance, false, Hold::long_miss, 703, 7},
};

// The codes that dispatch raises by name.
inline constexpr std::int64_t kSprScoreboard = 44;  // an SPR write the op reads is outstanding
inline constexpr std::int64_t kIsyncDrain = 45;
inline constexpr std::int64_t kSyncDrain = 46;
inline constexpr std::int64_t kBalanceSelfData = 55;         // the balance decision flushes the rejecting thread
inline constexpr std::int64_t kBalanceSelfTranslation = 61;
inline constexpr std::int64_t kBiqShort = 57;                // an expanded op short of BIQ entries

// The milestone of a long-miss hold that only a page-table fetch keeps.
inline constexpr std::int64_t kPageTableHoldMilestone = 704;

// The row of a code; nullptr for a code outside the table.
constexpr const Code* find(std::int64_t code) {
  for (const Code& c : kCodes)
    if (c.code == code) return &c;
  return nullptr;
}

// Decode stays held after a flush of the code until the hold test releases it.
constexpr bool holds_decode(std::int64_t code) {
  const Code* c = find(code);
  return c != nullptr && c->hold != Hold::none;
}

constexpr bool short_restart(std::int64_t code) {
  const Code* c = find(code);
  return c != nullptr && c->short_restart;
}

constexpr bool balance(std::int64_t code) {
  const Code* c = find(code);
  return c != nullptr && c->raiser == Raiser::balance;
}

// The code of a balance flush of kind 1 to 7; 0 for another kind.
constexpr std::int64_t balance_code(std::int64_t kind) {
  for (const Code& c : kCodes)
    if (c.balance_kind == kind && kind != 0) return c.code;
  return 0;
}

static_assert(balance_code(5) == 56 && balance_code(7) == 62);
static_assert(holds_decode(44) && holds_decode(50) && !holds_decode(51) && !holds_decode(57));

}  // namespace model::flush_code
