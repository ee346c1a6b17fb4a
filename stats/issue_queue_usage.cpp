/*
 * Prints the issue-queue section: use of the unified queue by side and by quad, dispatch
 * assignments, the balance between halves, and the logical FXQ and FPQ per thread.
 * print_issue_queue_usage sets the order, and its first call prints the section title. Histograms
 * are indexed by entries in use; buckets without counts are left out of the tables printed here,
 * and the averages come from mean_occupancy.
 */
#include <cstdint>
#include <cstdio>

#include "kernel/parms/run_parameters.hpp"
#include "stats/histogram_reductions.hpp"
#include "stats/queue_report.hpp"
#include "stats/section_rules.hpp"
#include "stats/usage_histogram.hpp"

namespace stats {
namespace {

constexpr int kQueueBuckets = 200;
// QuadCounter fixes both dimensions, so a counter of another shape cannot be bound to a
// QuadHistogram.
constexpr int kQuads = 8;
using QuadCounter = model::Count_tag[kQuads][kQueueBuckets];

// mean_occupancy divides by the histogram's count sum, so a histogram with no counts gives NaN in
// the averages.
double mean(const model::Count_tag* x, int n) { return static_cast<double>(mean_occupancy(x, n)); }

// In UNIQ, slots 0 and 1 are the two sides and slot 2 is the whole queue, which is printed first
// in each row but last among the averages.
void print_unified_usage(const model::stat_& st) {
  put_lines({"header_queue", " Unified_issue_queue_usage"});
  for (int b = 0; b < kQueueBuckets; ++b) {
    Sum32 gate;
    gate += st.UNIQ[1][b].count;
    gate += st.UNIQ[2][b].count;
    gate += st.UNIQ[0][b].count;
    // The gate adds all three slots, so a printed row can still show zero in some columns.
    if (gate.value() <= 0) continue;
    std::printf("UNIQ%02d ", b);
    std::printf("(ALL:%8d) ", low32(st.UNIQ[2][b].count));
    std::printf("(SIDE%d:%8d) ", 0, low32(st.UNIQ[0][b].count));
    std::printf("(SIDE%d:%8d) ", 1, low32(st.UNIQ[1][b].count));
    std::fputs("\n", stdout);
  }
  std::fputs("\n", stdout);
  for (int k = 0; k < 2; ++k) std::printf(" avg. side   %d : %f\n", k, mean(st.UNIQ[k], kQueueBuckets));
  std::printf(" avg. all      : %f\n", mean(st.UNIQ[2], kQueueBuckets));
  std::fputs("\n\n", stdout);
}

void print_assignments(const model::stat_& st) {
  // The last index of UNIT_DSP_SIDE selects the kind of assignment: 0 counts by side (j 0 to 3), 1
  // by quad (j 0 to 7).
  auto side = [&st](int j) { return low32(st.UNIT_DSP_SIDE[0][j][0].count); };
  auto quad = [&st](int j) { return low32(st.UNIT_DSP_SIDE[0][j][1].count); };
  std::puts(" Unified_issue_queue_assignment:");
  std::printf(" Side 0: %8d    Side 1: %8d    Side 2: %8d    Side 3: %8d\n\n", side(0), side(1), side(2), side(3));
  std::puts(" Unified_issue_queue_quad_assignment:");
  std::printf(
      " Quad 0: %8d    Quad 1: %8d    Quad 2: %8d    Quad 3: %8d    Quad 4: %8d    Quad 5: %8d    Quad 6: %8d    "
      "Quad 7: %8d\n\n",
      quad(0), quad(1), quad(2), quad(3), quad(4), quad(5), quad(6), quad(7));
}

// label is a format that takes the bucket number; column takes the quad number and its count, in
// that order.
struct QuadHistogram {
  const char* title;
  const char* label;
  const char* column;
  const QuadCounter& counter;
};

// A row prints when the quads of either half count at the bucket (64-bit sums).
void print_quads(const QuadHistogram& h) {
  std::puts(h.title);
  for (int b = 0; b < kQueueBuckets; ++b) {
    std::uint64_t low_half = 0, high_half = 0;
    // Quads 0 to 3 add to the low half and 4 to 7 to the high half. If just quad 5 counted at a
    // bucket, the row still prints, with all eight columns.
    for (int q = 0; q < kQuads; ++q)
      (q < kQuads / 2 ? low_half : high_half) += static_cast<std::uint64_t>(h.counter[q][b].count);
    if (low_half == 0 && high_half == 0) continue;
    std::printf(h.label, b);
    for (int q = 0; q < kQuads; ++q) std::printf(h.column, q, low32(h.counter[q][b].count));
    std::fputs("\n", stdout);
  }
  std::fputs("\n", stdout);
  for (int q = 0; q < kQuads; ++q) std::printf(" avg. quad   %d : %f\n", q, mean(h.counter[q], kQueueBuckets));
  std::fputs("\n\n", stdout);
}

// The bucket number is the difference in use between the queue halves, so bucket 0 counts cycles
// in balance and a larger average means a more uneven load. There is a single histogram, with no
// thread slots.
void print_balance(const model::stat_& st) {
  std::puts(" Unified_issue_queue_balance_histogram (histogram of the difference in each uniq halfs usage)");
  for (int b = 0; b < kQueueBuckets; ++b)
    if (low32(st.UNIQ_BAL[b].count) > 0) {
      std::printf("UNIQ_BAL%02d ", b);
      std::printf("(DIFF:%8d) ", low32(st.UNIQ_BAL[b].count));
      std::fputs("\n", stdout);
    }
  std::fputs("\n", stdout);
  std::printf(" avg. uniq diff : %f\n", mean(st.UNIQ_BAL, kQueueBuckets));
  std::fputs("\n", stdout);
}

// fx_ready[s][r]: the ops ready for the LSU (r 0) or the FXU (r 1).
SlotRows ready_rows(const model::stat_& st, int r) {
  // The r index comes after the slot index in fx_ready, so the rows for one unit are gathered slot
  // by slot, over all nine slots.
  SlotRows rows;
  for (int s = 0; s < 9; ++s) rows[s] = st.fx_ready[s][r];
  return rows;
}

constexpr const char* kTraceGlossary = "and:       TX = Trace X\n\n";

void print_logical_queues(const model::stat_& st, const Report& report, bool explain) {
  const int traces = report.traces;
  print_usage_histogram({" FXQ_logical_issue_queue_usage", "FXQ%02d ", kQueueBuckets}, slot_rows(st.FXQ), traces);
  print_usage_histogram({" FXQ_logical_issue_queue_usage lsu ready ", "FXQ%02d ", 100}, ready_rows(st, 0), traces);
  print_usage_histogram({" FXQ_logical_issue_queue_usage fxu ready ", "FXQ%02d ", 100}, ready_rows(st, 1), traces);
  std::puts(" FXQ op ready but no unit ready ");
  // This int is for the %8d column; the share is divided from report.cycles itself. 250 waits in
  // 1000 cycles print as 250 / 1000 = 0.250000.
  const int cycles = static_cast<int>(report.cycles);
  // The loop runs one past the last thread, because slot traces holds the count for all threads.
  for (int s = 0; s <= traces; ++s) {
    const std::int64_t waits = st.fx_no_unit[s].number;
    const auto share = static_cast<double>(as_float(waits) / static_cast<float>(report.cycles));
    if (s < traces)
      std::printf("T%d   %8d / %8d = %f\n", s, low32(waits), cycles, share);
    else
      std::printf("ALL  %8d / %8d = %f\n", low32(waits), cycles, share);
  }
  std::fputs("\n", stdout);
  // The FXQ glossary is printed here, after the three FXQ histograms and the no-unit table that it
  // closes; the FPQ has one histogram and hands its glossary over with the title.
  if (explain)
    put_lines(
        {"\nWhere: FXQxx  = Number of FX/Ls issue queue entries (xx) in use each cycle (per cycle usage histogram)",
         kTraceGlossary});
  print_usage_histogram(
      {" FPQ_logical_issue_queue_usage",
       "FPQ%02d ",
       kQueueBuckets,
       {"\nWhere: FPQxx  = Number of FX/LS issue queue entries (xx) in use each cycle (per cycle usage histogram)",
        kTraceGlossary}},
      slot_rows(st.FPQ), traces);
}

}  // namespace

void print_issue_queue_usage(const model::stat_& st, const Report& report) {
  print_unified_usage(st);
  print_assignments(st);
  // Each entry refers to a counter inside st, and the array order is the print order.
  const QuadHistogram quads[] = {
      {" Unified_issue_queue_quad_usage", "UNIQ_QUAD%02d ", "(QUAD%d:%8d) ", st.UNIQ_QUAD},
      {" Unified_issue_queue_quad_FX_READY", "UNIQ_QUADfx%02d ", "(QUADfx%d:%8d) ", st.UNIQ_QUADfx},
      {" Unified_issue_queue_quad_FXonLS_READY", "UNIQ_QUADfxls%02d ", "(QUADfx%d:%8d) ", st.UNIQ_QUADfxls},
      {" Unified_issue_queue_quad_LD_READY", "UNIQ_QUADld%02d ", "(QUADld%d:%8d) ", st.UNIQ_QUADld},
      {" Unified_issue_queue_quad_LU_ONLY_READY", "UNIQ_QUADlu%02d ", "(QUADlu%d:%8d) ", st.UNIQ_QUADlu},
      {" Unified_issue_queue_quad_ST_READY", "UNIQ_QUADst%02d ", "(QUADst%d:%8d) ", st.UNIQ_QUADst},
  };
  for (const QuadHistogram& h : quads) print_quads(h);
  print_balance(st);
  print_logical_queues(st, report, kernel::run_parameters.explain_stats > 0);
}

}  // namespace stats
