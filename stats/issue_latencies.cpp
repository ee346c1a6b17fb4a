/*
 * Prints three issue-latency tables, each with a histogram and averages per thread and overall,
 * and then the load-store rejects. print_issue_latencies describes the tables as data and
 * print_table lays each one out.
 */
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/reject_report.hpp"
#include "stats/section_rules.hpp"

namespace stats {
namespace {

constexpr int kBuckets = 101;  // 0 .. 99 cycles, then 100 or more

// One latency table: its histogram, latency sums and event counts per slot.
struct LatencyTable {
  // The arrays are references into the statistics object, which must outlive the table. Slots 0 ..
  // traces-1 are the threads and slot traces is all of them, so traces can be at most 8.
  const char* title;
  const model::Count_tag (&histogram)[9][kBuckets];
  const model::Count_tag (&sum)[9];
  const model::Count_tag (&events)[9];
  const char* thread_average;
  const char* all_average;
  const char* after;
};

void print_table(const LatencyTable& table, int traces) {
  std::puts(table.title);
  // Every column is 11 characters wide: with 2 traces there are 4 columns, and both rules come to
  // 44 characters.
  for (int t = 0; t <= traces; ++t) std::fputs("-----------", stdout);
  std::fputs("----------+\n CYCLES   |", stdout);
  for (int t = 0; t < traces; ++t) std::printf(" T%d COUNT |", t);
  std::puts(" ALL COUNT");
  for (int t = 0; t < traces + 2; ++t) std::fputs("----------+", stdout);
  std::fputs("\n", stdout);
  for (int c = 0; c < kBuckets; ++c) {
    if (c == kBuckets - 1)
      std::fputs(" 100+     |", stdout);
    else
      std::printf(" %-8d |", c);
    for (int s = 0; s <= traces; ++s) std::printf(" %-8d |", low32(table.histogram[s][c].count));
    std::fputs(c == kBuckets - 1 ? "\n\n" : "\n", stdout);
  }
  // Averages use the separate sums and event counts, since the last bucket no longer tells how
  // long its latencies were.
  for (int t = 0; t < traces; ++t)
    std::printf(table.thread_average, t, ratio(table.sum[t].count, table.events[t].count));
  std::printf(table.all_average, ratio(table.sum[traces].count, table.events[traces].count));
  std::fputs(table.after, stdout);
}

}  // namespace

void print_issue_latencies(const model::stat_& st, int traces) {
  const LatencyTable tables[] = {
      {"    DISPATCH to FINAL ISSUE", st.DSP_ISSUE, st.DSP_ISSUE_tot, st.DSP_ISSUE_num, " dsp_issue avg.  t%d: %f\n",
       " dsp_issue avg. all: %f\n", "\n\n"},
      {"    DISPATCH to DISAPTCH of sources not ready", st.DSP_DSP, st.DSP_DSP_tot, st.DSP_DSP_num,
       " dsp_dsp avg.  t%d: %f\n", " dsp_dsp avg. all: %f\n", "\n\n"},
      {"    FINAL ISSUE to COMPLETE", st.ISS_CMPL, st.ISS_CMPL_tot, st.ISS_CMPL_num, " issue_cmpl avg.  t%d: %f\n",
       " issue_cmpl avg. all: %f\n", "\n\n\n"},
  };
  // This title opens the section, so the latencies must be printed before the rejects.
  std::puts("header_dispatch");
  for (const LatencyTable& table : tables) print_table(table, traces);
}

void print_header_dispatch(Report& report) {
  const model::stat_& st = *driver::stat_object;
  print_issue_latencies(st, report.traces);
  print_load_store_rejects(st, kernel::run_parameters.explain_stats > 0);
}

}  // namespace stats
