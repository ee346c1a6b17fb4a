// The steps of the prefetch scheduler's cycle that work on plain model state:
// the nest's feedback on prefetched lines and the full load-miss queue's
// feedback into the stream table, the statistics of the ERAT miss queue and
// of the dispatch hold, and the clearing of the mapper's per-cycle port
// counts.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

namespace model::prefetch {

// The nest's reports on prefetched lines that came back this cycle, applied
// to their streams in load-miss-queue order; the scheduler's record keeps the
// entry (x) and stream it last looked at. False when a report's level is
// none the nest gives (the entries before it are applied).
bool feed_back_nest_reports(L1Dcache& dc, stat_& st, inst& rec);

// A load miss that found the load-miss queue full stalls L1 touches for 16
// cycles, from the next cycle that is a multiple of 16.
void feed_back_full_lmq(L1Dcache& dc, stat_& st);

// Cycles with pending ERAT misses, overall, per thread and by table-walk
// count, and the dispatch hold's held cycles and episodes.
void count_pending_erat_misses(const L1Dcache& dc, stat_& st);
void count_dispatch_hold(mapper& m, stat_& st);

// The L1 scheduling step's looks before it sends: the sleep check, the rate
// limit, the stuck check, a free machine and the nearest touch of an awake
// stream (into the record's x and y). False when the step ends there; the
// looks change nothing else, so the scheduler enters the step only when they
// find a touch, and the step takes them again.
bool l1_touch_due(const L1Dcache& dc, inst& rec);

// The register cache's port counts start every cycle at 0; each side's
// swap-queue use is kept in its ring of the last 16 cycles.
void clear_port_counts(mapper& m);

}  // namespace model::prefetch
