// The decode and dispatch part of the detailed report: decoder states and
// dispatch per pass with the register cache ("header_dispatch", its second
// occurrence), then the unit utilisation ("header_unit_util").
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"
#include "stats/histogram_reductions.hpp"
#include "stats/report_sections.hpp"
#include "stats/section_rules.hpp"

namespace stats {

void print_header_decode_dispatch(Report& report);
void print_header_unit_util(Report& report);

// A percentage of 32-bit views: converted to single precision, divided, then
// multiplied by 100. A zero denominator gives what the division gives.
inline double percent(Sum32 a, Sum32 b) { return static_cast<double>(a.as_float() / b.as_float()) * 100.0; }
inline Sum32 low_bits(std::int64_t counter) { return Sum32{} += counter; }
inline double percent(std::int64_t a, std::int64_t b) { return percent(low_bits(a), low_bits(b)); }

// Parts of the decode and dispatch section. Pass t is a thread, or the
// combined slot at t = number of traces.
void print_decode_states(const model::stat_& st, int t, bool explain);
void print_combined_decode_states(const model::stat_& st, int traces, bool explain);
void print_dispatch_counts(const model::stat_& st, int t);
void print_register_cache(model::stat_& st, int t, double cycles);
void print_decode_concurrency(const model::stat_& st);
void print_sar_queues(const model::stat_& st);
void print_dispatch_interplay(const model::stat_& st);

}  // namespace stats
