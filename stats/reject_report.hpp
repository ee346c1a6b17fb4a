// The reject part of the detailed report: queue occupancy and rejects by
// reason and unit ("header_rejects"), the dispatch and issue latencies with
// the load/store rejects and load-path probabilities ("header_dispatch"), and
// the load/store state transitions with the L1.5 searches ("header_markov").
#pragma once

#include "model/meta/vocabulary.hpp"
#include "stats/report_sections.hpp"

namespace stats {

void print_lsqa(const model::stat_& st);
void print_reject_table(const model::stat_& st);
void print_issue_latencies(const model::stat_& st, int traces);
void print_load_store_rejects(const model::stat_& st, bool explain);
// Also writes the printed counts and row totals over the support library's
// Markov count tables.
void print_state_transitions(const model::stat_& st);
void print_l15_searches(const model::stat_& st);

void print_header_rejects(Report& report);
void print_header_dispatch(Report& report);
void print_header_markov(Report& report);

}  // namespace stats
