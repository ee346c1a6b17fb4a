/*
 * Prints the fetch statistics of all threads taken together. The state counts are first added over
 * the threads into one PathCounts, from which the state, redirect and hold rows are printed. The
 * address holds and the buffer histograms are read instead from the slot after the last thread,
 * and the balance flush table has no thread index. Glossaries come between the tables when
 * explain_stats is above 0.
 */
#include <cstdio>

#include "kernel/parms/run_parameters.hpp"
#include "stats/fetch_state_rows.hpp"
#include "stats/ifetch_report.hpp"
#include "stats/report_format.hpp"
#include "stats/section_rules.hpp"

namespace stats {
namespace {

// The low 32 bits of every thread's state counts, summed with wrapping.
PathCounts summed_counts(const model::stat_& st, int traces) {
  PathCounts counts;
  // Each state gets fresh sums, kept apart by the second index of IF: 0 goes to cg and 1 to wg.
  for (int k = 0; k < kSummedStates; ++k) {
    Sum32 cg, wg;
    for (int t = 0; t < traces; ++t) {
      cg += st.IF[t][0][k].count;
      wg += st.IF[t][1][k].count;
    }
    counts.cg[k] = cg.value();
    counts.wg[k] = wg.value();
  }
  return counts;
}

void print_balance_flush_distances(const model::stat_& st) {
  std::fputs("Balance Flush Cycles (cycles between 2 adjacent balance flushes:\n      ", stdout);
  for (int j = 0; j < 10; ++j) std::printf("%6d", j);
  std::fputs("\n", stdout);
  // The row number is the tens part of the index and the column its last digit, so row 12, column
  // 7 shows entry 127. The table needs 500 entries.
  for (int r = 0; r < 50; ++r) {
    std::printf("%6d", r);
    for (int j = 0; j < 10; ++j) std::printf("%6d", low32(st.balance_flush_cycle[10 * r + j].count));
    std::fputs("\n", stdout);
  }
  std::fputs("\n", stdout);
}

}  // namespace

void print_combined_fetch(const model::stat_& st, const Report& report) {
  const bool explain = kernel::run_parameters.explain_stats > 0;
  // Threads take slots 0 to traces - 1, so with two threads the combined slot is 2.
  const int all = report.traces;
  const PathCounts counts = summed_counts(st, report.traces);
  std::puts("IFETCH STATE: Combined Traces");
  print_state_rows(counts, true);
  if (explain) print_state_glossary();
  std::fputs("\n", stdout);
  print_label_rows(kSpinAndBruRedirects, counts);
  std::fputs("\n", stdout);
  print_label_rows(kBhtRedirects, counts);
  print_label_rows(kCombinedBtacRedirects, counts);
  std::fputs("\n", stdout);
  print_label_rows(kCombinedFetchHolds, counts);
  std::fputs("\n", stdout);
  print_ifar_holds(st.IFU_HOLD[all], report.cycles);
  print_balance_flush_distances(st);
  if (explain) print_redirect_glossary();
  print_all_threads_buffers(kAllFetchBuffers, kAllFetchBuffersMean, st.IF_CLB[all][0]);
  if (explain)
    std::puts("\nWhere: IFETCH CLBS x = Number of CLBs in use from the ifetchers view (per cycle usage histogram)\n\n");
  print_all_threads_buffers("DECODE CLBS            %2d (ALL:%8d)\n", "\nAVERAGE                   (ALL:%8.2f) ",
                            st.DS_CLB[all][0]);
  if (explain) {
    std::puts("\nWhere: DECODE CLBS x = Number of CLBs in use from the decoders view (per cycle usage histogram)");
    std::puts("                  CG = on Right Path\n\n");
  }
}

}  // namespace stats
