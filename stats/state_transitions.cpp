/*
 * Prints the Markov state transitions of loads and stores, then the L1.5 cache counts and the
 * value prediction cells. print_header_markov is the entry and writes nothing without an access
 * code. print_state_transitions first copies the counters into the table behind markov_table(),
 * then prints counts and probabilities from that copy, so take_counts has to run over the rows
 * before the printing starts. print_l15_searches reads its counters directly and shares nothing
 * with the table.
 */
#include <cstdint>
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "stats/reject_report.hpp"
#include "stats/report_gates.hpp"
#include "stats/section_rules.hpp"
#include "support/random/random_streams.hpp"

namespace stats {
namespace {

// Indexed by state number, both for the row labels and for the column heads, so the order must
// match LOAD_STATE and kMarkovColumns may not exceed the number of names. Names are padded to
// seven characters to keep the columns aligned.
constexpr const char* kLoadStateNames[kMarkovStates] = {
    "init   ", "tran_e ", "tran_t ", "sg_stf ", "sg_fl  ", "dg_stf ", "dg_rej ", "dg_fl  ", "L1_hit ",
    "lmq_lim", "lmq_inv", "lmq_lat", "lhr    ", "cg_bus ", "gps    ", "init_gd", "erat_gd", "nxtc_gd"};
// Four names, so neither kStoreStates nor kStoreColumns may be larger than 4.
constexpr const char* kStoreStateNames[] = {"init   ", "tran_e ", "tran_t ", "ok     "};

// The columns printed: the next states 1 .. n-1 of a row of n cells (the
// count tables keep cell 0 and the row total besides).
template <int Cells>
void print_state_head(const char* const* names) {
  // A head cell is nine characters wide, a seven-character name and two blanks, like the " %7d "
  // and " %7.5f " of the rows. A new width has to be applied in all three places.
  std::fputs("          ", stdout);
  for (int n = 1; n < Cells; ++n) std::printf("%s  ", names[n]);
  std::fputs("\n", stdout);
}

// Copies the counters of one row into its count-table row, the total last.
template <int Cells, int Counters>
void take_counts(const model::Count_tag (&row)[Counters], std::int32_t (&counts)[Cells + 1]) {
  Sum32 total;
  // Cells is given by the caller while Counters is deduced from the array: Cells must not exceed
  // Counters, and counters past Cells are not copied.
  for (int n = 0; n < Cells; ++n) {
    counts[n] = low32(row[n].count);
    // Cell 0 is stored but left out of the total, so the probabilities printed for a row add up to
    // 1 apart from rounding. Counts of 9, 3 and 1 in cells 0 .. 2 give a total of 4 and print
    // 0.75000 and 0.25000.
    if (n > 0) total += row[n].count;
  }
  counts[Cells] = total.value();
}

// Rows is deduced from the table, and names must hold that many labels. The total in the last cell
// is not printed here; it serves print_probabilities.
template <int Cells, int Rows>
void print_counts(const char* const* names, const std::int32_t (&counts)[Rows][Cells + 1]) {
  print_state_head<Cells>(names);
  for (int f = 0; f < Rows; ++f) {
    std::printf("%s ", names[f]);
    for (int n = 1; n < Cells; ++n) std::printf(" %7d ", counts[f][n]);
    std::fputs("\n", stdout);
  }
}

template <int Cells, int Rows>
void print_probabilities(const char* const* names, const std::int32_t (&counts)[Rows][Cells + 1]) {
  print_state_head<Cells>(names);
  for (int f = 0; f < Rows; ++f) {
    std::printf("%s ", names[f]);
    const int total = counts[f][Cells];
    // A row without transitions prints its label alone, which avoids dividing zero by zero. A
    // 32-bit total that has wrapped to a negative value leaves the row blank as well.
    if (total > 0)
      for (int n = 1; n < Cells; ++n)
        std::printf(" %7.5f ", static_cast<double>(static_cast<float>(counts[f][n]) / static_cast<float>(total)));
    std::fputs("\n", stdout);
  }
}

}  // namespace

// The table is filled by assignment and not by addition, so a second call replaces the earlier
// figures and does not double them.
void print_state_transitions(const model::stat_& st) {
  MarkovTable& table = markov_table();
  for (int f = 0; f < kMarkovStates; ++f) take_counts<kMarkovColumns>(st.LOAD_STATE[f], table.load_counts[f]);
  for (int f = 0; f < kStoreStates; ++f) take_counts<kStoreColumns>(st.STORE_STATE[f], table.store_counts[f]);
  put_lines({"header_markov", " Markov_state_transitions counts_loads"});
  print_counts<kMarkovColumns>(kLoadStateNames, table.load_counts);
  std::fputs("\n", stdout);
  std::puts(" Markov_state_transitions probabilities_loads");
  print_probabilities<kMarkovColumns>(kLoadStateNames, table.load_counts);
  std::fputs("\n\n", stdout);
  std::puts(" Markov_state_transitions counts_stores");
  print_counts<kStoreColumns>(kStoreStateNames, table.store_counts);
  std::fputs("\n", stdout);
  std::puts(" Markov_state_transitions probabilities_stores");
  print_probabilities<kStoreColumns>(kStoreStateNames, table.store_counts);
  std::fputs("\n\n", stdout);
}

void print_l15_searches(const model::stat_& st) {
  auto d = [&st](int i) { return low32(st.L1_5D[i].count); };
  auto i = [&st](int k) { return low32(st.L1_5I[k].count); };
  put_lines({"header_remove", " L1.5 Data Cache Search Loads"});
  std::printf(" all attempts    %8d 1st time  %8d \n", d(0), d(10));
  std::printf("      hits       %8d           %8d \n", d(1), d(11));
  std::printf("      misses     %8d           %8d \n", d(2), d(12));
  std::printf("  pref attempts  %8d   hits    %8d \n", d(30), d(31));
  std::fputs("\n", stdout);
  std::puts(" L1.5/ L1 Data Cache Update Loads");
  std::printf("    my line already in progress .. exit  %8d \n", d(3));
  std::printf("    all lines in progress .. exit        %8d \n", d(4));
  // Counter 8 is printed between 4 and 5: the lines are grouped by outcome, first the three early
  // exits, and do not follow the counter numbers.
  std::printf("    no free pending if select .. exit    %8d \n", d(8));
  std::printf("    selected L1 line as pending          %8d \n", d(5));
  std::printf("    line transferred / L1 dir updated    %8d \n", d(6));
  std::printf("    already transferred ??               %8d \n", d(7));
  std::fputs("\n\n", stdout);
  std::puts(" L1.5 Data Cache Search ptegs ");
  std::printf("    attempts  ld/st %8d  ifetch %8d \n", d(15), i(15));
  std::printf("      hits    ld/st %8d  ifetch %8d \n", d(16), i(16));
  std::printf("      misses  ld/st %8d  ifetch %8d \n", d(17), i(17));
  // The three rows above use the same cell number on both sides, 15 to 17. This one does not:
  // blocks are cell 32 of L1_5D but cell 18 of L1_5I.
  std::printf("      blocks  ld/st %8d  ifetch %8d \n", d(32), i(18));
  std::fputs("\n\n\n\n", stdout);
  std::puts(" L1.5 Inst Cache Search ");
  // In this table the cg figure is in an even cell and the wg figure in the odd cell after it. The
  // hits, cells 4 and 5, are printed ahead of the misses in 2 and 3.
  std::printf("    attempts           cg   %8d    wg   %8d  \n", i(0), i(1));
  std::printf("      hits             cg   %8d    wg   %8d  \n", i(4), i(5));
  std::printf("      misses/set good  cg   %8d    wg   %8d  \n", i(2), i(3));
  std::printf("      misses/no  set   cg   %8d    wg   %8d  \n", i(6), i(7));
  std::printf("      blocks           cg   %8d    wg   %8d  \n", i(8), i(9));
  std::fputs("\n\n\n", stdout);
  std::puts(" L1.5 Data Cache Search Stores ");
  std::printf("    attempts     %8d  \n", d(25));
  std::printf("      hits       %8d  \n", d(26));
  std::printf("      misses     %8d  \n", d(27));
  std::printf("      fetches    %8d  \n", d(28));
  std::printf("      blocks     %8d  \n", d(29));
  std::fputs("\n", stdout);
  std::puts(" L1.5 castouts from     ");
  std::printf("      i-side                %8d      \n", d(20));
  std::printf("      stores                %8d      \n", d(23));
  std::printf("      loads                 %8d      \n", d(24));
  std::fputs("\n", stdout);
  std::puts(" L1.5 invalidate L1 by  ");
  std::printf("      i-side                %8d      \n", d(21));
  std::printf("      loads/stores          %8d      \n", d(22));
  std::fputs("\n\n", stdout);
  std::puts(" VALUE PREDICTION");
  for (int v = 0; v < 20; ++v) std::printf("VAL: %3d %d\n", v, low32(st.VALUE_PRE[v].count));
  std::fputs("\n\n", stdout);
}

// The section prints only with an access code, as the whole detailed report.
void print_header_markov(Report&) {
  // Returning here also leaves out the header_markov line, so the section is absent from the
  // output and not merely empty.
  if (!access_code_given()) return;
  const model::stat_& st = *driver::stat_object;
  print_state_transitions(st);
  print_l15_searches(st);
}

}  // namespace stats
