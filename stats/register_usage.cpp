/*
 * Prints how often logical registers are read and written, and how many register sources the ops
 * have, as text tables on standard output. The entry point at the end takes the counters from the
 * driver's statistics object and the number of threads from the report, and hands each histogram
 * to one of two printers. The share printer sets thread columns beside a combined one and adds a
 * percentage; the write printer shows plain counts per thread. Nothing is kept or changed here, so
 * the order of the calls matters only as the order of the output.
 */
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "stats/section_rules.hpp"
#include "stats/tail_report.hpp"

namespace stats {
namespace {

// First dimension of the share tables: the thread slots, then the combined slot at index traces.
// That index must stay below 9, so at most 8 threads fit.
constexpr int kSlots = 9;

// A share table: per row the count of every thread and of the combined slot,
// and the combined count in percent of the thread counts of all rows. Rows
// whose thread counts add up to 0 (in 32 bits) are left out.
template <int Rows>
void print_share_table(const char* title, const char* dashes, const char* label,
                       const model::Count_tag (&h)[kSlots][Rows], int traces) {
  std::puts(title);
  std::puts(dashes);
  std::fputs("Trace:", stdout);
  for (int s = 0; s <= traces; ++s)
    if (s < traces)
      std::printf("       %d ", s);
    else
      std::fputs("      ALL ", stdout);
  std::fputs("     AVG \n", stdout);
  std::fputs("----- ", stdout);
  for (int s = 0; s <= traces + 1; ++s) std::fputs("      ---", stdout);
  std::puts("\n");
  // Sums the thread slots only; adding the combined slot at index traces would count the same
  // events again.
  Sum32 total;
  for (int t = 0; t < traces; ++t)
    for (int r = 0; r < Rows; ++r) total += h[t][r].count;
  for (int r = 0; r < Rows; ++r) {
    Sum32 row;
    for (int t = 0; t < traces; ++t) row += h[t][r].count;
    if (row.value() <= 0) continue;
    // A label has to print six characters, as "Trace:" and "----- " do, or the columns shift;
    // GPR%02d: gives GPR07: for row 7.
    std::printf(label, r);
    for (int s = 0; s <= traces; ++s) std::printf(" %8d", low32(h[s][r].count));
    // With a combined count of 30 and a thread total of 120 the last column shows 25.00. If
    // nothing was counted, the test above skips each row before this division is reached.
    std::printf("      %4.2f\n", static_cast<double>(as_float(h[traces][r].count) / total.as_float() * 100.0f));
  }
}

struct SourceTable {
  const char* title;
  const char* dashes;
  const char* label;
  // Also the first index into the source histograms, so the numbers must follow the order of the
  // counters.
  int kind;  // 0 all ops, 1 missed the AMC at dispatch, 2 used the SAR bypass
  bool fpr;
};

constexpr SourceTable kSourceTables[] = {
    {"IOP NUMBER GPR SOURCES HISTOGRAM:", "---------------------------------\n", "GPR%02d:", 0, false},
    {"IOP NUMBER FPR SOURCES HISTOGRAM:", "---------------------------------\n", "FPR%02d:", 0, true},
    {"IOP NUMBER GPR SOURCES AT DISPATCH THAT MISS AMC HISTOGRAM:",
     "-----------------------------------------------------------\n", "GPR%02d:", 1, false},
    {"IOP NUMBER FPR SOURCES AT DISPATCH THAT MISS AMC HISTOGRAM:",
     "-----------------------------------------------------------\n", "FPR%02d:", 1, true},
    {"IOP NUMBER GPR SOURCES USED SAR BYPASS HISTOGRAM:", "-------------------------------------------------\n",
     "GPR%02d:", 2, false},
    {"IOP NUMBER FPR SOURCES USED SAR BYPASS HISTOGRAM:", "-------------------------------------------------\n",
     "FPR%02d:", 2, true},
};

// Writes per logical register and thread, every row printed; no combined
// column.
void print_write_table(const char* title, const char* dashes, const char* label, const model::stat_& st, int cls,
                       int rows, int traces) {
  std::puts(title);
  std::puts(dashes);
  std::puts("Logical |");
  std::fputs("  Reg#  |", stdout);
  for (int t = 0; t < traces; ++t) std::printf("  Trace %d |", t);
  std::fputs("\n--------|", stdout);
  for (int t = 0; t < traces; ++t) std::fputs("----------|", stdout);
  std::fputs("\n", stdout);
  for (int r = 0; r < rows; ++r) {
    std::printf(label, r);
    for (int t = 0; t < traces; ++t) std::printf(" %8d |", low32(st.REG_WRITE_HISTO[t][cls][r].count));
    std::fputs("\n", stdout);
  }
  std::fputs("\n", stdout);
}

}  // namespace

void print_header_regs(Report& report) {
  const model::stat_& st = *driver::stat_object;
  const int traces = report.traces;
  std::puts("header_unknown");
  for (const SourceTable& t : kSourceTables) {
    // Binds a reference, so no histogram is copied; Rows is then deduced from the type of
    // h[t.kind].
    const auto& h = t.fpr ? st.NUM_FPR_SOURCE_HISTO : st.NUM_GPR_SOURCE_HISTO;
    print_share_table(t.title, t.dashes, t.label, h[t.kind], traces);
    std::fputs("\n", stdout);
  }
  std::puts("header_regs");
  constexpr const char* kReadDashes = "     -----------------------------------------\n";
  print_share_table("     GPR Logical Register Read Usage Histogram", kReadDashes, "GPR%02d:", st.LREG_GPR_HISTO,
                    traces);
  std::fputs("\n\n", stdout);
  print_share_table("     FPR Logical Register Read Usage Histogram", kReadDashes, "FPR%02d:", st.LREG_FPR_HISTO,
                    traces);
  std::fputs("\n", stdout);
  // Class 0 holds the GPRs and class 1 the FPRs. Both share one array, so the row counts, 38 and
  // 70, are passed by hand.
  print_write_table("     GPR Logical Register Write Usage Histogram",
                    "     -------------------------------------------\n", " GPR%2d  |", st, 0, 38, traces);
  print_write_table("     FPR Logical Register Write Usage Histogram",
                    "     -----------------------------------------\n", " FPR%2d  |", st, 1, 70, traces);
}

}  // namespace stats
