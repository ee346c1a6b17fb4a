// The combined completion stack, formed by the report from the thread slots.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>

#include "kernel/driver/run_state.hpp"
#include "stats/cmpl_stack.hpp"
#include "stats/report_format.hpp"
#include "stats/report_state.hpp"

namespace stats {
namespace {

constexpr int kWaitLines = 140;  // CMPL_WAIT 0 .. 139; 99 is the completing cycles
constexpr int kRefillLines = 20;

// The thread's share of the completed instructions since the last reset.
float instruction_share(const model::stat_& st, int t) {
  const ReportState& s = report_state();
  if (s.reports_since_reset <= 0) return as_float(st.print_trace[t].number) / as_float(st.print_count);
  return as_float(st.print_trace[t].number - s.reset_thread_base[t]) / as_float(st.print_count - s.reset_inst_base);
}

// Whole counts for the lines' shares that add up to `total`: each line takes
// its share's whole part, and the cycles left go one each to the lines with
// the largest parts left over (the earlier line on a tie). Truncating each
// line alone left the stack short of its cycles by up to a cycle a line and
// thread.
template <std::size_t N>
void apportion(const float (&share)[N], std::int64_t total, model::Count_tag* out) {
  std::int64_t left = total;
  for (std::size_t i = 0; i < N; ++i) {
    out[i].count = static_cast<std::int64_t>(share[i]);
    left -= out[i].count;
  }
  if (left <= 0) return;
  std::size_t order[N];
  std::iota(order, order + N, std::size_t{0});
  const auto rest = [&](std::size_t i) { return share[i] - static_cast<float>(out[i].count); };
  std::stable_sort(order, order + N, [&](std::size_t a, std::size_t b) { return rest(a) > rest(b); });
  for (std::size_t k = 0; k < N && left > 0; ++k, --left) ++out[order[k]].count;
}

// A line's share that a counter can hold: a thread without non-completing
// cycles or a run without completed instructions gives a NaN or infinite
// term, which adds nothing rather than an undefined conversion.
void add_share(float& line, float term) {
  const float sum = line + term;
  if (std::isfinite(sum) && sum >= 0.0f && sum < 9.2e18f) line = sum;
}

template <std::size_t N>
std::int64_t rounded_sum(const float (&share)[N]) {
  double sum = 0;
  for (const float s : share) sum += s;
  return std::llround(sum);
}

}  // namespace

void accumulate_combined_stack(double cycles) {
  model::stat_& st = *driver::stat_object;
  auto& w = st.CMPL_WAIT[kCombinedSlot];
  auto& r = st.CMPL_WAIT_NOWAIT[kCombinedSlot];
  for (model::Count_tag& c : w) c.count = 0;
  for (model::Count_tag& c : r) c.count = 0;
  const auto none_completing =
      static_cast<float>(cycles - static_cast<double>(static_cast<std::uint64_t>(st.at_least_1_cmpl)));
  for (int t = 0; t < kThreadSlots; ++t) w[140].count += st.CMPL_WAIT[t][140].count;

  float wait[kWaitLines] = {};
  float refill[kRefillLines] = {};
  for (int t = 0; t < kThreadSlots; ++t) {
    const float share = instruction_share(st, t);
    const double own_none_completing = cycles - static_cast<double>(as_float(st.CMPL_WAIT[t][99].count));
    auto spread = [&](float& line, std::int64_t count) {
      const auto fraction = static_cast<float>(static_cast<double>(as_float(count)) / own_none_completing);
      add_share(line, fraction * share * none_completing);
    };
    for (int i = 0; i < kWaitLines; ++i)
      if (i != 99) spread(wait[i], st.CMPL_WAIT[t][i].count);
    for (int j = 0; j < kRefillLines; ++j) spread(refill[j], st.CMPL_WAIT_NOWAIT[t][j].count);
  }
  // The waits add up to the cycles without completion that the threads'
  // stacks hold, and the refill reasons to the wait they split (line 0).
  apportion(wait, rounded_sum(wait), w);
  apportion(refill, w[0].count, r);
  w[99].count = st.at_least_1_cmpl;
}

}  // namespace stats
