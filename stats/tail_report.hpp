// The last sections of the detailed report: register sources and logical
// register use ("header_regs"), renames ("header_rename"), reservations,
// load-hit-store and hang busters ("header_larx_stcx"), and the tail from the
// ops in flight to the back-to-back issue matrix ("header_arch_ops").
#pragma once

#include "model/meta/vocabulary.hpp"
#include "stats/report_sections.hpp"

namespace stats {

void print_header_regs(Report& report);
void print_header_rename(Report& report);
void print_header_larx_stcx(Report& report);
void print_header_arch_ops(Report& report);

// Parts of the reservation section: the load-and-reserve, hedge-fetch,
// condition-register and sync blocks, then load-hit-store, isync and the
// hang busters.
void print_reservations(const model::stat_& st, bool explain);
void print_load_hit_store_and_hang_busters(const model::stat_& st, const Report& report, bool explain);

// Parts of the tail: the ops in flight, partitions and instructions by kind,
// then groups, bc+8, the PMU counters, the EMQ fix and the back-to-back matrix.
void print_ops_and_partitions(const model::stat_& st, const Report& report, bool explain);
void print_groups_to_b2b(const model::stat_& st, Report& report, bool explain);

}  // namespace stats
