// The header every statistics report opens with.
#pragma once

#include "stats/report_sections.hpp"

namespace stats {

// Prints the completed counts, the time, the memory traffic and the split and
// overall CPI as they stand at `time`, and returns the report's figures. Counts
// the report against the last reset (the first report after it also writes its
// first line on standard error) and notes its figures for the next split CPI.
Report print_report_header(double time);

}  // namespace stats
