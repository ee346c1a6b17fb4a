/*
 * Prints where the nest satisfied loads, prefetches and stores, followed by castouts, replacement
 * figures and the loads cancelled on their way. print_nest_sources is the entry: it calls
 * print_data_sources, adds the L1.5 and L2 detail if the bren_nest parameter is set, and closes
 * with blank lines. The source tables repeat once per thread pass, while the later blocks come
 * from counters without a thread index and print once. Counters are read through
 * driver::stat_object, which must be set beforehand.
 */
#include <cstdint>
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/nest_report.hpp"
#include "stats/section_rules.hpp"

namespace stats {
namespace {

// The index selects the source within a request kind, and the number opening the text repeats it.
// The formats take six ints, one per request kind.
constexpr FormatRow kSources[] = {
    {5, "5  L1_5                        %8d      %8d      %8d      %8d      %8d      %8d \n"},
    {1, "1  L2                          %8d      %8d      %8d      %8d      %8d      %8d \n"},
    {4, "4  L3                          %8d      %8d      %8d      %8d      %8d      %8d \n"},
    {7, "7  memory                      %8d      %8d      %8d      %8d      %8d      %8d \n"},
};
// Elements of the same arrays as the sources, but holding other events, so they are printed apart
// from the table.
constexpr int kCastouts = 10, kCancelled = 19;

// Reasons 20 to 28 are not printed.
constexpr FormatRow kCancelReasons[] = {
    {0, " lsu_cancel unknown                     %9d \n"},  {1, " lsu_cancel d-erat miss                 %9d \n"},
    {2, " lsu_cancel ld hit dcbt,sync            %9d \n"},  {3, " lsu_cancel ld hit stwcx                %9d \n"},
    {4, " lsu_cancel ld hit store                %9d \n"},  {5, " lsu_cancel ld hit lwarx                %9d \n"},
    {6, " lsu_cancel ld hit prefetch             %9d \n"},  {7, " lsu_cancel way select                  %9d \n"},
    {8, " lsu_cancel ld under ld ntc reject      %9d \n"},  {9, " lsu_cancel ld miss/op side addrcmp     %9d \n"},
    {10, " lsu_cancel ld miss/lmq restriction     %9d \n"}, {11, " lsu_cancel ld miss/lmq lhr limit       %9d \n"},
    {12, " lsu_cancel ld miss/lmq store inv       %9d \n"}, {13, " lsu_cancel ld miss/late coming sig     %9d \n"},
    {14, " lsu_cancel ld miss/coincident misses   %9d \n"}, {15, " lsu_cancel ld miss/hit lwarx miss      %9d \n"},
    {16, " lsu_cancel ld miss/miss same cg/ps     %9d \n"}, {17, " lsu_cancel ld miss/cg update limit     %9d \n"},
    {18, " lsu_cancel ld miss/prefetch collis     %9d \n"}, {19, " lsu_cancel ld miss/no lmq              %9d \n"},
    {29, " lsu_cancel Total                       %9d \n"},
};

void print_sources_pass(const model::stat_& st, int p, int traces, bool explain) {
  // The first index is the request kind, that is the column, and the second the source, that is
  // the row.
  const model::Count_tag(&gps)[6][20] = st.DC_GPS[p];
  const model::Count_tag(&stwcx)[10] = st.stwcx_pass[p];
  std::fputs("\n", stdout);
  print_pass_heading(p, traces, " L2/L3 statistics, Combined Traces ", " L2/L3 statistics, Trace %d \n");
  std::fputs("\n", stdout);
  std::puts(" GPS_sources_loads_load_prefetches:");
  std::puts("                                   LDCG         LPCG1         LPCG2       Store       LP2xi      LP2xl ");
  for (const FormatRow& row : kSources) {
    const int s = row.index;
    std::printf(row.format, low32(gps[0][s].count), low32(gps[1][s].count), low32(gps[2][s].count),
                low32(gps[3][s].count), low32(gps[4][s].count), low32(gps[5][s].count));
  }
  std::fputs("\n", stdout);
  std::printf("10 L1_5 castouts               %8d      %8d      %8d      %8d \n", low32(gps[0][kCastouts].count),
              low32(gps[1][kCastouts].count), low32(gps[2][kCastouts].count), low32(gps[3][kCastouts].count));
  std::fputs("\n", stdout);
  // At element 19 the first index no longer means a request kind: 0 to 3 hold the total, ac, lmq
  // and hit counts of the cancelled loads.
  std::printf("19 lsu_cancel/wast lds        tot  %8d  ac  %8d  lmq %8d  hit %8d \n", low32(gps[0][kCancelled].count),
              low32(gps[1][kCancelled].count), low32(gps[2][kCancelled].count), low32(gps[3][kCancelled].count));
  std::fputs("\n", stdout);
  // The three stwcx lines take elements 0 to 2, then 7 to 9, then 3 to 6, so the order of the text
  // is not that of the array.
  std::printf("Stwcx fail/pass/unkn           %8d      %8d      %8d  \n", low32(stwcx[0].count), low32(stwcx[1].count),
              low32(stwcx[2].count));
  std::printf("Stwcx fstp/fstr/sync           %8d      %8d      %8d  \n", low32(stwcx[7].count), low32(stwcx[8].count),
              low32(stwcx[9].count));
  std::printf("Stwcx spec/notspec/ntc/rej     %8d      %8d      %8d      %8d \n", low32(stwcx[3].count),
              low32(stwcx[4].count), low32(stwcx[5].count), low32(stwcx[6].count));
  if (explain)
    put_lines({"\nWhere: LDCG  = load miss was satisfied with data from the location given on the y axis",
               "       LPCG1 = L1 prefetch was satisfied with data from the location given on the y axis",
               "       LPCG2 = L2 prefetch as satisfied with data from the location given on the y axis\n"});
  std::fputs("\n", stdout);
}

// Elements 3, 6, 7 and 8 are sums of work and the others are event counts; each average divides a
// sum by the count of its own group.
void print_replacement(const model::stat_& st) {
  const model::Count_tag(&w)[20] = st.miss_work;
  std::puts("\n Work-based Replacement Stats");
  std::printf("Total demand load misses                                  %d\n", low32(w[0].count));
  std::printf("Confident reloads                                         %d\n", low32(w[1].count));
  std::printf("Confident, low cost reloads                               %d\n", low32(w[2].count));
  std::printf("Average work behind confident misses                      %.6f\n", ratio(w[3].count, w[1].count));
  std::printf("Total swaps (new line made MRU-1)                         %d\n", low32(w[4].count));
  std::printf("Total non-swaps (new line made MRU)                       %d\n", low32(w[5].count));
  // High-cost reloads have no counter of their own: they are the confident ones less the low-cost
  // ones, so 100 and 30 leave 70. Subtracting unsigned values wraps where signed ones could
  // overflow, which would be undefined.
  const auto high_cost = static_cast<std::uint64_t>(w[1].count) - static_cast<std::uint64_t>(w[2].count);
  std::printf("Average work behind high cost misses                      %.6f\n",
              ratio(w[6].count, static_cast<std::int64_t>(high_cost)));
  std::printf("Average work of swapped blocks                            %.6f\n", ratio(w[7].count, w[4].count));
  std::printf("Average work of non-swapped blocks                        %.6f\n", ratio(w[8].count, w[5].count));
}

void print_cancels_and_concurrency(const model::stat_& st) {
  std::fputs("\n", stdout);
  std::puts(" Cancelled Loads sent to nest ");
  // Reasons that never occurred are left out, and so is the total in row 29 when it is zero.
  for (const FormatRow& row : kCancelReasons)
    if (st.cancel_load_reason[row.index].count != 0)
      std::printf(row.format, low32(st.cancel_load_reason[row.index].count));
  std::fputs("\n", stdout);
  std::puts(" Concurrent Loads sent to nest (bitfield byp : myside) ");
  // The table has two halves 16 apart: field 2 pairs element 2, without bypass, with element 18,
  // bypass allowed. The field prints in hexadecimal, so 10 appears as a, and %x needs the unsigned
  // cast.
  for (int f = 0; f < 15; ++f)
    std::printf(" field %8x  no byp %9d    byp allowed %9d \n", static_cast<unsigned>(f),
                low32(st.conc_ld_requests[f].count), low32(st.conc_ld_requests[f + 16].count));
}

}  // namespace

void print_data_sources(const Report& report) {
  const model::stat_& st = *driver::stat_object;
  const bool explain = kernel::run_parameters.explain_stats > 0;
  // The pass number serves both as the slot in the counter tables and as the choice of heading,
  // combined or single trace.
  for (int p = 0; p < thread_passes(report.traces); ++p) print_sources_pass(st, p, report.traces, explain);
  // These counters have no pass index, so they stay outside the loop; inside it they would repeat
  // unchanged.
  const model::Count_tag(&misc)[45] = st.RUVAN_GPS_MISC;
  std::printf(" L2 prefetch_to_demand  bypass/unsuspend   %8d    %8d  \n", low32(misc[21].count),
              low32(misc[22].count));
  std::fputs("\n", stdout);
  std::printf(" castouts: M  M/mod other/mod  %8d    %8d     %8d  \n", low32(misc[17].count), low32(misc[18].count),
              low32(misc[19].count));
  print_replacement(st);
  print_cancels_and_concurrency(st);
}

void print_nest_sources(Report& report) {
  print_data_sources(report);
  // The detail follows the general tables and precedes the closing blank lines, which are printed
  // with or without it.
  if (kernel::run_parameters.bren_nest != 0) {
    print_l15_detail(report);
    print_l2_detail();
  }
  std::fputs("\n\n", stdout);
}

}  // namespace stats
