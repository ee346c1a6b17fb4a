// The blocks of the long statistics report and of the statistics that close a
// report, in the order they print.
#pragma once

namespace stats {

// The figures of one report that every section divides by.
struct Report {
  double cycles = 0;        // E: since the last reset, or since model_start_time
  float instructions = 0;   // N: completed architected instructions over the same span
  int traces = 1;           // T: number_of_traces
  int b2b_total = 0;        // the cells of the back-to-back issue matrix this report printed
};

// Where a section belongs: the detailed report (mode 1, access code given),
// the summary report (mode 1 otherwise), the completion CPI stacks (mode 1),
// the PMU statistics and the power statistics (behind their gates).
enum class ReportPart { detailed, summary, cmpl_stacks, pmu, power };

using SectionPrinter = void (*)(Report&);

struct ReportSection {
  ReportPart part;
  const char* name;       // the section's marker, or what it holds
  SectionPrinter print;   // null while the section is not built
};

// Prints the sections of one part in order.
void print_sections(ReportPart part, Report& report);

}  // namespace stats
