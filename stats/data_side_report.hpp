// The data-side part of the detailed report: data translation and the EMQ
// ("header_translation"), the prefetcher ("header_prefetch"), the L1 data
// cache and the per-thread nest requests ("header_nest").
#pragma once

#include "stats/report_sections.hpp"

namespace stats {

void print_header_translation(Report& report);
// Opens with the prefetch-queue occupancy, before its marker.
void print_header_prefetch(Report& report);
void print_header_nest(Report& report);

}  // namespace stats
