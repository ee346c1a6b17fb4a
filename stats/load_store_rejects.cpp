/*
 * Prints the load and store reject section of the run statistics to stdout: a table of reject
 * counts by reason, then nine ratios about cache hits, reloads and waits. print_load_store_rejects
 * walks the static row table and hands each row to print_reject_line, which uses the row's reason
 * to index two parallel counter arrays, one for all rejects and one for first ones. The ratios
 * come from the load outcome counters in one row of DC, plus a few reject and wait counters. No
 * state is kept between calls, and the explain flag adds a glossary after each of the two parts.
 */
#include <cstdio>
#include <initializer_list>
#include <iterator>

#include "stats/reject_report.hpp"
#include "stats/section_rules.hpp"

namespace stats {
namespace {

// What a reject line prints: the "all" count, the "all" and "1st" counts, or
// the one count of a store-write or load-collision event.
enum class Shown { all, both, event };

// One row of the reject table. Rows print in table order, which is not reason order: 65 stands
// between 45 and 46, next to the other load-hit-store lines, and 64 comes before 63. Reason 60 is
// the one index used by two rows, with different Shown values.
struct RejectLine {
  // Padded to 50 characters when printed, so a longer name would push its counts out of line with
  // the heading. The longest names here have 47.
  const char* name;
  Shown shown;
  // Index into both rej and rej_a, so it has to be in range for the two arrays alike;
  // print_reject_line does not check it.
  int reason;
};

// The virtual-queue lines print the reasons counted where a load finds no
// real LRQ entry (58) and a store a virtual SRQ tag (59); the next-to-complete
// line prints reason 60, whose first-time count is also the store-write count.
constexpr RejectLine kRejectLines[] = {
    {"load_source_reject", Shown::all, 0},
    {"store_source_reject", Shown::all, 1},
    {"result_bus_busy_store", Shown::all, 19},
    {"result_bus_busy_load", Shown::all, 20},
    {"erat_dir_update_store", Shown::all, 21},
    {"erat_dir_update_load", Shown::all, 22},
    {"L1D_dir_update_store", Shown::all, 23},
    {"L1D_dir_update_load", Shown::all, 24},
    {"erat_miss_store", Shown::both, 25},
    {"tlb_miss_store", Shown::both, 26},
    {"erat_miss_load", Shown::both, 27},
    {"tlb_miss_load", Shown::both, 28},
    {"erat_miss_store_guarded", Shown::both, 29},
    {"tlb_miss_store_guarded", Shown::both, 30},
    {"erat_miss_load_guarded", Shown::both, 31},
    {"tlb_miss_load_guarded", Shown::both, 32},
    {"load_hit_dcbz,way_select", Shown::both, 41},
    {"load_hit_stwcx", Shown::both, 42},
    {"load_hit_lwarx", Shown::both, 43},
    {"lwarx_hit_earlier_lwarx", Shown::both, 44},
    {"load_hit_store_diff_grp_contained_sdq_not_ready", Shown::both, 45},
    {"load_hit_store_same_grp_contained_sdq_not_ready", Shown::both, 65},
    {"load_hit_store_diff_grp_overlap_not_contained", Shown::both, 46},
    {"load_defers_to_prefetch", Shown::both, 47},
    {"store_defers_to_prefetch", Shown::both, 48},
    {"load_hit_reload_lmq_full", Shown::both, 49},
    {"load_hit_reload_both_from_same_side", Shown::both, 50},
    {"load_hit_reload_store_invalidated", Shown::both, 51},
    {"load_hit_reload_sector_already_came", Shown::both, 52},
    {"load_hit_reload_on_same_cycle", Shown::both, 53},
    {"load_miss_congruence_class_busy", Shown::both, 54},
    {"load_miss_with_addr_compare_other_side_cyc", Shown::both, 55},
    {"load_miss_all_lmqs_used", Shown::both, 56},
    {"load_miss_2nd_gps_request_this_cycle_side", Shown::both, 57},
    {"load_issued_with_virtual_lrq", Shown::all, 58},
    {"store_issued_with_virtual_srq", Shown::all, 59},
    {"load_miss_while_load_ntc_rejecting", Shown::both, 60},
    {"store_write_blocked_busy", Shown::event, 60},
    {"store_write_blocked_coming_data", Shown::event, 61},
    {"store_write_blocked_gps_holdoff", Shown::event, 62},
    {"load_collide_with_load", Shown::event, 64},
    {"load_collide_with_all", Shown::event, 63},
};

// Reads both counters whatever the row shows, then lets Shown choose the format. With 120 rejects
// in all and 45 first ones, an "all" row prints 120, a "both" row prints 120 and 45, and an
// "event" row prints 45 alone.
void print_reject_line(const model::stat_& st, const RejectLine& line) {
  std::printf(" %-50s", line.name);
  const int all = low32(st.rej_a[line.reason].count), first = low32(st.rej[line.reason].count);
  switch (line.shown) {
    case Shown::all:
      std::printf("%8d  \n", all);
      break;
    case Shown::both:
      std::printf("%8d %8d \n", all, first);
      break;
    // The number comes from rej although it stands in the first column, under the "all" heading.
    // Reading rej_a here would print a different counter.
    case Shown::event:
      std::printf("%8d     \n", first);
      break;
  }
}

// The first entry and the one that starts with *** are each two literals joined by the language,
// as no comma stands between them; the other entries are one literal each.
constexpr const char* kRejectGlossary[] = {
    "\nWhere: LOAD/STORE REJECTS - counts all the possible ways in which loads and stores can be rejected from the "
    "LSU pipeline",
    "",
    "       all   = counts every reject, whatever rejects the op had before",
    "       1st   = counts only the first reject of an op",
    "",
    "       XXX_source_reject   = a source was not ready when the op read it; a 3 cycle reject,",
    "                             most often after a load miss",
    "",
    "  *** THE FOLLOWING REJECTS ARE LSU REJECTS AND HAVE A 7 CYCLE REJECT PENALTY (FROM REJECT ISSUE TO NEXT "
    "POSSIBLE ISSUE) ***",
    "",
    "       result_bus_busy_XXX    = the result bus was in use",
    "       erat_dir_update_XXX    = the ERAT was written in the cycle of the lookup",
    "       L1D_dir_update_XXX     = the L1 was written in the cycle of the read",
    "       erat_miss_XXX          = the op missed the ERAT and waits for its translation",
    "       tlb_miss_XXX           = the op missed the TLB and waits for the table walk",
    "       erat_miss_XXX_guarded  = a guarded op missed the ERAT; guarded ops translate",
    "                                only when next to complete",
    "       tlb_miss_XXX_guarded   = a guarded op missed the TLB; guarded ops walk the table",
    "                                only when next to complete",
    "",
    "       load_hit_dcbz          = the load hit an older dcbz of another group",
    "                                (or waits for the way select of the line)",
    "       load_hit_stwcx         = the load hit an older stwcx to the same congruence class",
    "       load_hit_lwarx         = the load hit an older lwarx to the same line",
    "       lwarx_hit_earlier_lwarx                         = a lwarx hit an older lwarx",
    "                                                         still pending",
    "       load_hit_store_diff_grp_contained_sdq_not_ready = the load is contained by an older store",
    "                                                         whose data is not ready yet",
    "       load_hit_store_diff_grp_overlap_not_contained   = the load overlaps an older store",
    "                                                         that does not contain it",
    "       XXX_defers_to_prefetch = an L1 prefetch holds the shared interface;",
    "                                the op waits for it to finish",
    "",
    "       load_hit_reload_lmq_full            = too many misses joined one load miss queue entry",
    "                                             (usually 2)",
    "       load_hit_reload_both_from_same_side = two loads of one side hit the same reload",
    "       load_hit_reload_store_invalidated   = a store invalidated the line being reloaded",
    "       load_hit_reload_sector_already_came = the sector the load wants has already come",
    "       load_hit_reload_on_same_cycle       = the load hit a reload in the cycle it was made",
    "",
    "       load_miss_congruence_class_busy            = the congruence class has its misses out",
    "       load_miss_with_addr_compare_other_side_cyc = address bits 52 - 56 match a load",
    "                                                    on the other side in the same cycle",
    "       load_miss_all_lmqs_used                    = every load miss queue entry is in use",
    "       load_miss_2nd_gps_request_this_cycle_side  = the side already sent a request",
    "                                                    to the nest this cycle",
    "",
    "       load_issued_with_virtual_lrq   = the LRQ entry given at dispatch was virtual",
    "       store_issued_with_virtual_srq  = the SRQ entry given at dispatch was virtual",
    "",
    "       load_miss_while_load_ntc_rejecting = the load missed while the next-to-complete load",
    "                                            was rejecting",
    "",
    "       store_write_blocked_busy         = a completed store had to retry sending its data to the L2:",
    "                                          the interface was busy",
    "       store_write_blocked_coming_data  = a completed store had to retry sending its data to the L2:",
    "                                          reload data was coming",
    "       store_write_blocked_gps_holdoff  = a completed store had to retry sending its data to the L2:",
    "                                          the nest held it off",
    "",
    "       store_write_blocked_gps_holdoff  (option) = the store write was blocked by a load",
    "                                                   reading the L1",
    "       load_collide_with_L1_write       (option) = the load collided with a priority",
    "                                                   cache write",
    "",
};
// A comma dropped between two entries would join them without an error, and this count catches it:
// 65 entries would become 64. Adding or removing a line means changing the number too.
static_assert(std::size(kRejectGlossary) == 65);

// Follows the order in which print_load_store_rejects prints the nine ratios, so a ratio added or
// moved there needs the same change here.
constexpr const char* kProbabilityGlossary[] = {
    "\nWhere:  prob(1st_load_hits_DL1)       = probability that a load that has never been rejected will hit in L1",
    "        prob(all_load_hits_DL1)       = probability that any load, rejected before or not, will hit in L1",
    "        prob(1st_load_LHR_lmq)        = probability that a load never rejected that misses the L1 hits a reload",
    "        prob(all_load_LHR_lmq)        = probability that any load that misses the L1 hits a reload",
    "        prob(..1st_load_LHR_not_rej)  = probability that a never rejected load hitting a reload is not rejected",
    "        prob(..all_load_LHR_not_rej)  = probability that any load hitting a reload is not rejected",
    "        prob(..avg_cy_LHR_wait_valid) = 1/(1+avg._cy); avg._cy = mean wait of a load hit reload for 1st sector",
    "        prob(load_hits_L2/misses_L1)  = probability that a load that misses the L1 hits in the L2",
    "        prob(load_miss_not_cg_rjted)  = Unused",
};

}  // namespace

void print_load_store_rejects(const model::stat_& st, bool explain) {
  std::puts("LOAD/STORE REJECTS ");
  // The spacing matches print_reject_line: one blank, the 50-character name and an 8-wide count
  // end under "all", and nine more columns end under "1st".
  std::puts("                                                        all      1st   ");
  for (const RejectLine& line : kRejectLines) print_reject_line(st, line);
  std::fputs("\n", stdout);
  if (explain) put_lines(kRejectGlossary);
  std::fputs("\n", stdout);

  // Bound by reference, so the 40 counters are not copied, and indexes given to sum must stay
  // below 40. Going by the ratio labels, 0 and 13 are the L1 hits of first-time and of all loads,
  // 1 and 14 the loads that hit a reload, 16 and 15 those of them not rejected, and 3 and 4 the
  // misses.
  const model::Count_tag(&dc)[40] = st.DC[0];
  // Adds up the listed outcome counters, so each ratio below can state its terms as index lists.
  // An index listed twice would be counted twice.
  auto sum = [&dc](std::initializer_list<int> outcomes) {
    Sum32 s;
    for (int i : outcomes) s += dc[i].count;
    return s;
  };
  // Reasons 2 and 3 have no line in the reject table; they serve the last ratio alone.
  Sum32 rej2, rej3;
  rej2 += st.rej[2].count;
  rej3 += st.rej[3].count;
  const Sum32 misses = sum({3, 4});
  // With 900 first-time hits, 50 reload hits, and 40 and 10 misses in outcomes 3 and 4, this is
  // 900 / 1000 = 0.9. The format has two %f but one value is passed, so the poisson figure comes
  // from print_probability itself.
  print_probability(" prob(1st_load_hits_DL1)       = %f poisson = %f\n", ratio(sum({0}), sum({0, 1, 3, 4})));
  // The miss outcomes 3 and 4 are shared by the first-time and the all-loads ratios; what changes
  // is the hit and reload counters, from 0 and 1 to 13 and 14.
  print_probability(" prob(all_load_hits_DL1)       = %f poisson = %f\n", ratio(sum({13}), sum({13, 14, 3, 4})));
  // L1 hits are left out of the denominator, so this is a share of the loads that did not hit the
  // L1. The numbers above give 50 / (50 + 40 + 10) = 0.5.
  print_probability(" prob(1st_load_LHR_lmq)        = %f poisson = %f\n", ratio(sum({1}), sum({1, 3, 4})));
  print_probability(" prob(all_load_LHR_lmq)        = %f poisson = %f\n", ratio(sum({14}), sum({14, 3, 4})));
  // Divides by the numerator of the first-time reload ratio above, so the two can be multiplied:
  // 20 of the 50 not rejected give 0.4, and 0.4 times 0.5 is 0.2 of the loads that did not hit the
  // L1.
  print_probability(" prob(..1st_load_LHR_not_rej)  = %f poisson = %f\n", ratio(sum({16}), sum({1})));
  print_probability(" prob(..all_load_LHR_not_rej)  = %f poisson = %f\n", ratio(sum({15}), sum({14})));
  Sum32 waits, wait_cycles;
  waits += st.LHS[18].count;
  wait_cycles += st.LHS[19].count;
  // Mean cycles per wait. With 30 cycles over 10 waits x is 3, and the next line prints 1 / (1 +
  // 3) = 0.25 beside it.
  const double x = ratio(wait_cycles, waits);
  // Uses printf directly because the second number is the average itself, not a poisson figure.
  std::printf(" prob(..avg_cy_LHR_wait_valid) = %f avg._cy = %f\n", 1.0 / (1.0 + x), x);
  print_probability(" prob(load_hits_L2/misses_L1)  = %f poisson = %f\n", ratio(sum({3}), misses));
  // Reason 3 rejects count on both sides and reason 2 rejects in the denominator alone: 50 misses,
  // 10 rejects of reason 3 and 40 of reason 2 give 60 / 100 = 0.6.
  print_probability(" prob(load_miss_not_cg_rjted)  = %f poisson = %f\n", ratio(misses + rej3, misses + rej2 + rej3));
  std::fputs("\n", stdout);
  if (explain) put_lines(kProbabilityGlossary);
  std::fputs("\n", stdout);
}

}  // namespace stats
