// Per-cycle event-pattern statistics: how many pending-event slots a cycle
// ends with, their total, and the pattern of events within each cycle.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct DamageStats {
  std::int32_t slot[8];
  std::int32_t pending;
  std::int64_t histogram[9];  // cycles by the number of non-empty slots
  std::int64_t table[9][8];   // by that number and the slot total capped at 7
  std::string pattern = "0";
  std::vector<std::pair<std::string, std::int64_t>> patterns;  // in order of first appearance
};
const DamageStats& damage_stats();

// phase 0 records one event, phase 1 ends a cycle (mode 2 also counts its
// pattern); other phases do nothing. Returns 1.
int damage(int kind, int flag_b, int flag_c, int ignored, int phase, int mode);
