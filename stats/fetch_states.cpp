/*
 * Prints the fetcher state section for one thread: its state, redirect and hold rows, then
 * throttling, predictor agreement and the cost of branch mispredict flushes. The thread's counters
 * are first copied into a PathCounts, the form the row printers take. While printing, it also adds
 * the thread's hold counters into the slot at report.traces, so a second call for the same thread
 * would count them twice. The throttling, predictor and mispredict totals carry no thread index,
 * unlike the flush-to-dispatch table at the end.
 */
#include <cstdint>
#include <cstdio>

#include "kernel/parms/run_parameters.hpp"
#include "stats/fetch_state_rows.hpp"
#include "stats/ifetch_report.hpp"
#include "stats/report_format.hpp"

namespace stats {
namespace {

PathCounts thread_counts(const model::stat_& st, int t) {
  PathCounts counts;
  for (int k = 0; k < kSummedStates; ++k) {
    // The second index is the path: 0 fills cg, 1 fills wg.
    counts.cg[k] = low32(st.IF[t][0][k].count);
    counts.wg[k] = low32(st.IF[t][1][k].count);
  }
  return counts;
}

void print_throttling(const model::stat_& st) {
  // Rows stand in printed order, not index order; index 4 has no row.
  constexpr LabelRow kRows[] = {{2, "go/cant"},       {3, "go/can"},   {0, "nogo/cant"},
                                {6, "nogo/cant/byp"}, {1, "nogo/can"}, {5, "nogo/can/byp"}};
  std::puts(" K. Dorrish throttling ");
  for (const LabelRow& row : kRows) std::printf("IFETCH STATE: %-14s%8d\n", row.label, low32(st.dorrish[row.index].count));
  std::fputs("\n", stdout);
}

// The branch target cache and the tagged predictor against the branch history
// table; the counters are shared by the threads.
void print_predictor_agreement(const model::stat_& st) {
  struct Table {
    const char* heading;  // null: the table continues its group
    const char* title;
    int first;
  };
  constexpr Table kTables[] = {
      {"    BTAC/(BHT+TAGE)          ", "    BTAC/BHT accuracy taken branches ", 0},
      {nullptr, "    BTAC/BHT accuracy not taken branches ", 4},
      {"    TAGE/BHT                         ", "    TAGE/BHT accuracy taken branches ", 10},
      {nullptr, "    TAGE/BHT accuracy not taken branches ", 14},
  };
  for (const Table& table : kTables) {
    if (table.heading) std::puts(table.heading);
    std::puts(table.title);
    std::puts("      wr/wr     rt/wr     wr/rt    rt/rt ");
    // Each table reads four neighbouring counters from its offset: first = 10 covers BTAC[10] to
    // BTAC[13], in the order of the column heads.
    const model::Count_tag* c = st.BTAC + table.first;
    std::printf(" %8d  %8d  %8d  %8d \n", low32(c[0].count), low32(c[1].count), low32(c[2].count),
                low32(c[3].count));
  }
}

// The mean is a truncating integer division; without a counted flush the
// single-precision division stands in for it.
void print_mispredict_flushes(const model::stat_& st) {
  std::printf("\nNumber of branch mispredict flushes:                                         %8d\n",
              low32(st.WG_FLUSHES));
  std::printf("Total number of dispatched wrong guess insts flushed by branch mispredict:   %8d\n",
              low32(st.WG_FLUSHED_BR));
  // Without flushed instructions the average line and its closing blank lines are left out.
  if (st.WG_FLUSHED_BR == 0) return;
  const auto flushed = static_cast<std::uint64_t>(st.WG_FLUSHED_BR);
  const auto flushes = static_cast<std::uint64_t>(st.WG_FLUSHES);
  // 7 flushed over 2 flushes gives 3, printed as 3.00. With no flush counted, the nonzero
  // numerator over 0.0f gives an infinity, where an integer division by zero would be undefined.
  const float average = flushes == 0 ? as_float(st.WG_FLUSHED_BR) / 0.0f : static_cast<float>(flushed / flushes);
  std::printf("Average number of dispatched wrong guess insts flushed by branch mispredict: %8.2f\n\n\n",
              static_cast<double>(average));
}

void print_flush_to_dispatch(const model::stat_& st, int t) {
  const kernel::RunParameters& p = kernel::run_parameters;
  if (p.count_fcmp_stats <= 0) return;
  std::puts("\nBranch Mispredict Flush to ... time");
  std::puts("Branch mispredict flush occurs in the finish cycle of the branch (3 cycles after issue) and the count is "
            "from that time.\n");
  std::puts("Time     -  Any Dispatch  |  CR Writer Dispatch |  Flushed CR Write Disptach");
  const auto row = [&](const char* lead, int c, const char* end) {
    std::printf("%s  -  %8d      |     %8d        |  %8d   \n%s", lead, low32(st.FLSH_DSP[t][c].count),
                low32(st.FLSH_DSP_CR[t][c].count), low32(st.FLSH_DSP_REUSE_CR[t][c].count), end);
  };
  char lead[16];
  // Buckets 1 to 18 are plain times; 0 and 19 are the special cases and print last. The number is
  // padded to 7 characters, the length of the leads "No Disp" and "Over 19".
  for (int c = 1; c <= 18; ++c) {
    std::snprintf(lead, sizeof lead, "%3d    ", c);
    row(lead, c, "");
  }
  row("No Disp", 0, "");
  row("Over 19", 19, "\n");
  if (p.dynamic_wg_cr_write <= 0) return;
  // The quotient uses the full 64-bit counts, while the two integers printed beside it are cut to
  // 32 bits.
  const auto writes = static_cast<std::uint64_t>(st.completed_cr_write[t].count);
  const auto completed = static_cast<std::uint64_t>(st.print_trace[t].number);
  std::printf("Final cr wite prob used for wrong guess insts is %d/%d = %2.4f\n\n\n", low32(st.completed_cr_write[t].count),
              low32(st.print_trace[t].number), static_cast<double>(writes) / static_cast<double>(completed));
}

}  // namespace

void print_fetch_states(model::stat_& st, int t, const Report& report) {
  const bool explain = kernel::run_parameters.explain_stats > 0;
  std::printf("IFETCH STATE: Trace %d  \n", t);
  if (report.traces == 1) std::puts("IFETCH STATE: Combined Traces");
  const PathCounts counts = thread_counts(st, t);
  print_state_rows(counts, false);
  if (explain) print_state_glossary();
  std::fputs("\n", stdout);
  print_label_rows(kSpinAndBruRedirects, counts);
  std::fputs("\n", stdout);
  print_label_rows(kBhtRedirects, counts);
  print_label_rows(kThreadBtacRedirects, counts);
  std::fputs("\n", stdout);
  print_ifar_holds(st.IFU_HOLD[t], report.cycles);
  // The combined slot is complete only when this has run once for each thread, so a pass that
  // reads it must come afterwards.
  for (int k = 0; k < kHoldReasons; ++k) st.IFU_HOLD[report.traces][k].cnt += st.IFU_HOLD[t][k].cnt;
  print_throttling(st);
  print_predictor_agreement(st);
  if (explain) print_redirect_glossary();
  print_mispredict_flushes(st);
  print_flush_to_dispatch(st, t);
}

}  // namespace stats
