/*
 * Prints three parts of the report to standard output: histograms of ops in flight, partition
 * switching with its completion matrices, and instruction counts by kind. print_ops_and_partitions
 * runs the parts in that fixed order from the counters in stat_ and takes only the cycle total
 * from Report. No counter is changed here. The explain flag adds legends and leaves the figures as
 * they are.
 */
#include <cstdio>

#include "kernel/parms/run_parameters.hpp"
#include "stats/histogram_reductions.hpp"
#include "stats/pair_rows.hpp"
#include "stats/section_rules.hpp"
#include "stats/tail_report.hpp"

namespace stats {
namespace {

constexpr int kOpsEntries = 200;
// Eight pairs a row with a step of 25 let 25 rows cover indexes 0 to 199 once each: row 3 shows 3,
// 28, 53 and so on to 178, and row 24 ends at 199. The product of the two numbers must stay equal
// to kOpsEntries, and the row formats below must take eight pairs.
constexpr PairColumns kOpsColumns{8, 25};

void print_ops_in_flight(const model::stat_& st, double cycles, bool explain) {
  put_lines({"header_arch_ops", "     Arch_ops "});
  for (int r = 0; r < 25; ++r)
    print_pair_row("  AOP: %03d %8d | %03d %8d | %03d %8d | %03d %8d | %03d %8d | %03d %8d | %03d %8d | %03d %8d\n",
                   st.AOPS, r, kOpsColumns);
  // The divisor is the cycle total handed in from the report, not the sum of the counts in the
  // table, so both averages in this function share one base.
  std::printf("\n  Average number of architected ops in the system (from dispatch to completion) %4.2f\n\n",
              per_cycle(weighted_sum(st.AOPS, kOpsEntries), cycles));
  if (explain)
    std::puts(
        "\nWhere: AOP: X   Y  = the total number of cycles Y in which X architected ops were in between dispatch and "
        "completion\n");
  std::fputs("\n", stdout);
  std::puts("     All_ops ");
  // A row whose eight counters are all zero is left out here, while the Arch_ops table above
  // prints all 25 rows. Each pair carries its own index, so the gaps stay readable.
  for (int r = 0; r < 25; ++r)
    if (pair_row_used(st.OPS, r, kOpsColumns))
      print_pair_row("  IOP: %03d %8d | %03d %8d | %03d %8d | %03d %8d | %03d %8d | %03d %8d | %03d %8d | %03d %8d\n",
                     st.OPS, r, kOpsColumns);
  std::printf("\n  Average number of internal ops in the system (from dispatch to completion) %4.2f\n\n",
              per_cycle(weighted_sum(st.OPS, kOpsEntries), cycles));
  std::fputs("\n\n", stdout);
}

// Completed instructions by row and column, the last column the row total;
// every row prints.
template <int Rows, int Columns>
void print_completion_matrix(const char* title, const model::Count_tag (&m)[Rows][Columns]) {
  std::puts(title);
  // Three blanks stand over the row labels, which print as a space and two digits, so the headings
  // line up with the cells.
  std::fputs("   ", stdout);
  // One numbered heading fewer than there are columns, since the last is headed "total". That
  // total is read from the array like the other cells and is not added up here.
  for (int c = 0; c < Columns - 1; ++c) std::printf(" %7d", c);
  std::puts(" total ");
  for (int r = 0; r < Rows; ++r) {
    std::printf(" %2d", r);
    for (int c = 0; c < Columns; ++c) std::printf(" %7d", low32(m[r][c].count));
    std::fputs("\n", stdout);
  }
  std::fputs("\n\n", stdout);
}

void print_partitions(const model::stat_& st, bool explain) {
  put_lines({"header_partition_stats", " Partition Stats "});
  std::fputs("\n", stdout);
  for (int p = 0; p < 9; ++p) {
    const auto switches = st.PART_SWITCH[p].count;
    // A partition with no switches counted prints no line, which also keeps zero from becoming the
    // divisor of the two averages.
    if (switches == 0) continue;
    std::printf("partition %d switches %7d avg_exe_time %8.1f avg_switch_time %8.1f \n", p, low32(switches),
                ratio(st.PART_EXE_TIME[p].count, switches), ratio(st.PART_SWITCH_TIME[p].count, switches));
  }
  std::fputs("\n\n", stdout);
  print_completion_matrix(" Partition Thread / Trace completed instructions ", st.PART_TR_CMPL);
  print_completion_matrix(" Partition / Logical Partition completed instructions ", st.PART_LPAR_CMPL);
  print_completion_matrix(" Logical Partition / Trace completed instructions ", st.LPAR_TR_CMPL);
  if (explain)
    std::puts(
        "\nWhere: IOP: X   Y  = the total number of cycles Y in which X internal ops were in between dispatch and "
        "completion\n\n");
}

void print_instruction_kinds(const model::stat_& st, bool explain) {
  std::puts("  architected_instructions_executed:");
  std::printf("     total_number_of_normal_inst                        = %d\n", low32(st.number_arch));
  std::printf("     total_number_of_crackd_inst                        = %d\n", low32(st.number_crack));
  std::printf("     total_number_of_decode_cache                       = %d\n", low32(st.number_dual));
  std::printf("     total_number_of_milli_inst                         = %d\n", low32(st.number_milli));
  std::printf("     total_number_of_noop_inst                          = %d\n", low32(st.number_noop));
  std::printf("     total_number_of_all_non_arch_noop_inst_executed    = %d\n", low32(st.number_noop_total));
  std::fputs("\n", stdout);
  if (explain)
    put_lines({"\nWhere: total_number_of_normal_inst                     = total number of normal architected "
               "completed",
               "                                                         instructions (not cracked or microcoded)",
               "       total_number_of_crackd_inst                     = total number of cracked instructions "
               "completed,",
               "                                                         counted after expansion",
               "       total_number_of_milli_inst                      = total number of microcoded instructions "
               "completed,",
               "                                                         counted after expansion",
               "       total_number_of_noop_inst                       = total number of architected no-ops completed",
               "                                                         (ori 0x00,R0)",
               "       total_number_of_all_non_arch_noop_inst_executed = total number of no-ops made by cracked or",
               "                                                         microcoded instructions"});
  std::fputs("\n", stdout);
}

}  // namespace

void print_ops_and_partitions(const model::stat_& st, const Report& report, bool explain) {
  // The banner comes before the figures of this part, and only when the setting is positive.
  if (kernel::run_parameters.zor_confidential > 0) std::puts(kConfidentialBanner);
  print_ops_in_flight(st, report.cycles, explain);
  print_partitions(st, explain);
  print_instruction_kinds(st, explain);
}

}  // namespace stats
