/*
 * Reduces a report mode to 0, 1 or 2 and decides which closing statistics print; mode 7, for
 * example, passes the gates as mode 1.
 */
#include "stats/report_gates.hpp"

#include "kernel/parms/run_parameters.hpp"

namespace stats {

int report_mode(int mode) { return mode == 0 || mode == 2 ? mode : 1; }

bool pmu_statistics_due(int mode) {
  return access_code_given() && (report_mode(mode) > 0 || kernel::run_parameters.print_pmu_stats > 0);
}

bool power_statistics_due(int mode) {
  return access_code_given() && (report_mode(mode) == 1 || kernel::run_parameters.print_power_stats > 0);
}

}  // namespace stats
