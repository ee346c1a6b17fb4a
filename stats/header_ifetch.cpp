#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/fetch_state_rows.hpp"
#include "stats/ifetch_report.hpp"
#include "stats/report_format.hpp"

namespace stats {

// Each thread's pass adds its hold reasons into the combined slot, cleared
// first so that the slot holds the sum of this report's threads.
void print_header_ifetch(Report& report) {
  model::stat_& st = *driver::stat_object;
  const int traces = report.traces;
  if (kernel::run_parameters.zor_confidential > 0) {
    std::puts(kConfidentialBanner);  // the banner as a line, then a newline of its own
    std::putchar('\n');
  }
  std::puts("header_ifetch");
  if (traces > 0)
    for (model::Cnt_tag& hold : st.IFU_HOLD[traces]) hold.cnt = 0;
  for (int t = 0; t < traces; ++t) {
    print_fetch_states(st, t, report);
    print_fetch_buffers(st, t, traces);
    print_thread_predictors(st, t);
  }
  if (traces > 1) {
    print_combined_fetch(st, report);
    print_all_traces_predictors(st, traces);
  }
  print_balance_and_decode_cache(st, traces);
}

}  // namespace stats
