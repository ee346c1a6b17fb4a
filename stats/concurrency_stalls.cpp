/*
 * Prints load prevalid counts, miss concurrency between two threads, miss histograms and the stall
 * counters. The PURR lines and the plots need more than one thread, and the plots also need
 * L2_miss_histogram above 0; the miss histograms depend on that setting alone. Each plot appears
 * twice, first as raw counts and then as levels relative to the largest cell.
 */
#include <cstdio>

#include "kernel/parms/run_parameters.hpp"
#include "stats/queue_report.hpp"
#include "stats/section_rules.hpp"
#include "stats/usage_histogram.hpp"

namespace stats {
namespace {

constexpr int kPlotSize = 50;  // load_miss_q_max is at most this
using Plot = model::Count_tag[kPlotSize][kPlotSize];

// A cell's level: 9 for the largest cell (every cell when all are 0), else
// tenths of the largest, truncated.
int level(int cell, int largest) {
  // Tested before the division for two reasons: the largest cell would otherwise give 10, and a
  // plot of zeros would divide 0 by 0.
  if (cell == largest) return 9;
  // With a largest cell of 200, a cell of 50 gives 0.25 * 10 = 2.5 and so level 2, while 199 gives
  // level 9.
  return static_cast<int>(static_cast<double>(static_cast<float>(cell) / static_cast<float>(largest)) * 10.0);
}

// The cells of the first n threads-0-by-thread-1 entries, then their levels.
void print_plot(const Plot& m, int n, const char* title, const char* level_title, const char* after) {
  std::puts(title);
  std::fputs("     ", stdout);
  // Writes both titles with the same line breaks as the other branch, but reads no cell.
  if (n < 1) {
    std::fputs("\n\n\n", stdout);
    std::puts(level_title);
    std::fputs("     ", stdout);
    std::fputs("\n", stdout);
  } else {
    for (int j = 0; j < n; ++j) std::printf(" %7d ", j);
    std::fputs("\n", stdout);
    // Found while the counts are printed, so the level pass has to come second. Starting at 0
    // leaves it at 0 for an empty plot, where each cell then equals it.
    int largest = 0;
    for (int i = 0; i < n; ++i) {
      std::printf(" %2d  ", i);
      for (int j = 0; j < n; ++j) {
        std::printf(" %7d ", low32(m[i][j].count));
        if (low32(m[i][j].count) > largest) largest = low32(m[i][j].count);
      }
      std::fputs("\n", stdout);
    }
    std::fputs("\n\n", stdout);
    std::puts(level_title);
    std::fputs("     ", stdout);
    for (int j = 0; j < n; ++j) std::printf(" %2d ", j);
    std::fputs("\n", stdout);
    for (int i = 0; i < n; ++i) {
      std::printf(" %2d  ", i);
      // Uses the same low 32 bits as the search for the largest, so the equality test in level
      // finds that cell again.
      for (int j = 0; j < n; ++j) std::printf(" %2d ", level(low32(m[i][j].count), largest));
      std::fputs("\n", stdout);
    }
  }
  std::fputs(after, stdout);
}

void print_purr(const model::stat_& st, int traces) {
  for (int t = 0; t < traces; ++t) std::printf("PURR50   trace 0 %8d ", low32(st.PURR50[t].count));
  std::fputs("\n", stdout);
  for (int t = 0; t < traces; ++t) std::printf("PURRlast trace 0 %8d ", low32(st.PURRlast[t].count));
  std::fputs("\n\n", stdout);
}

void print_miss_histograms(const model::stat_& st, int traces) {
  print_usage_histogram({" L2_miss_stats",
                         "L2miss%02d ",
                         kPlotSize,
                         {"\nWhere: L2missxx  = Number of L2 misses (xx) in use each cycle (per cycle usage histogram)",
                          "and:           TX = Trace X\n\n"}},
                        slot_rows(st.LMQ_L2_miss), traces);
  print_usage_histogram(
      {" L1.5_miss_stats",
       "L1.5miss%02d ",
       kPlotSize,
       {"\nWhere: L1.5missxx  = Number of L2 misses (xx) in use each cycle (per cycle usage histogram)",
        "and:           TX  = Trace X\n\n"}},
      slot_rows(st.LMQ_L15_miss), traces);
}

void print_stalls(const model::stat_& st, bool explain) {
  std::puts("\n Probabilistic_stall3_stats\n");
  std::printf("fp_op_experienced_stall3           %8d\n", low32(st.STALL3[0].count));
  std::printf("hold_fp_issue_due_to_stall3        %8d\n", low32(st.STALL3[1].count));
  std::printf("group_held_at_disp_due_to_stall3   %8d\n", low32(st.STALL3[2].count));
  std::printf("cr_held_at_issue_due to_stall3     %8d\n", low32(st.STALL3[3].count));
  std::printf("br_held_at_issue_due to_stall3     %8d\n\n\n", low32(st.STALL3[4].count));
  // The text introduces the register rename statistics that come next in the report, so it has to
  // stay behind all the stall counters.
  if (explain)
    put_lines(
        {"\nFor the Register Rename stats that follow.  For each cycle the number of renames that are used "
         "(either consumed by an",
         "architected register or an in-flight register write) is totaled and that numbers count is "
         "incremented\n"});
  // Depends on its own setting and not on explain, so the banner also appears in a report without
  // glossaries.
  if (kernel::run_parameters.zor_confidential > 0) std::puts(kConfidentialBanner);
}

}  // namespace

void print_concurrency_and_stalls(const model::stat_& st, int traces, bool explain) {
  const kernel::RunParameters& p = kernel::run_parameters;
  std::puts(" Load_Prevalid_signals");
  for (int c = 0; c < 4; ++c) std::printf(" cycle %2d count %8d \n", c, low32(st.PREVALID[c].count));
  std::fputs("\n\n", stdout);
  const bool histograms = p.L2_miss_histogram > 0;
  // The plots set thread 0 against thread 1, so they have no meaning for a single thread.
  if (traces > 1) {
    print_purr(st, traces);
    if (histograms) {
      std::fputs("\n", stdout);
      print_plot(st.LMQ_LMQ, p.load_miss_q_max, "            LMQ [thread0][thread1] concurrency plot ",
                 "            LMQ [thread0][thread1] concurrency level plot", "\n\n\n");
      print_plot(st.LMQ_LMQ_L2_miss, p.load_miss_q_max, "            L2_miss [thread0][thread1] concurrency plot ",
                 "            L2_miss [thread0][thread1] concurrency level plot", "\n\n");
    }
  }
  if (histograms) print_miss_histograms(st, traces);
  print_stalls(st, explain);
}

}  // namespace stats
