#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/dispatch_report.hpp"

namespace stats {

// One pass per thread and a last over the combined slot, each ending with the
// register cache; then what the threads did together.
void print_header_decode_dispatch(Report& report) {
  model::stat_& st = *driver::stat_object;
  const bool explain = kernel::run_parameters.explain_stats > 0;
  for (int t = 0; t <= report.traces; ++t) {
    if (t < report.traces)
      std::printf("DECODE STATE: trace %d \n", t);
    else
      std::puts("DECODE STATE: Cumlative ");
    print_decode_states(st, t, explain);
    print_dispatch_counts(st, t);
    print_register_cache(st, t, report.cycles);
  }
  print_decode_concurrency(st);
  print_sar_queues(st);
  if (report.traces > 1) print_combined_decode_states(st, report.traces, explain);
  print_dispatch_interplay(st);
}

}  // namespace stats
