/*
 * Prints the address-translation half of the instruction-fetch section: the TLB priming summary,
 * then one pass per trace slot, then two hit probabilities over all threads. A pass prints the
 * translation events by path and page size, the real-address page sizes, and the sources of the
 * PTEG fetches with their prefetches. The row tables pair a counter index with a printf format, so
 * one small loop serves each group of rows. Counters come from the shared statistics object,
 * except the priming totals and page-size tables, which have their own accessors.
 */
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <span>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/icache_report.hpp"
#include "stats/section_rules.hpp"
#include "support/pages/pages.hpp"
#include "support/threads/model_functions.hpp"

namespace stats {
namespace {

// These formats are named because the guarded and unguarded tables print the same rows from
// different events; HITI1, for example, is event 0 unguarded and event 7 guarded. Each takes four
// ints: all, small, medium and large.
constexpr const char* kHitI1 = "(HITI1:   ALL %8d  SMALL %8d  MEDIUM %8d  LARGE %8d) \n";
constexpr const char* kMisI1 = "(MISI1:   ALL %8d  SMALL %8d  MEDIUM %8d  LARGE %8d) \n";
constexpr const char* kHitI1r = "(HITI1r:  ALL %8d  SMALL %8d  MEDIUM %8d  LARGE %8d) \n";
constexpr const char* kMisI1r = "(MISI1r:  ALL %8d  SMALL %8d  MEDIUM %8d  LARGE %8d) \n";
constexpr const char* kHitI2r = "(HITI2r:  ALL %8d  SMALL %8d  MEDIUM %8d  LARGE %8d) \n";
constexpr const char* kHitT = "(HITT:    ALL %8d  SMALL %8d  MEDIUM %8d  LARGE %8d) \n";

// Events of IC_TRANS and IC_TRANS_TLB; 13 to 16 are counted but not printed.
constexpr FormatRow kUnguardedEvents[] = {
    {0, kHitI1}, {1, kMisI1}, {10, kHitI1r}, {11, kMisI1r}, {12, kHitI2r},
    {2, "(KILL:    ALL %8d  SMALL %8d  MEDIUM %8d  LARGE %8d) \n"},
    {3, kHitT},
    {4, "(MISST:   ALL %8d  SMALL %8d  MEDIUM %8d  LARGE %8d) \n"},
    {5, "(L2:      ALL %8d  SMALL %8d  MEDIUM %8d  LARGE %8d) \n"},
    {6, "(L3:      ALL %8d  SMALL %8d  MEDIUM %8d  LARGE %8d) \n"},
};
// The guarded group has six rows: KILL, MISST, L2 and L3 have no guarded row.
constexpr FormatRow kGuardedEvents[] = {{7, kHitI1},   {8, kMisI1},   {17, kHitI1r},
                                        {18, kMisI1r}, {19, kHitI2r}, {9, kHitT}};

// PTEG data sources of the TLB updates, with their row formats.
constexpr FormatRow kPtegSources[] = {
    {5, "5  L1_5                        %8d      %8d      %8d      %8d      %8d      %8d      %8d      %8d \n"},
    {1, "1  L2                          %8d      %8d      %8d      %8d      %8d      %8d      %8d      %8d \n"},
    {4, "4  L3                          %8d      %8d      %8d      %8d      %8d      %8d      %8d      %8d \n"},
    {7, "7  memory                      %8d      %8d      %8d      %8d      %8d      %8d      %8d      %8d \n"},
};

// Mean and deviation come from three running totals, not from stored samples. Two primings of 2
// and 4 instructions give count 2, sum 6 and squares 20, so the mean is 3, the variance 20/2 - 9 =
// 1 and the deviation 1. With a count of zero the divisions give no finite number, and that is
// what gets printed.
void print_tlb_priming(bool explain) {
  const TlbAccessTotals& tlb = tlb_access_totals();
  const float entries = static_cast<float>(tlb.count);
  const float mean = tlb.sum / entries;
  const float variance = tlb.sum_of_squares / entries - mean * mean;
  std::fputs("TLB_prime: ", stdout);
  std::printf("(entries: %8d) ", tlb.count);
  std::printf("(avg_ins: %f)  ", static_cast<double>(mean));
  std::printf("(std_ins: %f)  ", std::sqrt(static_cast<double>(variance)));
  std::fputs("\n", stdout);
  if (explain)
    put_lines({"\nWhere: TLB_prime: entries: = Number of times a TLB request was made and a uninitialized entry was "
               "turned into a hit (priming the TLB)",
               "       TLB_prime: avg_ins: = Average number of instructions per TLB entry primed",
               "       TLB_prime: std_ins: = Standard Deviation of number of instructions per TLB entry primed\n"});
  std::fputs("\n\n", stdout);
}

// The ALL column is read from IC_TRANS and the three page-size columns from IC_TRANS_TLB, at the
// same pass, path and event; ALL is not added up from the other three. The span lets one function
// take row tables of different lengths.
void print_event_group(const model::stat_& st, int p, int g, const char* title, std::span<const FormatRow> rows) {
  std::puts(title);
  for (const FormatRow& row : rows) {
    const int k = row.index;
    std::printf(row.format, low32(st.IC_TRANS[p][g][k].count), low32(st.IC_TRANS_TLB[p][g][kSmallPage][k].count),
                low32(st.IC_TRANS_TLB[p][g][kMediumPage][k].count), low32(st.IC_TRANS_TLB[p][g][kLargePage][k].count));
  }
  std::fputs("\n", stdout);
}

// The four columns are small, medium, large and unknown, in the index order 0 to 3. The pass
// number p selects the row in both tables, just as it selects the slot in the statistics object.
void print_page_sizes(int p) {
  const PageSizeTables& pages = page_size_tables();
  const std::int32_t(&trace)[kPageColumns] = pages.i_page_size_trace[p];
  const std::int32_t(&all)[kPageColumns] = pages.i_page_size_all[p];
  std::printf(" real addresses i page size trace:  small %10d medium %10d large %10d unknown %10d \n", trace[0],
              trace[1], trace[2], trace[3]);
  std::printf(" real addresses i page size all  :  small %10d medium %10d large %10d unknown %10d \n", all[0], all[1],
              all[2], all[3]);
}

// The columns alternate right path (0) and wrong path (1) for all, small, medium and large pages,
// so the eight arguments must keep the order of the heading above them.
void print_pteg_sources(const model::stat_& st, int p) {
  std::puts(" GPS_sources_ifetch_ptegs:");
  std::puts("                                  ID_CG_ALL     ID_WG_ALL     ID_CG_SMALL   ID_WG_SMALL   ID_CG_MED     "
            "ID_WC_MED     ID_CG_LARGE   ID_WG_LARGE");
  const auto& tlb = st.IC_TRANS_GPS_TLB[p];
  for (const FormatRow& row : kPtegSources) {
    const int e = row.index;
    std::printf(row.format, low32(st.IC_TRANS_GPS[p][0][e].count), low32(st.IC_TRANS_GPS[p][1][e].count),
                low32(tlb[0][kSmallPage][e].count), low32(tlb[1][kSmallPage][e].count),
                low32(tlb[0][kMediumPage][e].count), low32(tlb[1][kMediumPage][e].count),
                low32(tlb[0][kLargePage][e].count), low32(tlb[1][kLargePage][e].count));
  }
  std::fputs("\n", stdout);
  std::puts(" pteg prefetching ");
  std::fputs("\n", stdout);
  // Here the middle index 2 is not a path but a separate set of counters for PTEG prefetches.
  const model::Count_tag(&pf)[20] = st.IC_TRANS_GPS[p][2];
  // The slots are not in numeric order, so each argument has to be checked against its label. On
  // the second line, slots 5, 1, 4 and 7 carry the same source numbers as kPtegSources.
  std::printf(" sent %8d  copt %8d  kill miss %8d  kill hit %8d  kill copy %8d  kill many %8d \n", low32(pf[14].count),
              low32(pf[11].count), low32(pf[10].count), low32(pf[16].count), low32(pf[13].count), low32(pf[12].count));
  std::printf(" completed %8d  L1.5 %8d  L2 %8d  L3 %8d  mem %8d hit %8d \n", low32(pf[15].count), low32(pf[5].count),
              low32(pf[1].count), low32(pf[4].count), low32(pf[7].count), low32(pf[9].count));
}

// Path g is 0 for the right path (CG) and 1 for the wrong path (WG). The guarded and unguarded
// groups of a path read the same counter slots and differ just in the events their row table
// names.
void print_translation_pass(const model::stat_& st, int p, int traces, bool explain) {
  print_pass_heading(p, traces, " Ifetch translation , Combined Traces ", " Ifetch translation , Trace %d\n");
  print_event_group(st, p, 0, "ID_TRANS_CG: ", kUnguardedEvents);
  print_event_group(st, p, 0, "ID_TRANS_CG:(guarded) ", kGuardedEvents);
  print_event_group(st, p, 1, "ID_TRANS_WG: ", kUnguardedEvents);
  print_event_group(st, p, 1, "ID_TRANS_WG:(guarded) ", kGuardedEvents);
  print_page_sizes(p);
  if (explain)
    put_lines({"\nWhere: HITI:  = Ierat hit", "       MISI:  = Miss Ierat", "       KILL:  = Unused",
               "       HITT:  = TLB hit", "       MISST: = TLB miss", "       L2:    = TLB miss satisfied in L2",
               "       L3:    = TLB miss satisfied in L2\n\n"});
  if (kernel::run_parameters.zor_confidential > 0) std::puts(kConfidentialBanner);
  print_pteg_sources(st, p);
  if (explain)
    put_lines({"\nWhere: ID_CG_XXX = tlb updated while on the right path with data from the location given on the y "
               "axis",
               "       ID_WG_XXX = tlb updated while on the wrong path with data from the location given on the y axis",
               "       XXX       = tlb page size or combination of (ALL)"});
}

}  // namespace

// Prints the header_icache title, so it has to run before print_icache, as print_header_icache
// does.
void print_ifetch_translation(const Report& report) {
  const model::stat_& st = *driver::stat_object;
  const int traces = report.traces;
  const bool explain = kernel::run_parameters.explain_stats > 0;
  put_lines({"header_icache", "              Ifetch Translation Statistics ",
             "              _____________________________ "});
  print_tlb_priming(explain);
  for (int p = 0; p < thread_passes(traces); ++p) print_translation_pass(st, p, traces, explain);
  std::fputs("\n\n", stdout);
  // Right and wrong path together, over all threads.
  const model::Count_tag(&cg)[20] = st.IC_TRANS[traces][0];
  const model::Count_tag(&wg)[20] = st.IC_TRANS[traces][1];
  // Slot traces lies just after the last thread's slot and holds the all-threads counts. Events 0
  // and 1 are the unguarded hits and misses; the guarded ones (7 and 8) do not enter. With 60
  // right-path hits, 30 wrong-path hits and 10 misses in all, the ratio is 90/100 = 0.9.
  const std::int64_t erat_hits = wg[0].count + cg[0].count;
  print_probability(" prob(ifetch_hits_i_erat)               = %f poisson = %f\n",
                    ratio(erat_hits, erat_hits + wg[1].count + cg[1].count));
  // The denominator is TLB hits plus TLB misses (events 3 and 4), not the I-ERAT miss count of
  // event 1.
  const std::int64_t tlb_hits = wg[3].count + cg[3].count;
  print_probability(" prob(ifetch_hits_tlb/misses_ierat)     = %f poisson = %f\n",
                    ratio(tlb_hits, tlb_hits + wg[4].count + cg[4].count));
  std::fputs("\n\n", stdout);
}

}  // namespace stats
