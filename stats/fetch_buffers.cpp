/*
 * Prints the fetch buffer part of the report for one pass t: IFETCH EATS use, three wrong path
 * fetch counts, then CLB use as the fetcher and the decoder see it. Each histogram comes out as
 * its buckets with a count, followed by a mean over the same bucket range. The counters are only
 * read, and explain_stats adds a legend after each CLB table.
 */
#include <cstdio>

#include "kernel/parms/run_parameters.hpp"
#include "stats/histogram_reductions.hpp"
#include "stats/ifetch_report.hpp"
#include "stats/report_format.hpp"

namespace stats {
namespace {

// The mean bucket over the first n buckets, in single precision, widened.
double mean(const model::Count_tag* h, int n) { return static_cast<double>(weighted_sum(h, n) / count_sum(h, n)); }

// A per-cycle buffer histogram on both paths: the rows of buckets with a
// count, then both means over the same buckets.
void print_path_histogram(const char* row, const model::Count_tag (&h)[2][40], int buckets) {
  // A row prints when either path has a count, so one column may show 0 beside a filled one.
  for (int n = 0; n < buckets; ++n)
    if (h[0][n].count != 0 || h[1][n].count != 0) std::printf(row, n, low32(h[0][n].count), low32(h[1][n].count));
  std::printf("\nAVERAGE                   (CG:%8.2f) ", mean(h[0], buckets));
  std::printf("(WG:%8.2f)\n\n", mean(h[1], buckets));
}

void print_path_glossary(const char* first) {
  std::puts(first);
  std::puts("                  CG = on Right Path");
  std::puts("                  WG = on Wrong Path\n\n");
}

}  // namespace

// The caller's formats must fit the arguments: row takes two ints, the bucket and its count, and
// average takes one double.
void print_all_threads_buffers(const char* row, const char* average, const model::Count_tag (&h)[40]) {
  for (int n = 0; n < 40; ++n)
    if (h[n].count != 0) std::printf(row, n, low32(h[n].count));
  std::printf(average, mean(h, 40));
  std::puts("\n");
}

void print_fetch_buffers(const model::stat_& st, int t, int traces) {
  const bool explain = kernel::run_parameters.explain_stats > 0;
  std::puts("header_decode");
  for (int n = 0; n < 50; ++n)
    if (st.EAT[t][n].count != 0) std::printf("IFETCH EATS            %2d %8d \n", n, low32(st.EAT[t][n].count));
  std::printf("\nAVERAGE                       %8.2f \n\n", mean(st.EAT[t], 50));
  std::printf(" wrong path fetch : address not found        %d \n", low32(st.fetch_wg[t][0].count));
  std::printf(" wrong path fetch : address found continue   %d \n", low32(st.fetch_wg[t][1].count));
  std::printf(" wrong path fetch : address found search     %d \n\n\n", low32(st.fetch_wg[t][2].count));
  print_path_histogram("IFETCH CLBS            %2d (CG:%8d) (WG:%8d)\n", st.IF_CLB[t], 17);
  // With one thread the slot after it, st.IF_CLB[1], is printed too: path 0 alone, over all 40
  // buckets instead of 17.
  if (traces == 1) print_all_threads_buffers(kAllFetchBuffers, kAllFetchBuffersMean, st.IF_CLB[traces][0]);
  if (explain)
    print_path_glossary(
        "\nWhere: IFETCH CLBS x = Number of CLBs in use from the ifetchers view (per cycle usage histogram)");
  print_path_histogram("DECODE CLBS            %2d (CG:%8d) (WG:%8d)\n", st.DS_CLB[t], 16);
  if (explain)
    print_path_glossary(
        "\nWhere: DECODE CLBS x = Number of CLBs in use from the decoders view (per cycle usage histogram)");
}

}  // namespace stats
