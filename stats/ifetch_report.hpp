// The front-end part of the detailed report ("header_ifetch"): per thread the
// fetcher's states and holds, the fetch and decode buffers and the load-store
// predictors; with several threads a combined pass; then the balance-flush,
// decode-cache, fusion and hedge statistics.
#pragma once

#include "model/meta/vocabulary.hpp"
#include "stats/report_sections.hpp"

namespace stats {

void print_header_ifetch(Report& report);

// The blocks of one thread's pass, in order. The fetch states add the
// thread's hold reasons into the combined slot of IFU_HOLD.
void print_fetch_states(model::stat_& st, int thread, const Report& report);
void print_fetch_buffers(const model::stat_& st, int thread, int traces);
void print_thread_predictors(const model::stat_& st, int thread);

// The combined pass: the summed fetch states, holds, balance-flush distances
// and buffers, then the predictors of the all-threads slot.
void print_combined_fetch(const model::stat_& st, const Report& report);
void print_all_traces_predictors(const model::stat_& st, int traces);

// A buffer histogram of the all-threads slot: the rows of buckets 0 .. 39
// with a count, then the mean over them.
void print_all_threads_buffers(const char* row, const char* average, const model::Count_tag (&h)[40]);
inline constexpr const char* kAllFetchBuffers = "IFETCH CLBS            %2d (ALL:%8d)\n";
inline constexpr const char* kAllFetchBuffersMean = "\nAVERAGE TOTAL CLBs        (ALL:%8.2f) ";

void print_balance_and_decode_cache(const model::stat_& st, int traces);

}  // namespace stats
