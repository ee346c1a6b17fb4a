// The queue part of the detailed report: the issue queues ("header_queue"),
// completion and queue usage ("header_cmpl") and the wait times
// ("header_wait").
#pragma once

#include "model/meta/vocabulary.hpp"
#include "stats/report_sections.hpp"

namespace stats {

void print_header_queue(Report& report);
void print_header_cmpl(Report& report);
void print_header_wait(Report& report);

// Parts of the issue queues: the queues' occupancy, then the issue rates,
// throttles, CAM searches and branch issue.
void print_issue_queue_usage(const model::stat_& st, const Report& report);
void print_issue_rates(const model::stat_& st, const Report& report);

// Parts of the wait times: the unit and translation waits, the miss waits by
// source, and the blocks gated by the thread count and the miss histograms.
void print_unit_and_translation_waits(const model::stat_& st, int traces, bool explain);
void print_miss_waits(const model::stat_& st, bool explain);
void print_concurrency_and_stalls(const model::stat_& st, int traces, bool explain);

}  // namespace stats
