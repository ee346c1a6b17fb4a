#include "stats/report.hpp"

#include <unistd.h>

#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/pending_samples.hpp"
#include "stats/report_gates.hpp"
#include "stats/report_header.hpp"
#include "stats/report_state.hpp"

namespace {

// The detailed or the summary report, the back-to-back total and the
// completion CPI stacks. The first long report always prints; with safe_print
// the later ones are left out, and so are their PMU and power statistics.
bool print_long_report(stats::Report& report) {
  stats::ReportState& s = stats::report_state();
  if (!s.first_full_report && kernel::run_parameters.safe_print > 0) return false;
  s.first_full_report = false;
  stats::print_sections(stats::access_code_given() ? stats::ReportPart::detailed : stats::ReportPart::summary, report);
  std::printf("\nTOTAL FXU b2b (back to back): %d\n", report.b2b_total);
  std::puts("\nheader_ops");
  stats::print_sections(stats::ReportPart::cmpl_stacks, report);
  return true;
}

// A fatal signal during start-up may come before the statistics object and the
// trace readers exist, or before the number of traces is checked; there is
// nothing to report then.
bool report_objects_exist() {
  const int traces = kernel::run_parameters.number_of_traces;
  if (!driver::stat_object || traces > driver::kReaderSlots) return false;
  for (int t = 0; t < traces; ++t)
    if (!driver::trace_readers[t]) return false;
  return true;
}

}  // namespace

void write_stats(int mode, int final, double time) {
  if (final > 0) driver::final_report_written = true;
  if (!report_objects_exist()) return;
  stats::add_pending_samples();
  stats::Report report = stats::print_report_header(time);
  if (stats::report_mode(mode) == 1) {
    if (!print_long_report(report)) return;
  } else {
    // An interval report reaches storage even if the run dies later.
    std::fflush(stdout);
    fsync(fileno(stdout));
  }
  if (stats::pmu_statistics_due(mode)) stats::print_sections(stats::ReportPart::pmu, report);
  if (stats::power_statistics_due(mode)) stats::print_sections(stats::ReportPart::power, report);
}
