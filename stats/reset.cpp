// The statistics reset at a warm-up point: the instruction mix counted so far
// is printed and emptied, then the counters are cleared and the report counts
// from here.
#include <cstdio>

#include "decode/adapter/histogram.hpp"
#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/cleared_counters.hpp"
#include "stats/pending_samples.hpp"
#include "stats/report.hpp"
#include "stats/report_state.hpp"
#include "support/pages/pages.hpp"
#include "support/power/power_vectors.hpp"
#include "support/ser/ser_totals.hpp"

void print_reset_imix() {
  request_power_restart();
  std::fputs("\nReset stats - Instruction mix before reset:\n", stdout);
  const int traces = kernel::run_parameters.number_of_traces;
  const auto& inserted = driver::stat_object->inserted_branches;
  for (int t = 0; t < traces; ++t) {
    if (traces > 1) std::printf("Instruction histogram for trace %d.\n", t);
    std::printf("k=%d, this is the print_imix\n", t);
    print_imix(static_cast<int>(inserted[t].count), t);
  }
  if (traces == 2) {
    std::fputs("Instruction histogram for both traces.\n", stdout);
    print_imix(static_cast<int>(inserted[0].count + inserted[1].count), 8);
  }
  resetHistogram();
}

// The completed counts are not cleared: the reports subtract the bases noted
// here. The PMU rows of the traces in use, the inserted branches and the
// per-slot branch and CR-write counts are among the cleared counters.
void zero_stats(double time) {
  stats::add_pending_samples();
  model::stat_& st = *driver::stat_object;
  stats::ReportState& s = stats::report_state();
  s.reset_time = static_cast<float>(time);
  s.reports_since_reset = 1;
  // The next split CPI counts from here, as the report's cycles and
  // instructions do: set against the previous report's whole-run figures it
  // came out negative.
  s.split_last_time = 0;
  s.split_last_inst = 0;
  std::fprintf(stderr, "ZERO STATS at %f new time is 0.0000\n", time);
  std::printf("ZERO STATS at %f new time is 0.0000\n", time);
  s.reset_inst_base = 0;
  for (int t = 0; t < stats::kThreadSlots; ++t) {
    s.reset_thread_base[t] = st.print_trace[t].number;
    s.reset_inst_base += st.print_trace[t].number;
  }
  stats::clear_counters(st, kernel::run_parameters.number_of_traces);
  mark_ser_reset();
  page_size_tables() = PageSizeTables{};
}

void restart_cpi_charges(model::mapper& map, double time) {
  for (int t = 0; t < kernel::run_parameters.number_of_traces; ++t)
    map.complete[t].last_pmu_t = static_cast<std::int64_t>(time);
}
