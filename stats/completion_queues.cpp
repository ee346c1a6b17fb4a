/*
 * Prints the completion rate, the completion table usage, group merges, the mapper and the issue
 * and memory queues, mostly as histograms indexed by how many were completed or in use in a cycle.
 * Tables kept per thread hold threads in slots 0 to traces - 1 and the combined value in slot
 * traces. print_header_cmpl calls the printers in output order. All of them read the model's
 * statistics, and print_lmq_allocation also writes to them, filling the combined slot of its
 * counters.
 */
#include <cstdint>
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/histogram_reductions.hpp"
#include "stats/queue_report.hpp"
#include "stats/section_rules.hpp"
#include "stats/usage_histogram.hpp"

namespace stats {
namespace {

// Shared bound for the loops and averages over CMPL, CMPL_PHY and UMAP, so each of these needs at
// least this many buckets.
constexpr int kCmplBuckets = 1024;

double mean(const model::Count_tag* x, int n) { return static_cast<double>(mean_occupancy(x, n)); }

void print_completion_rate(const model::stat_& st, int traces) {
  put_lines({"header_cmpl", " Completion Rate Histogram", "--------------------------"});
  std::fputs("                             All  ", stdout);
  for (int t = 0; t < traces; ++t) std::printf("        T%d     ", t);
  std::fputs("\n", stdout);
  for (int n = 0; n < 64; ++n) {
    Sum32 gate;
    // Runs up to and including traces, so the combined slot shown under All takes part in deciding
    // whether the row prints. Unused rates are skipped to keep the table short.
    for (int s = 0; s <= traces; ++s) gate += st.CMPL_RATE[s][n].count;
    if (gate.value() <= 0) continue;
    // The combined slot is stored last but printed first, to match the heading line with All
    // before T0.
    std::printf("%d Completes per cycle  %8d ", n, low32(st.CMPL_RATE[traces][n].count));
    for (int t = 0; t < traces; ++t) std::printf("     %8d  ", low32(st.CMPL_RATE[t][n].count));
    std::fputs("\n", stdout);
  }
  std::fputs("\n", stdout);
  for (int s = 0; s < traces; ++s) std::printf(" avg. thread %d : %f\n", s, mean(st.CMPL_RATE[s], 64));
  std::printf(" avg. all       : %f\n", mean(st.CMPL_RATE[traces], 64));
  std::fputs("\n", stdout);
}

constexpr const char* kTraceGlossary = "and:       TX = Trace X\n\n";

// Prints two tables. The first sets the physical count beside the combined and per-thread logical
// ones; the second splits the physical count by the number of groups.
void print_completion_table(const model::stat_& st, int traces, bool explain) {
  std::puts(" Completion_queue_usage");
  for (int b = 0; b < kCmplBuckets; ++b) {
    Sum32 gate;
    for (int s = 0; s <= traces; ++s) gate += st.CMPL[s][b].count;
    // Adds the physical count to the test, so a bucket with no logical count in any slot still
    // gets its row.
    gate += st.CMPL_PHY[0][b].count;
    if (gate.value() <= 0) continue;
    // Two digits are a minimum and not a limit: bucket 7 prints as CMPL07 and bucket 123 as
    // CMPL123, which moves the rest of that row one column to the right.
    std::printf("CMPL%02d ", b);
    std::printf("(PHY:%8d) (LOG:%8d)", low32(st.CMPL_PHY[0][b].count), low32(st.CMPL[traces][b].count));
    for (int t = 0; t < traces; ++t) std::printf("(T%d:%8d) ", t, low32(st.CMPL[t][b].count));
    std::fputs("\n", stdout);
  }
  std::fputs("\n", stdout);
  for (int s = 0; s < traces; ++s) std::printf(" avg. thread %d : %f\n", s, mean(st.CMPL[s], kCmplBuckets));
  std::printf(" avg. all log  : %f\n", mean(st.CMPL[traces], kCmplBuckets));
  std::printf(" avg. all phy  : %f\n", mean(st.CMPL_PHY[0], kCmplBuckets));
  std::fputs("\n", stdout);
  if (explain)
    put_lines(
        {"\nWhere: CMPLxx = Number of GCT (Global Completion Table) entries (xx) in use each cycle (per cycle usage "
         "histogram)",
         kTraceGlossary});

  std::puts(" Completion_queue_usage SHARED");
  for (int b = 0; b < kCmplBuckets; ++b) {
    Sum32 gate;
    // The test looks at the four physical planes alone. A bucket with nothing but logical counts
    // therefore has a row in the first table and none here.
    for (int p = 0; p < 4; ++p) gate += st.CMPL_PHY[p][b].count;
    if (gate.value() <= 0) continue;
    std::printf("GCT%02d ", b);
    std::printf("(PHY TOTAL:%8d) (PHY 1 GROUPS:%8d) (PHY 2 GROUP:%8d) (PHY 3 GROUP:%8d)",
                low32(st.CMPL_PHY[0][b].count), low32(st.CMPL_PHY[1][b].count), low32(st.CMPL_PHY[2][b].count),
                low32(st.CMPL_PHY[3][b].count));
    std::fputs("\n", stdout);
  }
  std::fputs("\n", stdout);
  std::printf(" avg. all phy  : %f\n", mean(st.CMPL_PHY[0], kCmplBuckets));
  std::printf(" avg. 1        : %f\n", mean(st.CMPL_PHY[1], kCmplBuckets));
  std::printf(" avg. 2        : %f\n\n", mean(st.CMPL_PHY[2], kCmplBuckets));
  std::printf(" avg. 3        : %f\n\n", mean(st.CMPL_PHY[3], kCmplBuckets));
}

// Each row pairs an index into GCT_MERGE with a format that takes exactly one int. The text is
// padded inside the string, so a reworded line has to keep its length for the counts to stay
// aligned.
constexpr FormatRow kMergeLines[] = {
    {0, "merged                                   %8d\n"}, {1, "failed: target not valid                 %8d\n"},
    {2, "failed: target marked no merege          %8d\n"}, {3, "failed: branch limit                     %8d\n"},
    {4, "failed: non branch limit                 %8d\n"}, {5, "failed: no vsx after branch              %8d\n"},
    {6, "failed: no cru after branch              %8d\n"}, {7, "failed: current marked no merege         %8d\n"},
    {8, "failed: target is NTC                    %8d\n"}, {9, "failed: target has merge limit           %8d\n"},
};

void print_merges_and_umap(const model::stat_& st) {
  put_lines({"GCT MEREGE STATS", "----------------"});
  for (const FormatRow& row : kMergeLines) std::printf(row.format, low32(st.GCT_MERGE[row.index].count));
  std::fputs("\n\n", stdout);
  put_lines({"header_umapper", " Umapper_usage"});
  // UMAP has a single count per bucket, so the test is on that count directly, with no sum over
  // slots.
  for (int b = 0; b < kCmplBuckets; ++b)
    if (st.UMAP[b].count != 0) std::printf("UMAP%04d    %d\n", b, low32(st.UMAP[b].count));
  std::fputs("\n", stdout);
  std::printf(" avg. umapper: %f\n", mean(st.UMAP, kCmplBuckets));
  std::fputs("\n\n", stdout);
}

// A queue's usage histogram, headed by its marker when it has one.
struct QueueUsage {
  // Null when the histogram continues the section of the one before it: REAL_LRQ_usage prints
  // under header_lrqueue, right after VIRTUAL_LRQ_usage. Such an entry has to stay behind its
  // partner.
  const char* marker;
  UsageHistogram histogram;
  SlotRows rows;
};

void print_queue_usage(const model::stat_& st, int traces) {
  // Built on each call because the rows come from the statistics passed in, unlike the constant
  // tables above. The array order is the print order.
  const QueueUsage queues[] = {
      {"header_brqueue",
       {" Branch_issue_queue_usage",
        "BRQ%02d ",
        100,
        {"\nWhere: BRQxx  = Number of branch issue queue  entries (xx) in use each cycle (per cycle usage histogram)",
         kTraceGlossary}},
       slot_rows(st.BRQ)},
      {"header_crqueue",
       {" CR_logical_issue_queue_usage",
        "CRQ%02d ",
        100,
        {"\nWhere: CRQxx  = Number of CR logical issue queue entries (xx) in use each cycle (per cycle usage "
         "histogram)",
         kTraceGlossary}},
       slot_rows(st.CRQ)},
      {"header_lrqueue",
       {" VIRTUAL_LRQ_usage",
        "LRQ%02d ",
        200,
        {"\nWhere: LRQxx  = Number of virtual LRQ entries (xx) in use each cycle (per cycle usage histogram)",
         kTraceGlossary}},
       slot_rows(st.LRQ)},
      {nullptr,
       {" REAL_LRQ_usage",
        "LRQR%02d ",
        200,
        {"\nWhere: LRQRxx = Number of real LRQ entries (xx) in use each cycle (per cycle usage histogram)",
         kTraceGlossary}},
       slot_rows(st.LRQR)},
      {"header_srqueue",
       {" VIRTUAL_SRQ_usage",
        "SRQ%02d ",
        200,
        {"\nWhere: SRQxx  = Number of virtual SRQ entries (xx) in use each cycle (per cycle usage histogram)",
         kTraceGlossary}},
       slot_rows(st.SRQ)},
      {nullptr,
       {" REAL_SRQ_usage",
        "SRQR%02d ",
        200,
        {"\nWhere: SRQRxx = Number of real SRQ entries (xx) in use each cycle (per cycle usage histogram)",
         kTraceGlossary}},
       slot_rows(st.SRQR)},
      {"header_lmqueue",
       {" LMQ_usage",
        "LMQ%02d ",
        50,
        {"\nWhere: LMQxx  = Number of LMQ entries (xx) in use each cycle (per cycle usage histogram)", kTraceGlossary}},
       slot_rows(st.LMQ)},
  };
  for (const QueueUsage& q : queues) {
    if (q.marker) std::puts(q.marker);
    print_usage_histogram(q.histogram, q.rows, traces);
  }
}

// The model counts LMQ allocation failures per thread; their sum is the
// combined value, printed and kept in the combined slot.
constexpr struct {
  const char* label;
  // Second index into LMQ_STATS. The lines print counters 0, 2 and 1 in that order, so the
  // position in the array can't stand in for this number.
  int counter;
} kAllocationLines[] = {
    {"#_of_steals                     ", 0},
    {"#_load_miss_no_lmq_reject       ", 2},
    {"#_prefetch_no_lmq_reject        ", 1},
};

// For each counter the combined slot is computed, stored and then printed. LMQ_STATS needs a slot
// beyond the last thread to take the sum.
void print_lmq_allocation(model::stat_& st, int traces) {
  std::puts("LMQ Allocation Stats:");
  for (const auto& line : kAllocationLines) {
    const int k = line.counter;
    // Starts from zero and adds the thread slots alone, so a second call stores the same value
    // instead of doubling it. With 30 and 12 on two threads, slot 2 receives 42.
    std::uint64_t all = 0;
    for (int t = 0; t < traces; ++t) all += static_cast<std::uint64_t>(st.LMQ_STATS[t][k].count);
    st.LMQ_STATS[traces][k].count = static_cast<std::int64_t>(all);
    std::fputs(line.label, stdout);
    // Reads the slot back, so the store above has to come first.
    std::printf("(ALL: %8d) ", low32(st.LMQ_STATS[traces][k].count));
    for (int t = 0; t < traces; ++t) std::printf("(T%d: %8d) ", t, low32(st.LMQ_STATS[t][k].count));
    std::fputs("\n", stdout);
  }
  std::fputs("\n\n", stdout);
  put_lines({"Dependant load issue stats", "--------------------------"});
  std::printf("op stoped from issue due to no load dval               %8d\n", low32(st.DEP_LOAD[0].count));
  std::printf("op allowed to  issue with dep on load going to write   %8d\n\n\n", low32(st.DEP_LOAD[1].count));
}

}  // namespace

void print_header_cmpl(Report& report) {
  // Not const, as the LMQ totals are written back through this reference; the other printers take
  // it as const.
  model::stat_& st = *driver::stat_object;
  const bool explain = kernel::run_parameters.explain_stats > 0;
  print_completion_rate(st, report.traces);
  print_completion_table(st, report.traces, explain);
  print_merges_and_umap(st);
  print_queue_usage(st, report.traces);
  print_lmq_allocation(st, report.traces);
}

}  // namespace stats
