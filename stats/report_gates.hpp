// The gates that decide what a statistics report prints beyond its header.
#pragma once

#include <cstdint>

#include "kernel/parms/access_codes.hpp"
#include "kernel/parms/run_parameters.hpp"

namespace stats {

// hide_stats equals one of the two access codes: the detailed report, the PMU
// and the power statistics may print. In line: several agents ask it every
// cycle, some more than once.
inline bool access_code_given() {
  const std::int32_t code = kernel::run_parameters.hide_stats;
  return code == kernel::kFirstAccessCode || code == kernel::kSecondAccessCode;
}

// The report mode as the gates read it: 0 and 2 stand, any other counts as 1.
int report_mode(int mode);

// The PMU statistics close a report of this mode: an access code, and a mode
// other than 0 or print_pmu_stats above 0.
bool pmu_statistics_due(int mode);

// The power statistics close a report of this mode: an access code, and mode 1
// or print_power_stats above 0.
bool power_statistics_due(int mode);

}  // namespace stats
