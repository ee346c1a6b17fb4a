/*
 * Prints the load and store translation section of a report to stdout, reading its counters from
 * the global stat object. Each pass takes one index p and prints what is stored under it: the
 * event table, the erat hit probabilities, the TLB counts by page size, the table-walk sources and
 * the pteg prefetch lines. The queue histogram follows once, after the passes, because its
 * counters have no p index. Constant tables tie a counter index to a printf format, so row order
 * and layout are set there and not in the loops. Turning explain on adds glossaries and changes no
 * figure.
 */
#include <cstdint>
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/data_side_report.hpp"
#include "stats/histogram_reductions.hpp"
#include "stats/section_rules.hpp"
#include "support/pages/pages.hpp"

namespace stats {
namespace {

// Requesters of the data translation tables.
constexpr int kLoads = 0, kL1Touches = 1, kStores = 3, kL3Touches = 5, kPtegPrefetch = 6;

// The translation table's rows and the DC_TRANS event each prints.
constexpr FormatRow kEvents[] = {
    {0, "erat_hit_1        %8d   %8d    %8d    %8d  \n"},  {22, "erat_hit_2        %8d   %8d    %8d    %8d  \n"},
    {1, "erat_hit_rej      %8d   %8d    %8d    %8d  \n"},  {2, "erat_miss_1       %8d   %8d    %8d    %8d  \n"},
    {3, "erat_miss_rej     %8d   %8d    %8d    %8d  \n"},  {4, "emq_got_normal    %8d   %8d    %8d    %8d  \n"},
    {5, "emq_cg_rej_normal %8d   %8d    %8d    %8d  \n"},  {6, "emq_rej_ntc_lcked %8d   %8d    %8d    %8d  \n"},
    {8, "emq_rej_emq_busy  %8d   %8d    %8d    %8d  \n"},  {7, "emq_rej_mine_wait %8d   %8d    %8d    %8d  \n"},
    {23, "emq_rej_hit_miss  %8d   %8d    %8d    %8d  \n"}, {24, "emq_rej_thread    %8d   %8d    %8d    %8d  \n"},
    {25, "emq_rej_side      %8d   %8d    %8d    %8d  \n"}, {26, "emq_rej_side_thrd %8d   %8d    %8d    %8d  \n"},
    {27, "emq_rej_emq_steal %8d   %8d    %8d    %8d  \n"}, {28, "emq_late_cancel   %8d   %8d    %8d    %8d  \n"},
    {29, "emq_late_block    %8d   %8d    %8d    %8d  \n"}, {15, "emq_ntc_lock      %8d   %8d    %8d    %8d  \n"},
    {17, "emq_ntc_reset     %8d   %8d    %8d    %8d  \n"}, {18, "emq_flushed       %8d   %8d    %8d    %8d  \n"},
    {16, "emq_droped_early  %8d   %8d    %8d    %8d  \n"}, {19, "set_ntc_lock      %8d   %8d    %8d    %8d  \n"},
    {20, "set_ntc_lock_pick %8d   %8d    %8d    %8d  \n"}, {21, "set_ntc_lock_free %8d   %8d    %8d    %8d  \n"},
    {9, "tlb_hit           %8d   %8d    %8d    %8d  \n"},  {10, "tlb_miss          %8d   %8d    %8d    %8d  \n"},
    {11, "tlb_wait_ntc      %8d   %8d    %8d    %8d  \n"}, {12, "tlb_walk          %8d   %8d    %8d    %8d  \n"},
    {13, "tlb_walk_L2       %8d   %8d    %8d    %8d  \n"}, {14, "tlb_walk_L3       %8d   %8d    %8d    %8d\n\n"},
};

// The rows of the TLB table by page size, for TLB events 0 to 5, and its
// columns as (requester, page size).
constexpr const char* kTlbRows[] = {
    "tlb_hit            %8d    %8d    %8d    %8d    %8d    %8d    %8d   %8d    %8d    %8d    %8d    %8d \n",
    "tlb_miss           %8d    %8d    %8d    %8d    %8d    %8d   %8d    %8d    %8d    %8d    %8d    %8d\n",
    "tlb_wait_ntc       %8d    %8d    %8d    %8d    %8d    %8d   %8d    %8d    %8d    %8d    %8d    %8d\n",
    "tlb_walk           %8d    %8d    %8d    %8d    %8d    %8d   %8d    %8d    %8d    %8d    %8d    %8d\n",
    "tlb_walk_L2        %8d    %8d    %8d    %8d    %8d    %8d   %8d    %8d    %8d    %8d    %8d    %8d\n",
    "tlb_walk_L3        %8d    %8d    %8d    %8d    %8d    %8d   %8d    %8d    %8d    %8d    %8d    %8d\n",
};
// Both members serve directly as subscripts of DC_TRANS_TLB[p], requester first and page size
// second, so they must stay inside those dimensions.
struct TlbColumn {
  int requester, page;
};
// The order here is the print order and must match the twelve headings put out by
// print_tlb_by_size: loads and stores paired by page size, then the two touch requesters paired
// the same way. Entry 3, for example, is {kStores, kMediumPage} and lands under st_medium. The
// filling loop counts to a literal 12 and each row format has twelve conversions, so adding a
// column means changing all of these together.
constexpr TlbColumn kTlbColumns[] = {
    {kLoads, kSmallPage},      {kStores, kSmallPage},      {kLoads, kMediumPage},      {kStores, kMediumPage},
    {kLoads, kLargePage},      {kStores, kLargePage},      {kL1Touches, kSmallPage},   {kL3Touches, kSmallPage},
    {kL1Touches, kMediumPage}, {kL3Touches, kMediumPage},  {kL1Touches, kLargePage},   {kL3Touches, kLargePage},
};

// Table-walk data sources: the loads-and-stores table ends its rows with seven
// blanks, the touches table with six.
constexpr FormatRow kDemandWalkSources[] = {
    {5, "5  L1_5                        %8d      %8d      %8d      %8d      %8d      %8d      %8d      %8d       \n"},
    {1, "1  L2                          %8d      %8d      %8d      %8d      %8d      %8d      %8d      %8d       \n"},
    {4, "4  L3                          %8d      %8d      %8d      %8d      %8d      %8d      %8d      %8d       \n"},
    {7, "7  memory                      %8d      %8d      %8d      %8d      %8d      %8d      %8d      %8d       \n"},
};
// The number that opens each row's text is the row's index written out by hand, so changing an
// index means changing the text as well. Both walk tables list the indexes 5, 1, 4 and 7; a walk
// counted under another index does not show in these tables.
constexpr FormatRow kTouchWalkSources[] = {
    {5, "5  L1_5                        %8d      %8d      %8d      %8d      %8d      %8d      %8d      %8d      \n"},
    {1, "1  L2                          %8d      %8d      %8d      %8d      %8d      %8d      %8d      %8d      \n"},
    {4, "4  L3                          %8d      %8d      %8d      %8d      %8d      %8d      %8d      %8d      \n"},
    {7, "7  memory                      %8d      %8d      %8d      %8d      %8d      %8d      %8d      %8d      \n"},
};

// The glossary of the table walks, which both glossaries end with.
constexpr const char* kTlbGlossaryTail[] = {
    "       tlb_miss          = missed erat and missed in TLB",
    "       tlb_wait_ntc      = missed erat and waited for a TLB miss of an older instruction",
    "       tlb_walk          = TLB table-walk made",
    "       tlb_walk_L2       = TLB table-walk satisfied in L2",
    "       tlb_walk_L3       = TLB table-walk satisfied in L3\n",
};

// The shared tail starts at tlb_miss and has no tlb_hit line, so whoever prints it must put out a
// tlb_hit line just before. Here that is the last line of the list; print_tlb_by_size does it with
// a separate puts.
void print_translation_glossary() {
  put_lines({"\nWhere: erat_hit_1        = hit the erat the first time it was considered for translation",
             "       erat_hit_rej      = hit the erat after being rejected at least once",
             "       erat_miss_1       = missed the erat the first time it was considered for translation",
             "       erat_miss_rej     = missed the erat after being rejected at least once",
             "       emq_got_normal    = missed the erat and got an EMQ (erat miss queue) entry",
             "       emq_cg_rej_normal = rejected for a congruence-class conflict with the other EMQ",
             "       emq_got_ntc       = got an EMQ entry as the next instruction to complete",
             "       emq_rej_emq_busy  = rejected because every EMQ entry was busy",
             "       emq_rej_not_ntc_f = rejected because the EMQ was locked for the next instruction to complete",
             "       emq_ntc_lock      = EMQ locked for the next instruction to complete",
             "       emq_ntc_reset     = EMQ lock for the next instruction to complete released",
             "       emq_flushed       = EMQ entry flushed",
             "       emq_droped_early  = EMQ entry dropped before its translation returned",
             "       set_ntc_lock      = lock for the next instruction to complete set",
             "       set_ntc_lock_pick = lock set on an EMQ entry picked from the busy ones",
             "       set_ntc_lock_free = lock set on a free EMQ entry",
             "       tlb_hit           = missed erat but hit in TLB"});
  put_lines(kTlbGlossaryTail);
}

// Reads one cell of the event table: p is the pass, k the requester and e the event. The result is
// an int to suit %8d, so a count too large for 32 bits does not print in full.
int trans(const model::stat_& st, int p, int k, int e) { return low32(st.DC_TRANS[p][k][e].count); }

// The hit probabilities of loads, stores and both: on the first try a / (a + c),
// at any time (a + b) / (a + b + c + d), with a erat_hit_1, b erat_hit_rej,
// c erat_miss_1 and d erat_miss_rej, in 32-bit sums.
void print_erat_probabilities(const model::stat_& st, int p) {
  // first_hits is part of first_tries and hits is part of tries, so each pair gives a ratio of at
  // most 1 as long as no sum wraps.
  struct Tries {
    Sum32 first_hits, first_tries, hits, tries;
  };
  // Builds the four sums for requester k, each one extending an earlier partial sum, so the order
  // of the statements matters. With events 0 to 3 at 80, 10, 15 and 5, first_hits is 80,
  // first_tries 95, hits 90 and tries 110, which print as 0.8421 on the first try and 0.8182 at
  // any time.
  const auto tries_of = [&](int k) {
    const model::Count_tag(&t)[50] = st.DC_TRANS[p][k];
    Tries r;
    // Adding to a fresh Tries relies on a new Sum32 starting at zero.
    r.first_hits += t[0].count;
    r.hits = r.first_hits;
    r.hits += t[1].count;
    r.first_tries = r.first_hits;
    r.first_tries += t[2].count;
    r.tries = r.hits;
    r.tries += t[2].count;
    r.tries += t[3].count;
    return r;
  };
  const Tries ld = tries_of(kLoads), sd = tries_of(kStores);
  std::printf("Probability a load  will hit in the erat on its first try:     %6.4f\n",
              ratio(ld.first_hits, ld.first_tries));
  std::printf("Probability a store will hit in the erat on its first try:     %6.4f\n",
              ratio(sd.first_hits, sd.first_tries));
  // Divides summed hits by summed tries, so loads and stores weigh in by how often they occur;
  // this is not the mean of the two lines above. With loads at 80 of 95 and stores at 10 of 40 it
  // gives 90 of 135, or 0.6667, where the mean would be 0.5461.
  std::printf("Probability any LSU op will hit in the erat on its first try:  %6.4f\n",
              ratio(ld.first_hits + sd.first_hits, ld.first_tries + sd.first_tries));
  std::printf("Probability a load  will hit in the erat at any time:          %6.4f\n", ratio(ld.hits, ld.tries));
  std::printf("Probability a store will hit in the erat at any time:          %6.4f\n", ratio(sd.hits, sd.tries));
  std::printf("Probability any LSU op will hit in the erat at any time:       %6.4f\n\n",
              ratio(ld.hits + sd.hits, ld.tries + sd.tries));
}

// DC_TRANS_TLB numbers its events from 0, unlike DC_TRANS, where the same six start at 9: event 0
// here is tlb_hit, which is 9 in the event table, and event 5 is tlb_walk_L3, which is 14 there.
// An index from one array must not be used in the other.
void print_tlb_by_size(const model::stat_& st, int p, bool explain) {
  std::puts("\nPer TLB size");
  std::puts("LOAD/STORE_trans:  ld_small    st_small   ld_medium   st_medium    ld_large    st_large   L1_small    "
            "L3_small   L1_medium   L3_medium    L1_large    L3_large");
  for (int e = 0; e < 6; ++e) {
    int v[12];
    // v[i] takes the count for kTlbColumns[i], which keeps the requester and page size order out
    // of the long printf call below.
    for (int i = 0; i < 12; ++i)
      v[i] = low32(st.DC_TRANS_TLB[p][kTlbColumns[i].requester][kTlbColumns[i].page][e].count);
    // Each format in kTlbRows must hold exactly twelve int conversions to agree with v[0] to
    // v[11].
    std::printf(kTlbRows[e], v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]);
  }
  if (explain) {
    std::puts("\nWhere: tlb_hit           = missed erat but hit in TLB (translation lookup buffer)");
    put_lines(kTlbGlossaryTail);
  }
}

// Each table joins two counter arrays: DC_TRANS_GPS, which has no page size subscript, feeds the
// ALL columns, and DC_TRANS_GPS_TLB feeds the small, medium and large ones. The ALL figures are
// read as stored and not added up from the three sizes, so nothing here makes them agree.
void print_walk_sources(const model::stat_& st, int p) {
  const auto& walks = st.DC_TRANS_GPS[p];
  const auto& by_size = st.DC_TRANS_GPS_TLB[p];
  std::puts("\n GPS_sources_table_walk:");
  std::puts("                                   LOAD_ALL      STORE_ALL     LOAD_SMALL    STORE_SMALL   LOAD_MED      "
            "STORE_MED     LOAD_LARGE    STORE_LARGE");
  // Columns alternate loads and stores, first for all sizes and then size by size, in step with
  // the headings above.
  for (const FormatRow& row : kDemandWalkSources) {
    const int e = row.index;
    std::printf(row.format, low32(walks[kLoads][e].count), low32(walks[kStores][e].count),
                low32(by_size[kLoads][kSmallPage][e].count), low32(by_size[kStores][kSmallPage][e].count),
                low32(by_size[kLoads][kMediumPage][e].count), low32(by_size[kStores][kMediumPage][e].count),
                low32(by_size[kLoads][kLargePage][e].count), low32(by_size[kStores][kLargePage][e].count));
  }
  std::fputs("\n", stdout);
  // These counts come from page_size_tables() and not from the stat object, yet the same p selects
  // the row, so both must number the passes alike.
  const PageSizeTables& pages = page_size_tables();
  // A reference to the whole row makes the compiler check its extent against kPageColumns.
  // Elements 0 to 3 print as small, medium, large and unknown.
  const std::int32_t(&trace)[kPageColumns] = pages.d_page_size_trace[p];
  const std::int32_t(&all)[kPageColumns] = pages.d_page_size_all[p];
  std::printf(" real addresses d page size trace:  small %10d medium %10d large %10d unknown %10d \n\n", trace[0],
              trace[1], trace[2], trace[3]);
  std::printf(" real addresses d page size all  :  small %10d medium %10d large %10d unknown %10d \n\n", all[0], all[1],
              all[2], all[3]);
  // The L3 touches stand under the L2 headings.
  std::puts("\n GPS_sources_table_walk:");
  std::puts("                                   L1_ALL      L1_SMALL        L1_MED       L1_LARGE      L2_ALL       "
            "L2_SMALL        L2_MED      L2_LARGE");
  // Here the four columns of one requester come together, followed by the four of the other, while
  // the table above alternates its requesters. The argument lists of the two loops are therefore
  // not interchangeable.
  for (const FormatRow& row : kTouchWalkSources) {
    const int e = row.index;
    std::printf(row.format, low32(walks[kL1Touches][e].count), low32(by_size[kL1Touches][kSmallPage][e].count),
                low32(by_size[kL1Touches][kMediumPage][e].count), low32(by_size[kL1Touches][kLargePage][e].count),
                low32(walks[kL3Touches][e].count), low32(by_size[kL3Touches][kSmallPage][e].count),
                low32(by_size[kL3Touches][kMediumPage][e].count), low32(by_size[kL3Touches][kLargePage][e].count));
  }
  std::fputs("\n", stdout);
}

// Reads the array that also feeds the walk sources, at requester 6, whose entries mix sources with
// outcomes. Entries 5, 1, 4 and 7 are L1.5, L2, L3 and memory, as in the walk tables, while 9 to
// 16 hold the hit, kill, copt, completed and sent counts.
void print_pteg_prefetching(const model::stat_& st, int p) {
  // The reference fixes the extent at 20, so a resized counter array fails to compile here. The
  // highest subscript used below is 16.
  const model::Count_tag(&pf)[20] = st.DC_TRANS_GPS[p][kPtegPrefetch];
  std::puts(" pteg prefetching ");
  std::fputs("\n", stdout);
  std::printf(" sent %8d  copt %8d  kill miss %8d  kill hit %8d  kill copy %8d  kill many %8d \n", low32(pf[14].count),
              low32(pf[11].count), low32(pf[10].count), low32(pf[16].count), low32(pf[13].count), low32(pf[12].count));
  std::printf(" completed %8d  L1.5 %8d  L2 %8d  L3 %8d  mem %8d hit %8d \n", low32(pf[15].count), low32(pf[5].count),
              low32(pf[1].count), low32(pf[4].count), low32(pf[7].count), low32(pf[9].count));
}

// Prints all that is kept for one p. With explain on, glossaries come at three points: after the
// event table, inside print_tlb_by_size and at the very end. traces goes no further than the
// heading, which receives one text for combined traces and one that takes a trace number.
void print_translation_pass(const model::stat_& st, int p, int traces, bool explain) {
  print_pass_heading(p, traces, " translation statistics, Combined Traces ", " translation statistics, Trace %d \n");
  std::puts("LOAD/STORE_trans: loads      stores    L1_touches  L3_touches");
  // Rows come out in table order, not index order: event 22 follows 0, and 8 comes before 7. The
  // tlb_walk_L3 row has to stay last, since its format carries the blank line that closes the
  // table.
  for (const FormatRow& row : kEvents)
    std::printf(row.format, trans(st, p, kLoads, row.index), trans(st, p, kStores, row.index),
                trans(st, p, kL1Touches, row.index), trans(st, p, kL3Touches, row.index));
  if (explain) print_translation_glossary();
  print_erat_probabilities(st, p);
  print_tlb_by_size(st, p, explain);
  print_walk_sources(st, p);
  print_pteg_prefetching(st, p);
  if (explain)
    put_lines(
        {"\nWhere: LOAD_XXX  = TLB table-walk for loads  was satisfied with data from the location given on the y "
         "axis and the TLB size given",
         "       STORE_XXX = TLB table-walk for stores was satisfied with data from the location given on the y "
         "axis and the TLB size given\n\n"});
}

// EMQ[n] counts the cycles in which n entries were in use. Buckets with no count are left out of
// the listing, but all 20 go into the weighted sum, where an empty one adds nothing.
void print_emq_usage(const model::stat_& st, double cycles, bool explain) {
  std::fputs("\n\n", stdout);
  std::puts("EMQS_USED");
  for (int n = 0; n < 20; ++n)
    if (st.EMQ[n].count != 0) std::printf("EMQs: %2d   %8d \n", n, low32(st.EMQ[n].count));
  std::fputs("\n", stdout);
  // The average is taken over the report's cycle count, not over the sum of the buckets, so it
  // matches the histogram only if each cycle was counted in some bucket.
  std::printf("EMQ AVERAGE %7.2f\n\n", per_cycle(weighted_sum(st.EMQ, 20), cycles));
  if (explain) std::puts("Where: EMQs: x = Number of EMQs (x) in use in each cycle (per cycle usage histogram)\n");
  if (kernel::run_parameters.zor_confidential > 0) std::puts(kConfidentialBanner);
}

}  // namespace

// Entry point of the section. driver::stat_object is dereferenced at once, so it must be set
// before the call.
void print_header_translation(Report& report) {
  const model::stat_& st = *driver::stat_object;
  const bool explain = kernel::run_parameters.explain_stats > 0;
  put_lines({"header_translation", "Load/Store translation stats", "____________________________"});
  std::fputs("\n", stdout);
  for (int p = 0; p < thread_passes(report.traces); ++p) print_translation_pass(st, p, report.traces, explain);
  print_emq_usage(st, report.cycles, explain);
}

}  // namespace stats
