// The report's sections and the counter reset come with the statistics
// subsystem; what the run driver and the fatal stops rely on is here.
#include "stats/report.hpp"

#include "kernel/driver/run_state.hpp"

void write_stats(int /*mode*/, int final, double /*time*/) {
  if (final == 1) driver::final_report_written = true;
}

void zero_stats(double /*time*/) {}
