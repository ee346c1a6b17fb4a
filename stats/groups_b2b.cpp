/*
 * Prints the report from the operation counts through group sizes, group enders and the BC Plus
 * tables to the back-to-back issue matrix. print_header_arch_ops takes the counters from the
 * driver's global object and hands them to two printers in turn; the sections appear in call
 * order. The PMU counters depend on run parameters, and the EMQ figures and the matrix also lie
 * behind access_code_given. Printing the matrix yields a sum as well, which is carried on in
 * report.b2b_total.
 */
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/histogram_reductions.hpp"
#include "stats/labels.hpp"
#include "stats/report.hpp"
#include "stats/report_gates.hpp"
#include "stats/section_rules.hpp"
#include "stats/summary_notation.hpp"
#include "stats/tail_report.hpp"

namespace stats {
namespace {

constexpr int kGroupSizes = 20;  // sizes 0 .. 19 print and make the means

// The mean group size of a histogram: sizes times counts (64-bit products) over
// the counts, both summed in single precision.
double mean_size(const model::Count_tag* h) {
  // Three groups of size 2 and one of size 4 give (6 + 4) / 4 = 2.50.
  return static_cast<double>(weighted_sum(h, kGroupSizes) / count_sum(h, kGroupSizes));
}

void print_group_sizes(const model::stat_& st, bool explain) {
  std::puts("header_grp_cmpl");
  constexpr const char* kTitles[] = {"     Group_sizes_at_completion ", "     Composite Group_sizes_at_ntc cg     ",
                                     "     Composite Group_sizes_at_ntc all    "};
  for (int v = 0; v < 3; ++v) {
    const auto& g = st.GROUP_SIZE[v];
    std::fputs("\n", stdout);
    put_lines({kTitles[v], " inst    u_op       arch   non_u_op      all     slots   "});
    for (int n = 0; n < kGroupSizes; ++n) {
      // A size is listed as soon as one measure has counted it, so the other columns of that row
      // can show 0. Sizes that no measure counted are left out.
      bool used = false;
      for (const auto& measure : g) used = used || measure[n].count != 0;
      if (used)
        std::printf(" %03d  %8d  %8d  %8d  %8d  %8d \n", n, low32(g[0][n].count), low32(g[1][n].count),
                    low32(g[2][n].count), low32(g[3][n].count), low32(g[4][n].count));
    }
    std::printf(" AVG  %8.2f  %8.2f  %8.2f  %8.2f  %8.2f\n", mean_size(g[0]), mean_size(g[1]), mean_size(g[2]),
                mean_size(g[3]), mean_size(g[4]));
  }
  if (explain)
    put_lines({"\nWhere: Group_sizes_at_completion = counts for each group completed the groups size across various "
               "types of internal ops",
               "       arch       = architected instructions in the group",
               "       milli      = internal ops of microcoded instructions in the group",
               "       arch/crack = architected and cracked instructions in the group",
               "       all        = all internal ops in the group",
               "       the counts include the store address generation ops (stagen)\n"});
}

// The position is the reason number, so a label can't be moved without renaming a counter. Each is
// padded to 12 characters to keep the count columns in line.
constexpr const char* kEndReasons[] = {"milli,etc   ", "sng_mem_mode", "sng_mem_grp ", "grp_ender   ",
                                       "grp_begnr   ", "max_grp_sz  ", "max_branch  ", "max_tk_br   ",
                                       "max_non_br  ", "non_br_slot ", "crack_res   ", "sync/ser    ",
                                       "no clb      ", "max clb     ", "one clb     ", "renames     "};
constexpr int kEndReasonCount = sizeof kEndReasons / sizeof kEndReasons[0];

// A reason prints when the all-threads slot counted it.
void print_group_enders(const model::stat_& st, int traces) {
  // A column whose index equals traces is the all-threads slot and gets the "combined" heading;
  // lower indexes are threads.
  const int columns = thread_passes(traces);
  std::fputs("\n\n Group Enders       ", stdout);
  for (int col = 0; col < columns; ++col)
    if (col == traces)
      std::fputs(" combined", stdout);
    else
      std::printf(" tr %d     ", col);
  std::fputs("\n", stdout);
  for (int r = 0; r < 20; ++r) {
    // The test reads the all-threads slot even when that column isn't shown, so GROUP_END[traces]
    // must be summed before this runs; while it is zero, a reason stays hidden whatever the
    // threads counted.
    if (st.GROUP_END[traces][r].count == 0) continue;
    std::printf(" %2d ", r);
    // There are 16 labels for 20 reasons, so 16 to 19 print a question mark instead of reading
    // past the table.
    std::fputs(r < kEndReasonCount ? kEndReasons[r] : "? ", stdout);
    for (int col = 0; col < columns; ++col) std::printf(" %8d ", low32(st.GROUP_END[col][r].count));
    std::fputs("\n", stdout);
  }
  std::fputs("\n\n", stdout);
}

void print_groups_per_milli(const model::stat_& st, bool explain) {
  const auto& g = st.GROUPS_PER_MILLI;
  put_lines({"     Groups_per_milli_inst ", " number   restrt    base"});
  for (int n = 0; n < 32; ++n)
    if (g[0][n].count != 0 || g[1][n].count != 0)
      std::printf(" %03d  %8d  %8d \n", n, low32(g[0][n].count), low32(g[1][n].count));
  // The rows above run over 32 buckets, while these means take the first kGroupSizes, 0 to 19.
  std::printf(" AVG  %8.2f  %8.2f\n", mean_size(g[0]), mean_size(g[1]));
  if (explain)
    put_lines({"\nWhere: Groups_per_milli_inst = logs the number of groups created per microcoded instruction",
               "       base                  = all", "       restrt                = defunct"});
  std::fputs("\n", stdout);
}

constexpr const char* kBcp8Kinds[] = {"ori0 ", "addi ", "addis", "genfx", "genls", "stw  ", "stb  ", "sth  ", "std  "};

// Row 0 of the table holds the totals, rows 1 to 9 one instruction kind each with seven columns,
// and row 10 the remaining kinds with six. The same layout serves both bcp8 tables.
void print_bcp8_table(const model::Count_tag (&t)[20][10]) {
  auto c = [&t](int r, int k) { return low32(t[r][k].count); };
  std::printf(
      "     total inst %9d  found %9d  found(shadow not known) %9d not found(not in table?) %9d sector enders %9d \n",
      c(0, 0), c(0, 1), c(0, 2), c(0, 3), c(0, 4));
  // Labels count from 0 but table rows from 1, so row 1 takes kBcp8Kinds[0], "ori0 ".
  for (int r = 1; r <= 9; ++r)
    std::printf("     %s found/taken/ntak/conv/not/cor/grp :    %9d   %9d   %9d   %9d   %9d   %9d   %9d\n",
                kBcp8Kinds[r - 1], c(r, 0), c(r, 1), c(r, 2), c(r, 3), c(r, 4), c(r, 5), c(r, 6));
  std::printf("     other found/taken/ntak/conv/not/cor :    %9d   %9d   %9d   %9d   %9d   %9d\n", c(10, 0), c(10, 1),
              c(10, 2), c(10, 3), c(10, 4), c(10, 5));
}

void print_emq_fix(const model::stat_& st) {
  std::fputs("\n", stdout);
  line("KESK EMQ Fix2 Stats");
  rule(17);
  std::printf("#_of_block_other_thread      %8d\n", low32(st.EMQ_FIX[0].count));
  std::printf("total_#_of_cycles_blocked    %8d\n", low32(st.EMQ_FIX[1].count));
  // Blocked cycles per block: slot 1 is the numerator and slot 0 the denominator.
  std::printf("avg_#_of_cycles_blocked      %8.2f\n", ratio(st.EMQ_FIX[1].count, st.EMQ_FIX[0].count));
}

// Destinations in rows, sources in columns; returns the 32-bit sum of the
// printed cells.
int print_b2b_matrix(const model::stat_& st) {
  line("header_b2b_issue");
  line("\n\nFXU INTER-UNIT BACK 2 BACK ISSUE MATRIX");
  rule(39);
  line("                                              SOURCE");
  line("                                              ------");
  std::fputs(" DESTINATION |", stdout);
  // Units run from 1 to 9; index 0 appears in neither the headings, the cells nor the sum.
  for (int s = 1; s <= 9; ++s) std::printf(" %-12s ", unit_name[s]);
  std::fputs("\n", stdout);
  rule(134);
  Sum32 cells;
  for (int d = 1; d <= 9; ++d) {
    std::printf(" %-11s |", unit_name[d]);
    for (int s = 1; s <= 9; ++s) {
      // The array is indexed source first, although destinations form the rows; swapping the
      // indexes would print the matrix transposed under the same headings.
      std::printf(" %-12d ", low32(st.fxu_b2b[s][d].count));
      cells += st.fxu_b2b[s][d].count;
    }
    std::fputs("\n", stdout);
  }
  return cells.value();
}

}  // namespace

void print_groups_to_b2b(const model::stat_& st, Report& report, bool explain) {
  const kernel::RunParameters& p = kernel::run_parameters;
  print_group_sizes(st, explain);
  print_group_enders(st, report.traces);
  print_groups_per_milli(st, explain);
  line(" BC Plus 8             ");
  print_bcp8_table(st.bcp8[0]);
  std::fputs("\n\n", stdout);
  line(" BC Plus 12            ");
  print_bcp8_table(st.bcp8[1]);
  std::fputs("\n", stdout);
  if (p.pmu_counter > 0 || p.pmu_counter_on > 0) print_pmu_counters(report.cycles);
  // Everything below is left out without the access code, and report.b2b_total then keeps its
  // earlier value. A section added after this return falls under the same condition.
  if (!access_code_given()) return;
  print_emq_fix(st);
  if (p.track_fxu_b2b > 0) {
    // The earlier total and the new matrix sum are added in a Sum32, so the result stays a 32-bit
    // sum like the printed cells. The call also prints the matrix, so it can't be dropped or
    // repeated just for its value.
    Sum32 total;
    total += report.b2b_total;
    total += print_b2b_matrix(st);
    report.b2b_total = total.value();
  }
}

void print_header_arch_ops(Report& report) {
  // The pointer is dereferenced without a test, so the driver must have set stat_object before
  // this section is printed.
  const model::stat_& st = *driver::stat_object;
  const bool explain = kernel::run_parameters.explain_stats > 0;
  print_ops_and_partitions(st, report, explain);
  print_groups_to_b2b(st, report, explain);
}

}  // namespace stats
