/*
 * Prints the issue statistics of a run as text tables on standard output. print_header_queue
 * fetches the global statistics object, prints the queue usage and then calls print_issue_rates,
 * which runs one printer per table in report order. The printers only read the counters and keep
 * no state between them, so their order matters for the layout alone. Counts go out through low32
 * to suit the integer conversions, while shares and averages are computed in floating point from
 * the full counts.
 */
#include <cstdint>
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/histogram_reductions.hpp"
#include "stats/queue_report.hpp"
#include "stats/section_rules.hpp"

namespace stats {
namespace {

// 100 x (a / b) in single precision.
double percent(float a, float b) { return static_cast<double>(a / b * 100.0f); }
// Both counts become floats before the division, so 1 of 4 gives 25.0 where an integer division
// would give 0. A zero total is not caught here: 0 of 0 comes out as not-a-number.
double percent(std::int64_t a, std::int64_t b) { return percent(as_float(a), as_float(b)); }

// Each row pairs an index into st.rq with its line. The table order is the print order, which is
// why index 4, the figure without a side, stands first.
constexpr FormatRow kRqLines[] = {
    {4, " avg used        %f \n"},  {0, " avg used side 0 %f \n"},  {1, " avg used side 1 %f \n"},
    {2, " avg used side 2 %f \n"},  {3, " avg used side 3 %f \n"},  {5, " avg used lmq    %f \n"},
    {6, " avg used pref   %f \n"},  {7, " avg used thrd 0 %f \n"},  {8, " avg used thrd 1 %f \n"},
    {9, " avg used thrd 2 %f \n"},  {10, " avg used thrd 3 %f \n"}, {11, " avg used thrd 4 %f \n"},
    {12, " avg used thrd 5 %f \n"}, {13, " avg used thrd 6 %f \n"}, {14, " avg used thrd 7 %f \n"},
};

void print_rq_and_issue(const model::stat_& st, double cycles, bool explain) {
  std::puts(" RQ usage");
  // The format comes from the table, so the compiler cannot check it against the argument; each
  // row needs exactly one floating-point conversion.
  for (const FormatRow& row : kRqLines) std::printf(row.format, per_cycle(as_float(st.rq[row.index].count), cycles));
  std::fputs("\n", stdout);
  std::puts("Execution_unit_issue_concurrent_cycles_busy: ");
  // Bucket n counts the cycles in which n ops were issued. All 20 rows are printed, empty ones
  // too.
  for (int n = 0; n < 20; ++n)
    std::printf(" num %2d  cyc %8d prob. %8.6f \n", n, low32(st.CUM_ISSUE[n].count),
                per_cycle(as_float(st.CUM_ISSUE[n].count), cycles));
  std::fputs("\n", stdout);
  std::printf("avg. cumulative issue:  %f\n", static_cast<double>(mean_occupancy(st.CUM_ISSUE, 20)));
  if (explain)
    put_lines(
        {"\nWhere:  num Z cyc   XXX prob. YYY = These stats show how many cycles, XXX,  Z number of ops were "
         "issued to any unit and ",
         "                                    that fraction, YYY, of the total number of cycles\n"});
  std::fputs("\n\n", stdout);
}

// The first index of VSX_OP picks the column: trace group 0, trace group 1, or both. The third
// column has its own counters and is not added up from the other two.
void print_vsx_latency(const model::stat_& st) {
  put_lines({"header_vsx", "VSX DYNAMIC LATECNY STATS (at decode)", "-------------------------------------\n",
             "                         TRACE_GROUP_0                         TRACE_GROUP_1                         "
             "BOTH_TRACE_GROUPS",
             "                         -------------                         -------------                         "
             "-----------------\n"});
  auto ops = [&st](int g, int m) { return st.VSX_OP[g][m].count; };
  std::printf(" TOTAL VSX OPS         %8d                       %8d                    %8d\n", low32(ops(0, 0)),
              low32(ops(1, 0)), low32(ops(2, 0)));
  // The short, long and short-turned-long ops with their share of the total
  // (of the short ops for the last).
  constexpr struct {
    const char* format;
    int kind, of;
  } kShares[] = {
      {" SHORT VSX OPS         %8d (%5.2f)               %8d (%5.2f)              %8d (%5.2f)\n", 2, 0},
      {" LONG  VSX OPS         %8d (%5.2f)               %8d (%5.2f)              %8d (%5.2f)\n", 1, 0},
      {"SHORT TURNED LONG      %8d (%5.2f)               %8d (%5.2f)              %8d (%5.2f)\n", 3, 2},
  };
  for (const auto& line : kShares)
    std::printf(line.format, low32(ops(0, line.kind)), percent(ops(0, line.kind), ops(0, line.of)),
                low32(ops(1, line.kind)), percent(ops(1, line.kind), ops(1, line.of)), low32(ops(2, line.kind)),
                percent(ops(2, line.kind), ops(2, line.of)));
  std::fputs("\n\n", stdout);
}

constexpr int kWindows = 600;  // issue counts 0 .. 599; 600 holds the rest

void print_throttle(const model::stat_& st) {
  // The three histograms share one index, the number of issues in a window, so one row can be read
  // across them.
  const model::Count_tag* const columns[3] = {st.uTHROTTLE, st.uTHROTTLE2, st.uTHROTTLE3};
  float totals[3];
  for (int c = 0; c < 3; ++c) {
    Sum32 total;
    // The bound includes bucket 600, so the shares are taken of all windows, those in the overflow
    // row included.
    for (int i = 0; i <= kWindows; ++i) total += columns[c][i].count;
    totals[c] = total.as_float();
  }
  put_lines({"uTHROTTLE Stats", "---------------\n",
             " number of LS/VS issues       number of windows         number of windows with VS in Q         number "
             "of windows with NO VS in Q",
             "----------------------        -----------------         ------------------------------         "
             "---------------------------------"});
  // i selects the bucket and the optional index is printed as the row label. Numbered rows pass i
  // twice; the overflow row passes only kWindows because its format has a literal label and no
  // conversion for it.
  auto print_row = [&](const char* format, int i, auto... index) {
    std::int64_t v[3];
    for (int c = 0; c < 3; ++c) v[c] = columns[c][i].count;
    // A row is dropped only when all three columns are zero. The return also skips the trailing
    // newlines that the overflow format carries.
    if (v[0] == 0 && v[1] == 0 && v[2] == 0) return;
    std::printf(format, index..., low32(v[0]), percent(as_float(v[0]), totals[0]), low32(v[1]),
                percent(as_float(v[1]), totals[1]), low32(v[2]), percent(as_float(v[2]), totals[2]));
  };
  for (int i = 0; i < kWindows; ++i)
    print_row(" %4d                  %10d (%5.2f)                 %10d (%5.2f)                 %10d (%5.2f)\n", i, i);
  print_row(" > 600                 %10d (%5.2f)                 %10d (%5.2f)                 %10d (%5.2f)\n\n\n",
            kWindows);
  std::fputs("\n\n", stdout);
}

void print_throttle_blocks(const model::stat_& st) {
  put_lines(
      {"                            ANY VS OPS IN QUEUE                       |                       NO VS OPS "
       "IN QUEUE",
       "                            -------------------                       |                       "
       "------------------"});
  std::fputs("\n", stdout);
  put_lines(
      {"            VSU             LSU             LU              FXU               VSU             LSU      "
       "       LU              FXU",
       "            ---             ---             --              ---               ---             ---      "
       "       --              ---"});
  // v is 1 with VS ops in the queue and 0 without, u is the unit in heading order (VSU, LSU, LU,
  // FXU) and k is the block number.
  auto block = [&st](int v, int u, int k) { return st.uTHROTTLE_block[v][u][k].count; };
  // Blocks run from 63 down to 0, and a block without a count in any of its eight cells gets no
  // row.
  for (int k = 63; k >= 0; --k) {
    std::uint64_t any = 0;
    for (int v = 0; v < 2; ++v)
      for (int u = 0; u < 4; ++u) any += static_cast<std::uint64_t>(block(v, u, k));
    if (any == 0) continue;
    // The left half of the row, VS ops in the queue, hence v = 1. The line stays open for the
    // right half, printed with v = 0.
    std::printf("BLOCK%d  %6d          %6d          %6d          %6d            ", k, low32(block(1, 0, k)),
                low32(block(1, 1, k)), low32(block(1, 2, k)), low32(block(1, 3, k)));
    std::printf("%6d          %6d          %6d          %6d\n", low32(block(0, 0, k)), low32(block(0, 1, k)),
                low32(block(0, 2, k)), low32(block(0, 3, k)));
  }
  std::fputs("\n", stdout);
}

void print_cam_searches(const model::stat_& st) {
  put_lines({"Real LRQ/SRQ Cam Stats", "----------------------\n",
             "Array Sections Active        load cam LRQ           load cam SRQ           store cam LRQ",
             "----------------------       ------------           ------------           -------------"});
  // The base of the shares: both load columns are taken of the load issues, the store column of
  // the store issues. With 200 loads, a count of 50 shows as 25.00.
  const std::int64_t loads = st.load_cam_issues, stores = st.store_cam_issues;
  for (int a = 0; a < 50; ++a) {
    const std::int64_t ll = st.load_cam_LRQ[a].count, ls = st.load_cam_SRQ[a].count, sl = st.store_cam_LRQ[a].count;
    if (ll == 0 && ls == 0 && sl == 0) continue;
    std::printf(" %4d                  %10d (%5.2f)     %10d (%5.2f)       %10d (%5.2f)\n", a, low32(ll),
                percent(ll, loads), low32(ls), percent(ls, loads), low32(sl), percent(sl, stores));
  }
  std::fputs("\n", stdout);
  std::printf(" load_issues:   %d\n", low32(loads));
  std::printf(" store_issues:  %d\n", low32(stores));
  std::fputs("\n", stdout);
  std::printf("avg. load cam LRQ:   %f\n", static_cast<double>(mean_over(st.load_cam_LRQ, 50, as_float(loads))));
  std::printf("avg. load cam SRQ:   %f\n", static_cast<double>(mean_over(st.load_cam_SRQ, 50, as_float(loads))));
  std::printf("avg. store cam LRQ:  %f\n", static_cast<double>(mean_over(st.store_cam_LRQ, 50, as_float(stores))));
  std::fputs("\n\n", stdout);
}

// The slot after the last trace, BR_ISSUE_HISTO[traces], holds the figures of the All column. With
// two traces, slots 0 and 1 are T0 and T1 and slot 2 is All.
void print_branch_issue(const model::stat_& st, int traces) {
  put_lines({"Branch Issue Histogram", "----------------------"});
  std::fputs("                       All  ", stdout);
  for (int t = 0; t < traces; ++t) std::printf("        T%d     ", t);
  std::fputs("\n", stdout);
  for (int n = 0; n < 5; ++n) {
    // The All slot alone decides whether a row appears.
    if (st.BR_ISSUE_HISTO[traces][n].count == 0) continue;
    std::printf("%d Branch Issued   %8d ", n, low32(st.BR_ISSUE_HISTO[traces][n].count));
    for (int t = 0; t < traces; ++t) std::printf("     %8d  ", low32(st.BR_ISSUE_HISTO[t][n].count));
    std::fputs("\n", stdout);
  }
  std::fputs("\n", stdout);
}

}  // namespace

void print_issue_rates(const model::stat_& st, const Report& report) {
  print_rq_and_issue(st, report.cycles, kernel::run_parameters.explain_stats > 0);
  print_vsx_latency(st);
  print_throttle(st);
  print_throttle_blocks(st);
  // The search table is printed only when tracking of the real LRQ/SRQ arrays is switched on in
  // the statistics object.
  if (st.track_real_lsrq_array != 0) print_cam_searches(st);
  print_branch_issue(st, report.traces);
}

// driver::stat_object must point to the statistics before this call, as it is dereferenced at
// once. The modifiable report goes to the usage printer first; the rates then read its cycles and
// traces.
void print_header_queue(Report& report) {
  const model::stat_& st = *driver::stat_object;
  print_issue_queue_usage(st, report);
  print_issue_rates(st, report);
}

}  // namespace stats
