/*
 * Ties the section printers to the parts of the report and runs the ones a caller asks for. A
 * single constant table lists part, name and printer, and its order is the print order within a
 * part. The caller's Report goes by reference through each printer, so a figure that one section
 * fills in is there for later sections and for the caller. The names do not take part in the
 * selection, which is why header_dispatch can appear twice.
 */
#include "stats/report_sections.hpp"

#include <cstdio>

#include "kernel/parms/run_parameters.hpp"
#include "stats/branch_report.hpp"
#include "stats/cmpl_stack.hpp"
#include "stats/data_side_report.hpp"
#include "stats/dispatch_report.hpp"
#include "stats/icache_report.hpp"
#include "stats/ifetch_report.hpp"
#include "stats/nest_report.hpp"
#include "stats/pmu_statistics.hpp"
#include "stats/power_units.hpp"
#include "stats/queue_report.hpp"
#include "stats/reject_report.hpp"
#include "stats/report_format.hpp"
#include "stats/summary_sections.hpp"
#include "stats/tail_report.hpp"

namespace stats {
namespace {

// Two line ends, the banner and the notes on ages and reject penalties.
void print_detailed_opening(Report&) {
  const kernel::RunParameters& p = kernel::run_parameters;
  // Written whatever the parameters say, so the detailed report is set off from the header even
  // without banner or notes.
  std::fputs("\n\n", stdout);
  // The banner text begins and ends with a line end and puts adds another, which leaves an empty
  // line on both sides.
  if (p.zor_confidential > 0) std::puts(kConfidentialBanner);
  if (p.explain_stats > 0) {
    std::puts("\nNOTES: The age of instrucitons are defined in program order.");
    std::puts("       LSU rejects are a 7 cycle pentalty (7 cycles from issued to next issue after reject)");
    std::puts("       ISU rejects are a 4 cycle pentalty (4 cycles from issued to next issue after reject)\n\n");
  }
}

using enum ReportPart;

// Sections without a printer are not built yet (README, "What it does not do").
constexpr ReportSection kSections[] = {
    {detailed, "opening", print_detailed_opening},
    {detailed, "header_branch", print_header_branch},
    {detailed, "header_icache", print_header_icache},
    {detailed, "header_translation", print_header_translation},
    {detailed, "header_prefetch", print_header_prefetch},
    {detailed, "header_nest", print_header_nest},
    {detailed, "data sources and nest detail", print_nest_sources},  // within "header_nest"
    {detailed, "header_rejects", print_header_rejects},
    {detailed, "header_dispatch", print_header_dispatch},
    {detailed, "header_markov", print_header_markov},
    {detailed, "header_ifetch", print_header_ifetch},
    {detailed, "header_dispatch", print_header_decode_dispatch},  // decode state and dispatch, register cache
    {detailed, "header_unit_util", print_header_unit_util},
    {detailed, "header_queue", print_header_queue},
    {detailed, "header_cmpl", print_header_cmpl},
    {detailed, "header_wait", print_header_wait},
    {detailed, "header_regs", print_header_regs},
    {detailed, "header_rename", print_header_rename},
    {detailed, "header_larx_stcx", print_header_larx_stcx},
    {detailed, "header_arch_ops", print_header_arch_ops},
    {summary, "branch prediction and instruction fetch", print_summary_branch_and_fetch},
    {summary, "data side and resource usage", print_summary_data_and_resources},
    {cmpl_stacks, "completion CPI stacks", print_cmpl_stacks},
    {pmu, "header_pmu", print_pmu_statistics},
    {power, "header_power", print_header_power},
    {power, "header_ser", print_header_ser},
};

}  // namespace

// Filters the whole table on each call: power runs header_power and then header_ser, and pmu runs
// header_pmu alone. To add a section, insert a row where it should print among the rows of its
// part; rows of other parts in between have no effect.
void print_sections(ReportPart part, Report& report) {
  // The test for a null printer lets a section hold its place in the table before it can print;
  // without it the call would go through a null pointer.
  for (const ReportSection& s : kSections)
    if (s.part == part && s.print) s.print(report);
}

}  // namespace stats
