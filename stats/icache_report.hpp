// The instruction-fetch part of the detailed report ("header_icache"): the
// instruction translation, then the instruction cache and its prefetches.
#pragma once

#include "model/meta/vocabulary.hpp"
#include "stats/report_sections.hpp"

namespace stats {

void print_ifetch_translation(const Report& report);
void print_icache(const Report& report);
// The hit probabilities that close the instruction-cache statistics.
void print_fetch_probabilities(const model::stat_& st, bool explain);

inline void print_header_icache(Report& report) {
  print_ifetch_translation(report);
  print_icache(report);
}

}  // namespace stats
