/*
 * Prints the opening lines of a report and works out the cycles and instructions that later
 * sections divide by. Both figures count from the last reset if there was one, and otherwise from
 * the start of the model. The shared report state supplies the reset bases and the previous
 * report's figures, and is updated on the way, so each call affects the next.
 */
#include "stats/report_header.hpp"

#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/report_format.hpp"
#include "stats/report_state.hpp"

namespace stats {
namespace {

// The first line: the count since the last reset, if any, and the cycles E.
void print_count_line(ReportState& s, const model::stat_& st, double cycles) {
  // Before the first reset the state counter stays at 0, and counts print without a base.
  if (s.reports_since_reset <= 0) {
    std::printf(" arch inst %d  time %f \n", low32(st.print_count), cycles);
    return;
  }
  const int since_reset = low32(st.print_count - s.reset_inst_base);
  // With 1500 instructions now and 1000 at the reset, standard output shows 500 while standard
  // error shows the full 1500.
  if (s.reports_since_reset == 1) {
    std::printf(" arch inst %d  time %f  reset_stats \n", since_reset, cycles);
    std::fprintf(stderr, " arch inst %d  time %f  reset_stats \n", low32(st.print_count), cycles);
  } else {
    std::printf(" arch inst %d  time %f \n", since_reset, cycles);
  }
  s.reports_since_reset += 1;
}

// One piece per thread, all on one line.
void print_thread_line(const ReportState& s, const model::stat_& st, bool since_reset, int traces) {
  for (int t = 0; t < traces; ++t) {
    // Only the completed count is taken relative to the reset; the lpar and int figures print as
    // they stand.
    const std::int64_t base = since_reset ? s.reset_thread_base[t] : 0;
    std::printf(" trace %d lpar %d completed arch %d int %d ", t, low32(driver::trace_readers[t]->lpar_iid),
                low32(st.print_trace[t].number - base), low32(st.CMPL_WAIT[t][140].count));
  }
  std::fputs("\n", stdout);
}

}  // namespace

Report print_report_header(double time) {
  ReportState& s = report_state();
  const model::stat_& st = *driver::stat_object;
  const kernel::RunParameters& p = kernel::run_parameters;
  const bool since_reset = s.reports_since_reset > 0;

  Report r;
  r.traces = p.number_of_traces;
  r.cycles = since_reset ? time - static_cast<double>(s.reset_time)
                         : time - static_cast<double>(static_cast<float>(p.model_start_time));
  print_count_line(s, st, r.cycles);
  print_thread_line(s, st, since_reset, r.traces);
  r.instructions = since_reset ? as_float(st.print_count) - as_float(s.reset_inst_base) : as_float(st.print_count);

  std::printf("   cumulative total lines from mem  %d core0 %d \n", low32(st.RUVAN_GPS_MISC[0].count),
              low32(st.RUVAN_GPS_MISC[23].count));
  std::printf("   cumulative total lines to   mem  %d core0 %d \n", low32(st.RUVAN_GPS_MISC[2].count),
              low32(st.RUVAN_GPS_MISC[24].count));

  // The CPI since the previous report, whose figures may predate a reset.
  const float split_instructions = r.instructions - s.split_last_inst;
  std::printf("   split CPI ------------------------------------         %8.5f \n",
              (r.cycles - static_cast<double>(s.split_last_time)) / static_cast<double>(split_instructions));
  // Must follow the split line; stored earlier, both differences would be 0.
  s.split_last_inst = r.instructions;
  s.split_last_time = static_cast<float>(r.cycles);

  std::printf(" CMPL: CPI---------------------------------------         %8.5f \n",
              r.cycles / static_cast<double>(r.instructions));
  return r;
}

}  // namespace stats
