// The power statistics ("header_power") and the printers of the units whose
// lines the frame prints itself: the instruction fetch and issue units.
#pragma once

#include "stats/power_report.hpp"
#include "stats/report_sections.hpp"

namespace stats {

void print_header_power(Report& report);

// The soft error rate table that follows it ("header_ser").
void print_header_ser(Report& report);

// The instruction fetch unit, by sub-section, and its execute-unit lines.
void print_ifu_stats();
void print_icache_stats();
void print_ifar_holds();
void print_branch_stats();
void print_clb_stats();
void print_decode_stats();
void print_ifu_exe_units();

// The issue unit: mappers, SAR and dispatch; finish, completion and flushes;
// issue, queues, back-to-back issue and register bypass.
void print_power_isu_dispatch();
void print_power_isu_completion(const PowerFrame& frame);
void print_power_isu_issue();

}  // namespace stats
