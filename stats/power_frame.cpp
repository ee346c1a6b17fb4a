// The frame of the power statistics: banners, the cycles line and every
// sub-section in its place, each printing its own heading.
#include <cstdint>
#include <cstdio>

#include "kernel/parms/run_parameters.hpp"
#include "stats/power_lines.hpp"
#include "stats/power_units.hpp"
#include "stats/report_format.hpp"

namespace stats {
namespace {

// The called functions print no headings of their own, so moving or removing a part means taking
// its heading along. The first heading opens the unit and the rest mark its sub-sections.
void print_ifu() {
  power_heading("\n|------------------------------ IFU STATS -------------------------------------|");
  print_ifu_stats();
  power_heading("|  ------------------------------ ICACHE STATS --------------------------------  |");
  print_icache_stats();
  power_heading("|  ------------------------------ IFAR_HOLDS ----------------------------------  |");
  print_ifar_holds();
  power_heading("|  ------------------------------ BRANCH STATS --------------------------------  |");
  print_branch_stats();
  power_heading("|  ------------------------------ CLB STATS -----------------------------------  |");
  print_clb_stats();
  power_heading("|  ------------------------------ DECODE STATS --------------------------------  |");
  print_decode_stats();
  power_heading("|  ------------------------------ IFU EXE UNIT STATS --------------------------  |");
  print_ifu_exe_units();
}

// The three parts share one heading; only the completion part needs the frame's values.
void print_isu(const PowerFrame& frame) {
  power_heading("\n|-------------------------------- ISU STATS -------------------------------------|");
  print_power_isu_dispatch();
  print_power_isu_completion(frame);
  print_power_isu_issue();
}

}  // namespace

// Builds the frame once and hands it to the parts that take it, so they work from the same cycle
// count and side index. A count of 1000.9 cycles becomes 1000. The order of the calls is the order
// of the report.
void print_header_power(Report& report) {
  // The cycles are truncated toward zero; the second side of the execution
  // units sits at index 2 in the Cosk generation, else at 1.
  const PowerFrame frame{report, low32(static_cast<std::int64_t>(report.cycles)),
                         kernel::run_parameters.cosk_mode ? 2 : 1};
  power_heading("header_power");
  power_heading("\n\n+++ BEGIN GENERAL POWER STATS +++\n");
  std::printf("POWER statistics cycles : %d \n", frame.cycles);
  print_ifu();
  print_isu(frame);
  power_heading("|-------------------------------- LSU STATS -------------------------------------|");
  print_power_lsu(frame);
  print_power_unit_pipes(frame);
  print_power_register_ports(frame);
  print_power_nest(frame);
  // The two parts after this banner still belong to the power statistics; they are histograms and
  // stage tables kept out of the line list.
  power_heading("|-------------------------------- END -----------------------------------------------------|\n\n");
  power_heading("| --------- STATS not in list and left in order format ------|\n");
  print_power_usage_histograms(frame);
  print_power_vmx_subunits(frame);
  // fputs adds no newline of its own, so exactly two are written here.
  std::fputs("\n\n", stdout);
  power_heading("\n\n+++ END GENERAL POWER STATS +++\n");
}

}  // namespace stats
