/*
 * Prints the load-reserve part of the detailed report to stdout. print_header_larx_stcx is the
 * entry: it takes the counters from driver::stat_object and the explain flag from the run
 * parameters, hands both to print_reservations, then lets print_load_hit_store_and_hang_busters
 * write what follows. print_reservations goes from the LWARX counts and their wait histograms to
 * the hedge-fetch counts and, with an access code, the CR-state counts. The counters are read
 * through const references, so the order of the calls matters for the layout of the report and not
 * for its figures.
 */
#include <cstdint>
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/histogram_reductions.hpp"
#include "stats/report_gates.hpp"
#include "stats/section_rules.hpp"
#include "stats/tail_report.hpp"

namespace stats {
namespace {

// Cells 0 .. 99 of a histogram count waits by their length in cycles. Cell 100 counts the longer
// waits and cell 101 holds their summed cycles, so a histogram needs at least 102 cells.
constexpr int kOverWaits = 100, kWaitTimeSum = 101;

struct WaitHistogram {
  const char* title;
  // Used as a printf format at run time, so it must take exactly one double.
  const char* average;
  bool newline_before_glossary;
  const char* glossary;
};

// The order is that of the first index of LWARX_TIMES: print_load_reserve pairs entry k with
// histogram k, so moving an entry alone would put its title over another histogram's counts.
constexpr WaitHistogram kWaitHistograms[] = {
    {"LWARX_TIMES: dispatch_to_gps ", " average dispatch_to_gps = %f \n", false,
     "\nWhere: LWARX_TIMES: dispatch_to_gps = measures the number of times a LWARX waits X (cyc:) number of cycles "
     "before making its GPS request\n"},
    {"LWARX_TIMES: set_till_prempted ", " average set_till_prempt = %f \n", false,
     "\nWhere: LWARX_TIMES: set_till_prempted = measures the number of times a LWARX waits X (cyc:) number of cycles "
     "before being preempted by a older LWARX\n"},
    {"LWARX_TIMES: set_till_cleared  ", " average set_till_clear  = %f \n", true,
     "\nWhere: LWARX_TIMES: set_till_cleared = measures the number of times a LWARX waits X (cyc:) number of cycles "
     "before being cleared by a STWCX\n"},
};

// Waits of 0 .. 99 cycles in four columns, those over 99 with their summed
// time; the average over all of them (not a number without events).
void print_wait_histogram(const WaitHistogram& w, const model::Count_tag* h, bool explain) {
  std::puts(w.title);
  auto n = [h](int c) { return low32(h[c].count); };
  // Read down the columns: the first row shows waits of 0, 25, 50 and 75 cycles, the last 24, 49,
  // 74 and 99.
  for (int c = 0; c < 25; ++c) {
    std::printf("cyc: %3d  %8d      %3d  %8d", c, n(c), c + 25, n(c + 25));
    std::printf("     %3d  %8d      %3d  %8d\n", c + 50, n(c + 50), c + 75, n(c + 75));
  }
  std::printf("ove:  %8d  sum %d \n", n(kOverWaits), n(kWaitTimeSum));
  float time = 0;
  // Two waits of 3 cycles and one of 150 give 2 * 3 + 150 = 156 cycles over 3 events, an average
  // of 52.0.
  for (int c = 0; c < kOverWaits; ++c) time += static_cast<float>(c) * as_float(h[c].count);
  time += as_float(h[kWaitTimeSum].count);
  const float events = count_sum(h, kOverWaits) + as_float(h[kOverWaits].count);
  std::printf(w.average, static_cast<double>(time / events));
  if (w.newline_before_glossary) std::fputs("\n", stdout);
  if (explain) std::puts(w.glossary);
  std::fputs("\n", stdout);
}

void print_load_reserve(const model::stat_& st, bool explain) {
  auto l = [&st](int i) { return low32(st.LWARX[i].count); };
  put_lines({"header_larx_stcx", "Lwarx_stats:"});
  std::printf("LWARX: touches_miss_L1 %8d miss_L2  %8d \n", l(1), l(3));
  std::printf("LWARX: lwarxs__miss_L1 %8d miss_L2  %8d \n", l(2), l(4));
  std::printf("LWARX: pairs           %8d spectime %8d \n", l(0), l(5));
  std::printf("LWARX: killed          %8d rejected %8d \n\n", l(8), l(9));
  for (int k = 0; k < 3; ++k) print_wait_histogram(kWaitHistograms[k], st.LWARX_TIMES[k], explain);
}

// The parameter file's hedge-fetch entries start at 1: only those counted
// above it print.
void print_hedge_fetch(const model::stat_& st) {
  if (!kernel::run_parameters.hedge_fetch_optimal) return;
  // The comparison below is unsigned, so a count with its sign bit set would print too.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k)
        if (static_cast<std::uint64_t>(st.HEDGE_FETCH[i][j][k].count) > 1)
          std::printf(" HEDGE_FETCH %d_%d_%d        %8d\n", i, j, k, low32(st.HEDGE_FETCH[i][j][k].count));
}

// Reads four neighbouring MISC cells from first on: 0 .. 3 for BHT time and 5 .. 8 for DEC time.
void print_cr_states(const model::stat_& st, const char* heading, int first) {
  auto m = [&st](int i) { return low32(st.MISC[i].count); };
  std::puts(heading);
  std::printf("   br: cr_needed_not_mapped_yet             %d\n", m(first));
  std::printf("   br: cr_mapped                            %d\n", m(first + 1));
  std::printf("   br: cr_mapped/written_(guessed_wrong)    %d\n", m(first + 2));
  std::printf("   br: cr_mapped/written_(guessed_right)    %d\n\n", m(first + 3));
}

}  // namespace

void print_reservations(const model::stat_& st, bool explain) {
  print_load_reserve(st, explain);
  print_hedge_fetch(st);
  if (access_code_given()) {
    std::fputs("\n", stdout);
    print_cr_states(st, " cr_set_statistics_at BHT_time for conditional branches ", 0);
    print_cr_states(st, " cr_set_statistics_at DEC_time for conditional branches ", 5);
  }
  std::printf(" piled up syncs  %d\n", low32(st.MISC[10].count));
  std::printf(" load hit stwcx after write %d\n", low32(st.MISC[9].count));
  // This header line is written before print_load_hit_store_and_hang_busters runs, so the two
  // calls in print_header_larx_stcx must keep their order.
  std::puts("header_unknown\n");
}

void print_header_larx_stcx(Report& report) {
  const model::stat_& st = *driver::stat_object;
  const bool explain = kernel::run_parameters.explain_stats > 0;
  print_reservations(st, explain);
  print_load_hit_store_and_hang_busters(st, report, explain);
}

}  // namespace stats
