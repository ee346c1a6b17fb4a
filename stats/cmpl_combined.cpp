// The combined completion stack, formed by the report from the thread slots.
#include <cmath>
#include <cstdint>

#include "kernel/driver/run_state.hpp"
#include "stats/cmpl_stack.hpp"
#include "stats/report_format.hpp"
#include "stats/report_state.hpp"

namespace stats {
namespace {

// A sum that a counter can hold: a thread without non-completing cycles or a
// run without completed instructions gives a NaN or infinite term, which adds
// nothing rather than an undefined conversion.
void add_share(model::Count_tag& combined, float sum) {
  if (std::isfinite(sum) && sum >= 0.0f && sum < 18446744073709551616.0f)
    combined.count = static_cast<std::int64_t>(static_cast<std::uint64_t>(sum));
}

// The thread's share of the completed instructions since the last reset.
float instruction_share(const model::stat_& st, int t) {
  const ReportState& s = report_state();
  if (s.reports_since_reset <= 0) return as_float(st.print_trace[t].number) / as_float(st.print_count);
  return as_float(st.print_trace[t].number - s.reset_thread_base[t]) / as_float(st.print_count - s.reset_inst_base);
}

}  // namespace

void accumulate_combined_stack(double cycles) {
  model::stat_& st = *driver::stat_object;
  auto& w = st.CMPL_WAIT[kCombinedSlot];
  auto& r = st.CMPL_WAIT_NOWAIT[kCombinedSlot];
  for (model::Count_tag& c : w) c.count = 0;
  for (model::Count_tag& c : r) c.count = 0;
  w[99].count = st.at_least_1_cmpl;
  const auto none_completing =
      static_cast<float>(cycles - static_cast<double>(static_cast<std::uint64_t>(st.at_least_1_cmpl)));
  for (int t = 0; t < kThreadSlots; ++t) w[140].count += st.CMPL_WAIT[t][140].count;

  for (int t = 0; t < kThreadSlots; ++t) {
    const float share = instruction_share(st, t);
    const double own_none_completing = cycles - static_cast<double>(as_float(st.CMPL_WAIT[t][99].count));
    auto spread = [&](model::Count_tag& combined, std::int64_t count) {
      const auto fraction = static_cast<float>(static_cast<double>(as_float(count)) / own_none_completing);
      add_share(combined, as_float(combined.count) + fraction * share * none_completing);
    };
    for (int i = 0; i < 140; ++i)
      if (i != 99) spread(w[i], st.CMPL_WAIT[t][i].count);
    for (int j = 0; j < 20; ++j) spread(r[j], st.CMPL_WAIT_NOWAIT[t][j].count);
  }
}

}  // namespace stats
