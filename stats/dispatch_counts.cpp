/*
 * Prints the dispatch, stall and bypass counters of one slot t. The stall rows are driven by
 * tables of index and label, while the bypass block reads runs of consecutive counters, one per
 * stage, from a first index plus an offset. Total rows for used and blocked come from 64-bit sums
 * and their percentages from 32-bit ones, so the two can differ once counts outgrow 32 bits.
 */
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "stats/dispatch_report.hpp"

namespace stats {
namespace {

constexpr const char* kDashes30 = "------------------------------";

struct StallRow {
  int index;  // into DISPATCH[t]
  const char* label;
};

// Stall causes, mappers then queues.
constexpr StallRow kMapperStalls[] = {
    {13, "uMapper"},          {3, "GPR  Renames"},         {4, "FPR  Renames"},           {5, "CR   Renames"},
    {6, "LKCT Renames"},      {7, "XER  Renames"},         {8, "FPCR Renames"},           {9, "NON  Renames"},
    {10, "SPR Scorboard"},    {11, "iSync Wait Drain"},    {12, "Sync/EIEIO Wait Drain"}, {22, "Mapping Limit"},
    {24, "Flush Blocking"},   {25, "GCT Drain after Flush"}, {26, "Dispatch Limit"},      {27, "Arch Limit"},
};
constexpr StallRow kQueueStalls[] = {
    {14, "GCT Full"}, {15, "BIQ Full"}, {16, "BRQ Full"}, {17, "CRQ Full"}, {18, "LRQ Full"},
    {19, "SRQ Full"}, {20, "FXQ Full"}, {21, "UNQ Full"}, {23, "FPQ Full"},
};

constexpr int kStages = 6;  // bypass stages DSP+1 .. DSP+6
// Positions in the 32 entries of DSP_BYPASS[t]. kBlocked, kIssuedAt, kUsed and kNotUsed each open
// a run of six (0 to 5, 12 to 17, 20 to 25, 26 to 31) and kGood a run of three (6 to 8); 9, 10 and
// 11 are single counters. Raising kStages would make the runs overlap and read past the end.
constexpr int kBlocked = 0, kGood = 6, kUsedNotReady = 10, kBlockedReady = 9, kIssued = 11, kIssuedAt = 12,
              kUsed = 20, kNotUsed = 26;

void count_row(const char* label, std::int64_t value) { std::printf("%-24s%8d\n", label, low32(value)); }
// end lets the last row of a block add the blank line that follows it.
void percent_row(const char* label, double value, const char* end = "\n") {
  std::printf("%-24s%8.2f%s", label, value, end);
}

// N is deduced from the table, so a stall row added there prints without a change here.
template <std::size_t N>
void stall_rows(const StallRow (&rows)[N], const model::Count_tag (&dispatch)[50]) {
  for (const StallRow& r : rows) count_row(r.label, dispatch[r.index].count);
}

// The six stage rows of one kind: "DSP+i <what>" with the count at first + i - 1.
void stage_rows(const char* what, const model::Count_tag (&b)[32], int first) {
  char label[32];
  for (int i = 1; i <= kStages; ++i) {
    std::snprintf(label, sizeof label, "DSP+%d %s", i, what);
    count_row(label, b[first + i - 1].count);
  }
}

// The 64-bit and the 32-bit sum of the six stage counters from first.
std::int64_t stage_total(const model::Count_tag (&b)[32], int first) {
  std::int64_t total = 0;
  for (int i = 0; i < kStages; ++i) total += b[first + i].count;
  return total;
}
Sum32 stage_sum(const model::Count_tag (&b)[32], int first) {
  Sum32 sum;
  for (int i = 0; i < kStages; ++i) sum += b[first + i].count;
  return sum;
}

void print_bypass(const model::Count_tag (&b)[32]) {
  char label[32];
  stage_rows("used", b, kUsed);
  count_row("DSP total used", stage_total(b, kUsed));
  for (int i = 1; i <= kStages; ++i) {
    std::snprintf(label, sizeof label, "DSP+%d percent used", i);
    // The share of used in used plus not used for the stage: 30 used and 10 not used give 75.00.
    percent_row(label, percent(low_bits(b[kUsed + i - 1].count),
                               low_bits(b[kUsed + i - 1].count) + low_bits(b[kNotUsed + i - 1].count)));
  }
  const Sum32 used = stage_sum(b, kUsed);
  // Taken from the six-stage sums, so busy stages weigh more; it is not the mean of the rows
  // above.
  percent_row("DSP ALL percent used", percent(used, stage_sum(b, kNotUsed) + used), "\n\n");
  count_row("DSP used but not ready", b[kUsedNotReady].count);
  // Relative to the used total, not to all bypass chances.
  percent_row("DSP percent used+nt_rdy", percent(low_bits(b[kUsedNotReady].count), used), "\n\n");

  stage_rows("blocked", b, kBlocked);
  count_row("DSP total blocked", stage_total(b, kBlocked));
  count_row("DSP blocked but ready", b[kBlockedReady].count);
  percent_row("DSP percent block+ready", percent(low_bits(b[kBlockedReady].count), stage_sum(b, kBlocked)), "\n\n");

  const char* const outcomes[] = {"good", "bad", "flushed"};
  const char* const shares[] = {"good", "bad", "flsh"};
  Sum32 outcome_sum;
  for (int i = 0; i < 3; ++i) {
    std::snprintf(label, sizeof label, "DSP BYPASS %s", outcomes[i]);
    count_row(label, b[kGood + i].count);
    // The shares below need the sum of all three outcomes, which is why counts and percentages
    // take two loops.
    outcome_sum += b[kGood + i].count;
  }
  for (int i = 0; i < 3; ++i) {
    std::snprintf(label, sizeof label, "DSP BYPASS percent %s", shares[i]);
    percent_row(label, percent(low_bits(b[kGood + i].count), outcome_sum), i == 2 ? "\n\n" : "\n");
  }

  count_row("Total ops issued", b[kIssued].count);
  stage_rows("issued", b, kIssuedAt);
  // Adds up the per-stage issued counters; the total of issued ops is a separate counter and the
  // base for the percentages.
  const Sum32 bypassed = stage_sum(b, kIssuedAt);
  std::printf("%-24s%8d\n", "Total ops bypassed", bypassed.value());
  for (int i = 1; i <= kStages; ++i) {
    std::snprintf(label, sizeof label, "DSP+%d percent issued", i);
    // Stage shares take the full counts, while the ALL row below works on 32-bit values.
    percent_row(label, percent(b[kIssuedAt + i - 1].count, b[kIssued].count));
  }
  percent_row("DSP ALL percent issued", percent(bypassed, low_bits(b[kIssued].count)), "\n\n");
}

}  // namespace

// The report also calls this with t equal to the number of traces, for the combined slot; the
// headings then show that number as the trace.
void print_dispatch_counts(const model::stat_& st, int t) {
  const model::Count_tag(&dispatch)[50] = st.DISPATCH[t];
  std::printf("Dispatch Stats Trace %d\n", t);
  std::puts(kDashes30);
  count_row("Dispatched", dispatch[0].count);
  count_row("Stalled", dispatch[2].count);
  count_row("Flushed", dispatch[1].count);

  std::printf("\nDispatch Stall Breakdown Trace %d\n", t);
  std::puts("+----- Mappers -----");
  stall_rows(kMapperStalls, dispatch);
  std::puts("+----- Queues ------");
  stall_rows(kQueueStalls, dispatch);
  std::puts("\n");

  std::printf("Dispatch Bypass Stats Trace %d\n", t);
  std::puts(kDashes30);
  print_bypass(st.DSP_BYPASS[t]);
}

}  // namespace stats
