#include "model/front/fetch_stats/issue_windows.hpp"

namespace model::fetch_stats {
namespace {

// The nearest cycle back, 1 to Reach, in which the unit of a ring of stamps
// issued (slot c mod N holds c when it issued in cycle c); 0 when none did.
// Cycles before 0 hold no issue. Every cycle of the reach is tested, from the
// farthest, without a branch: which of them holds an issue changes from
// cycle to cycle.
template <std::int64_t Reach, std::size_t N>
std::int64_t nearest_issue(const Tstamp_tag (&stamps)[N], std::int64_t now) {
  constexpr std::int64_t kSize = static_cast<std::int64_t>(N);
  static_assert(Reach < kSize);
  const std::int64_t base = now % kSize;
  std::int64_t nearest = 0;
  for (std::int64_t j = Reach; j >= 1; --j) {
    const std::int64_t slot = base >= j ? base - j : base - j + kSize;
    const bool issued = j <= now && stamps[slot].tstamp == now - j;
    nearest = issued ? j : nearest;
  }
  return nearest;
}

// Entries j - 1 to Entries - 1 of a family count a cycle whose nearest issue
// was j cycles back; none counts when j is 0, and the family is left alone.
template <std::int64_t Entries>
void count_from(Count_tag* counters, std::int64_t j) {
  if (j == 0) return;
  for (std::int64_t k = 0; k < Entries; ++k) counters[k].count += k + 1 >= j ? 1 : 0;
}

// The nearer of two units' issues, 0 when neither issued.
std::int64_t nearer(std::int64_t a, std::int64_t b) { return a == 0 ? b : b == 0 ? a : a < b ? a : b; }

// The entries each family counts.
constexpr std::int64_t kFxu = 2, kFpu = 4, kCru = 3, kBru = 2, kFlush = 11;

}  // namespace

void sample_issue_windows(stat_& st, std::int64_t now) {
  const std::int64_t fxu0 = nearest_issue<kFxu>(st.fxu_issue[0], now);
  const std::int64_t fxu1 = nearest_issue<kFxu>(st.fxu_issue[1], now);
  count_from<kFxu>(st.POWER_FXU_ISS, nearer(fxu0, fxu1));
  count_from<kFxu>(st.POWER_FXU0_ISS, fxu0);
  count_from<kFxu>(st.POWER_FXU1_ISS, fxu1);
  count_from<kFpu>(st.POWER_FPU0_ISS, nearest_issue<kFpu>(st.fpu_issue[0], now));
  count_from<kFpu>(st.POWER_FPU1_ISS, nearest_issue<kFpu>(st.fpu_issue[1], now));
  count_from<kCru>(st.POWER_CRU_ISS, nearest_issue<kCru>(st.cru_issue, now));
  count_from<kBru>(st.POWER_BRU_ISS, nearest_issue<kBru>(st.bru_issue, now));
  count_from<kFlush>(st.POWER_FLUSH_TIME, nearest_issue<kFlush>(st.any_flush, now));
}

}  // namespace model::fetch_stats
