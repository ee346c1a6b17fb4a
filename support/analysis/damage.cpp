/*
 * Keeps one global DamageStats that damage() feeds: event calls build up the slots, the pending
 * count and the pattern string, and each end-of-cycle call folds them into the totals and resets
 * them.
 */
#include "support/analysis/damage.hpp"

#include <algorithm>

namespace {

DamageStats stats;

constexpr int kSumCap = 7;

void end_cycle(int mode) {
  int used = 0, sum = 0;
  for (std::int32_t& s : stats.slot) {
    if (s > 0) {
      ++used;
      sum += s;
    }
    s = 0;
  }
  stats.pending = 0;
  ++stats.histogram[used];
  ++stats.table[used][std::min(sum, kSumCap)];
  if (mode == 2) {
    auto known = std::find_if(stats.patterns.begin(), stats.patterns.end(),
                              [](const auto& entry) { return entry.first == stats.pattern; });
    if (known != stats.patterns.end())
      ++known->second;
    else
      stats.patterns.emplace_back(stats.pattern, 1);
  }
  stats.pattern = "0";
}

void event(int kind, int flag_b, int flag_c) {
  if ((kind == 4 || kind == 5) && flag_b == 1) {
    --stats.pending;
    stats.pattern += 'r';
  }
  if (flag_c == 1) {
    stats.pattern += 'a';
    // Wraps a negative count into 0 to 7: pending -1 gives 999 % 8 = 7. The count is used before
    // this event raises it.
    if (stats.pending < 0) ++stats.slot[((stats.pending + 1000) % 8 + 8) % 8];
    ++stats.pending;
  }
}

}  // namespace

const DamageStats& damage_stats() { return stats; }

int damage(int kind, int flag_b, int flag_c, int, int phase, int mode) {
  if (phase == 1)
    end_cycle(mode);
  else if (phase == 0)
    event(kind, flag_b, flag_c);
  return 1;
}
