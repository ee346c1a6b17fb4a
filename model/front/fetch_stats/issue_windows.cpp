#include "model/front/fetch_stats/issue_windows.hpp"

#include <algorithm>

namespace model::fetch_stats {
namespace {

// The nearest cycle back, 1 to reach, in which the unit of a ring of stamps
// issued (slot c mod N holds c when it issued in cycle c); 0 when none did.
// The slot steps back one per cycle instead of a division per cycle.
template <std::size_t N>
std::int64_t nearest_issue(const Tstamp_tag (&stamps)[N], std::int64_t now, std::int64_t reach) {
  constexpr std::int64_t kSize = static_cast<std::int64_t>(N);
  const std::int64_t last = std::min(reach, now);  // cycles before 0 hold no issue
  std::int64_t slot = (now - 1) % kSize;
  for (std::int64_t j = 1; j <= last; ++j) {
    if (stamps[slot].tstamp == now - j) return j;
    slot = slot == 0 ? kSize - 1 : slot - 1;
  }
  return 0;
}

// Entries j - 1 to entries - 1 of a family count a cycle whose nearest issue
// was j cycles back.
void count_from(Count_tag* counters, std::int64_t entries, std::int64_t j) {
  if (j == 0) return;
  for (std::int64_t k = j - 1; k < entries; ++k) ++counters[k].count;
}

// The nearer of two units' issues, 0 when neither issued.
std::int64_t nearer(std::int64_t a, std::int64_t b) { return a == 0 ? b : b == 0 ? a : std::min(a, b); }

// The entries each family counts.
constexpr std::int64_t kFxu = 2, kFpu = 4, kCru = 3, kBru = 2, kFlush = 11;

}  // namespace

void sample_issue_windows(stat_& st, std::int64_t now) {
  const std::int64_t fxu0 = nearest_issue(st.fxu_issue[0], now, kFxu);
  const std::int64_t fxu1 = nearest_issue(st.fxu_issue[1], now, kFxu);
  count_from(st.POWER_FXU_ISS, kFxu, nearer(fxu0, fxu1));
  count_from(st.POWER_FXU0_ISS, kFxu, fxu0);
  count_from(st.POWER_FXU1_ISS, kFxu, fxu1);
  count_from(st.POWER_FPU0_ISS, kFpu, nearest_issue(st.fpu_issue[0], now, kFpu));
  count_from(st.POWER_FPU1_ISS, kFpu, nearest_issue(st.fpu_issue[1], now, kFpu));
  count_from(st.POWER_CRU_ISS, kCru, nearest_issue(st.cru_issue, now, kCru));
  count_from(st.POWER_BRU_ISS, kBru, nearest_issue(st.bru_issue, now, kBru));
  count_from(st.POWER_FLUSH_TIME, kFlush, nearest_issue(st.any_flush, now, kFlush));
}

}  // namespace model::fetch_stats
