/*
 * Prints what the threads did together: how many groups were decoded, dispatched and completed in
 * a cycle, how dispatch attempts of two threads or thread groups met, and how groups were shared,
 * reordered and flushed. The two public functions are separate because the report puts other
 * tables between them. They read the counters, keep nothing between calls and can run in either
 * order as far as the figures go.
 */
#include <cstdio>

#include "kernel/parms/run_parameters.hpp"
#include "stats/dispatch_report.hpp"

namespace stats {
namespace {

constexpr int kGroupCounts = 10;  // decode_sent: groups 0 .. 9 in one cycle
constexpr int kGatingKinds = 5;   // a row prints when a count of the first five kinds is not 0

// The outcome table of two threads or thread groups against each other.
void print_outcomes(const model::Count_tag (&outcomes)[4][4]) {
  // Rows and columns use the same outcome order, so outcomes[1][2] counts the cases where the row
  // side dispatched and the column side was rejected. The column headings are left to the caller.
  const char* const rows[] = {" No Attempt  %12d  %12d  %12d  %12d\n", " Disaptch    %12d  %12d  %12d  %12d\n",
                              " Reject      %12d  %12d  %12d  %12d\n", " Flush       %12d  %12d  %12d  %12d\n\n"};
  for (int r = 0; r < 4; ++r)
    std::printf(rows[r], low32(outcomes[r][0].count), low32(outcomes[r][1].count), low32(outcomes[r][2].count),
                low32(outcomes[r][3].count));
  std::fputs("\n", stdout);
}

constexpr const char* kOutcomeDashes = "                 ----------       --------     ------          -----";

// Flush causes in print order: the label and the POWER_FLUSH_TOT index.
struct FlushRow {
  const char* label;
  // Print order is not index order: Store, index 4, comes before CSI, index 3.
  int index;
};
constexpr FlushRow kFlushRows[] = {{"Balance", 0}, {"Dispatch", 1}, {"Load", 2},    {"Store", 4},
                                   {"CSI", 3},     {"Branch", 5},   {"RTAG/LRQ", 6}};
// The total adds counters 0 to 6, and kFlushRows names each of them once, so the rows add up to
// it. A new cause needs both a row and a higher count here.
constexpr int kFlushCauses = 7;

}  // namespace

void print_decode_concurrency(const model::stat_& st) {
  // The first subscript is the kind, in pairs for decode, dispatch and completion: 0 selected, 1
  // into the pipe, 2 and 4 attempted, 3 dispatched, 5 completed. The second is the number of
  // groups.
  const model::Count_tag(&sent)[6][10] = st.decode_sent;
  std::fputs("\n", stdout);
  std::puts("DECODE/DISPATCH Concurrency ");
  for (int n = 0; n < kGroupCounts; ++n) {
    bool counted = false;
    // Kind 5, completed, takes no part in this test, so a group count with nothing but completions
    // gets no row, though it still enters the average below.
    for (int a = 0; a < kGatingKinds; ++a) counted = counted || sent[a][n].count != 0;
    if (!counted) continue;
    std::printf(" DECODE groups %2d selected %8d into_pipe %8d", n, low32(sent[0][n].count), low32(sent[1][n].count));
    std::printf(" - DISAPTCH groups %2d attempted %8d dispatched %8d", n, low32(sent[2][n].count),
                low32(sent[3][n].count));
    std::printf(" - CMPL  groups %2d attempted %8d completed %8d\n", n, low32(sent[4][n].count),
                low32(sent[5][n].count));
  }
  std::fputs("\n", stdout);
  // Averages over all ten group counts, including those whose row was skipped.
  auto mean = [&](int a) { return static_cast<double>(mean_occupancy(sent[a], kGroupCounts)); };
  std::printf(" avg. decode select: %4.2f", mean(0));
  std::printf(" -> into_pipe  %4.2f\n", mean(1));
  std::printf(" avg.   attempt dsp: %4.2f", mean(2));
  std::printf(" -> dispatched %4.2f\n", mean(3));
  std::printf(" avg.  attempt cmpl: %4.2f", mean(4));
  std::printf(" -> completed  %4.2f\n", mean(5));
  std::fputs("\n\n", stdout);
}

void print_dispatch_interplay(const model::stat_& st) {
  std::fputs("\n", stdout);
  std::puts("Concurrent Dispatch Stats");
  std::puts("-------------------------\n");
  std::puts("                 No Attempt       Dispatch     Reject          Flush");
  std::puts(kOutcomeDashes);
  print_outcomes(st.MULTI_DSP);

  std::puts("Concurrent Dispatch Stats by Trace Group");
  std::puts("-------------------------\n");
  std::puts(" Trace Group 1 ->No Attempt       Dispatch     Reject          Flush");
  std::puts(kOutcomeDashes);
  std::puts(" Trace Group 0");
  print_outcomes(st.MULTI_DSP2);

  std::puts("Reorder Dispatch Stats");
  std::puts("----------------------\n");
  std::puts("       Failed -> Right Path       Wrong Path");
  std::puts("                 ----------       ----------");
  std::puts(" Passed");
  // The first subscript is the path of the group that passed and the second the path of the group
  // that failed.
  std::printf(" Right Path  %12d  %12d  \n", low32(st.DSP_REORDER[0][0].count), low32(st.DSP_REORDER[0][1].count));
  std::printf(" Wrong Path  %12d  %12d  \n\n", low32(st.DSP_REORDER[1][0].count), low32(st.DSP_REORDER[1][1].count));
  std::fputs("\n", stdout);

  std::puts("Share GCT Dispatch Stats");
  std::puts("------------------------");
  std::printf("Dispatch Group with 1 thread : %8d\n", low32(st.SHARE_DSP[0].count));
  std::printf("Dispatch Group with 2 threads: %8d\n\n", low32(st.SHARE_DSP[1].count));

  // Summed once and printed twice, as the total of the Flushes row and under Flush Stats, so the
  // two figures agree.
  Sum32 flushes;
  for (int k = 0; k < kFlushCauses; ++k) flushes += st.POWER_FLUSH_TOT[k].count;
  // Row 0 belongs to flushes and row 1 to completions. In each, entry 0 is the number of events
  // and entries 1 and 2 are the 2 -> 1 and 1 -> 0 changes.
  const model::Count_tag(&shared)[2][3] = st.SHARE_CMPL;
  std::puts("Share GCT Completion Stats");
  std::puts("--------------------------\n");
  std::puts("                   Total         Total # of    2 -> 1          1 -> 0");
  std::puts("                 ----------      ----------    ------          ------");
  std::printf(" Flushes     %12d  %12d  %12d  %12d  \n", flushes.value(), low32(shared[0][0].count),
              low32(shared[0][1].count), low32(shared[0][2].count));
  std::printf(" Completions %12d  %12d  %12d  %12d  \n\n", low32(shared[1][0].count), low32(shared[1][0].count),
              low32(shared[1][1].count), low32(shared[1][2].count));

  std::puts("Flush Stats");
  std::puts("-----------");
  for (const FlushRow& r : kFlushRows) std::printf("%-12s%8d\n", r.label, low32(st.POWER_FLUSH_TOT[r.index].count));
  std::puts("-----------");
  std::printf("Total       %8d\n\n", flushes.value());
  if (kernel::run_parameters.zor_confidential > 0) std::puts(kConfidentialBanner);
}

}  // namespace stats
