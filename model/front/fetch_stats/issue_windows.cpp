#include "model/front/fetch_stats/issue_windows.hpp"

#include <iterator>

namespace model::fetch_stats {
namespace {

// A ring of stamps: slot c mod size holds c when the unit issued in cycle c.
struct Ring {
  const Tstamp_tag* stamps;
  std::int64_t size;
};

template <std::size_t N>
Ring ring(const Tstamp_tag (&stamps)[N]) {
  return {stamps, static_cast<std::int64_t>(N)};
}

bool issued_back(const Ring& r, std::int64_t now, std::int64_t j) {
  const std::int64_t c = now - j;
  return c >= 0 && r.stamps[c % r.size].tstamp == c;
}

// One family: its counters and the one or two rings it reads.
struct Family {
  Count_tag* counters;
  std::int64_t entries;
  Ring first, second;
};

void sample(const Family& f, std::int64_t now) {
  for (std::int64_t j = 1; j <= f.entries; ++j) {
    if (!issued_back(f.first, now, j) && !(f.second.stamps && issued_back(f.second, now, j))) continue;
    for (std::int64_t k = j - 1; k < f.entries; ++k) ++f.counters[k].count;
    return;
  }
}

}  // namespace

void sample_issue_windows(stat_& st, std::int64_t now) {
  const Family families[] = {
      {st.POWER_FXU_ISS, 2, ring(st.fxu_issue[0]), ring(st.fxu_issue[1])},
      {st.POWER_FXU0_ISS, 2, ring(st.fxu_issue[0]), {}},
      {st.POWER_FXU1_ISS, 2, ring(st.fxu_issue[1]), {}},
      {st.POWER_FPU0_ISS, 4, ring(st.fpu_issue[0]), {}},
      {st.POWER_FPU1_ISS, 4, ring(st.fpu_issue[1]), {}},
      {st.POWER_CRU_ISS, 3, ring(st.cru_issue), {}},
      {st.POWER_BRU_ISS, 2, ring(st.bru_issue), {}},
      {st.POWER_FLUSH_TIME, 11, ring(st.any_flush), {}},
  };
  for (const Family& f : families) sample(f, now);
}

}  // namespace model::fetch_stats
