// The printers of the summary report: the mode-1 report without an access
// code, printed in one call, its first half first.
#pragma once

#include "stats/report_sections.hpp"

namespace stats {

// The banner, "Branch Prediction Stats" and "Ifetch Stats".
void print_summary_branch_and_fetch(Report& report);

// "Dfetch Stats" and "Resource usage stats".
void print_summary_data_and_resources(Report& report);

// "Resource usage stats": the execution units, the queues and the renames;
// the end of the summary report.
void print_resource_usage(const Report& report);

// The source-table rows: L2, L3, L3.1 and memory, in print order.
inline constexpr int kSourceRows = 4;
inline constexpr int kSources[kSourceRows] = {5, 1, 4, 7};
inline constexpr const char* kSourceNames[kSourceRows] = {"L2", "L3", "L3.1", "Memory"};

}  // namespace stats
