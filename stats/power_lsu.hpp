// The load-store unit's power sub-sections, in the order print_power_lsu
// prints them, each with its own headings.
#pragma once

#include "stats/power_report.hpp"

namespace stats {

void print_lsu_data_cache(const PowerFrame& frame);   // data cache, stores, prefetches
void print_lsu_issue(const PowerFrame& frame);
void print_lsu_translation(const PowerFrame& frame);  // translation and queue occupancy
void print_lsu_pipes(const PowerFrame& frame);

}  // namespace stats
