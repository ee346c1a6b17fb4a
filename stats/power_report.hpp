// The power statistics: the frame of "header_power" and the sub-sections it
// prints in order, each with its own heading.
#pragma once

#include "stats/report_sections.hpp"

namespace stats {

// What the frame derives once and hands to every sub-section.
struct PowerFrame {
  const Report& report;
  int cycles;  // the report's cycles truncated toward zero
  int side2;   // index of the second side: 2 in the two-sided mode, else 1
};

// Load-store unit, unit pipelines, register ports and nest.
void print_power_lsu(const PowerFrame& frame);
void print_power_unit_pipes(const PowerFrame& frame);
void print_power_register_ports(const PowerFrame& frame);
void print_power_nest(const PowerFrame& frame);

// Queue usage histograms and the vector sub-unit stages.
void print_power_usage_histograms(const PowerFrame& frame);
void print_power_vmx_subunits(const PowerFrame& frame);

}  // namespace stats
