// The PMU statistics: the report's block of named lines that imitates the
// hardware performance monitor's event counts.
#pragma once

#include "stats/report_sections.hpp"

namespace stats {

void print_pmu_statistics(Report& report);

}  // namespace stats
