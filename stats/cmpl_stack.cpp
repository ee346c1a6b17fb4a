/*
 * Prints the completion CPI stacks to stdout, one for each trace in use and, when there is more
 * than one, a combined one after them. A stack takes its slot's instruction count, prints an
 * opening that differs between thread and combined slots, walks the bucket table in order, and
 * closes with the completing cycles, the overall CPI and the internal instruction count. The
 * counters come from the shared statistics object, which also holds the combined slot, so that
 * slot has to be filled before it is printed.
 */
#include "stats/cmpl_stack.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "decode/adapter/histogram.hpp"
#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/cmpl_stack_buckets.hpp"
#include "stats/report_format.hpp"
#include "stats/report_state.hpp"
#include "stats/summary_notation.hpp"

namespace stats {
namespace {

// The completed instructions of a slot since the last reset: in single
// precision for the shares, and in 32 bits as printed.
struct SlotInstructions {
  float shares;
  int printed;
};

SlotInstructions slot_instructions(const model::stat_& st, int slot) {
  const ReportState& s = report_state();
  const bool combined = slot == kCombinedSlot;
  const std::int64_t count = combined ? st.print_count : st.print_trace[slot].number;
  if (s.reports_since_reset <= 0) return {as_float(count), low32(count)};
  const std::int64_t base = combined ? s.reset_inst_base : s.reset_thread_base[slot];
  // After a reset the two results can differ: the shares subtract values already rounded to single
  // precision, while the printed count subtracts in 64 bits and narrows last. A count of 16777217
  // with a base of 1 gives shares of 16777216 - 1 = 16777215, but prints 16777216.
  return {as_float(count) - as_float(base), low32(count - base)};
}

// The text before the numbers is filled up to a width set by the indent.
int label_width(int indent) { return indent == 1 ? 58 : indent == 6 ? 60 : 61; }

void print_bucket_line(const char* label, int indent, std::int64_t count, float shares, bool sum32_count) {
  const std::string text = " CMPL:" + std::string(indent, ' ') + label;
  // A sum line divides the low 32 bits, so its CPI matches the count printed beside it; the other
  // lines divide the 64-bit count and narrow only the printed column. For a count of 4294967301
  // both print 5, but only the sum line also divides 5.
  const float value = sum32_count ? static_cast<float>(low32(count)) : as_float(count);
  std::printf("%-*s%8.5f   %8d\n", label_width(indent), text.c_str(), static_cast<double>(value / shares),
              low32(count));
}

template <std::size_t N>
std::int64_t sum64(const model::Count_tag (&counts)[N], const Bucket& b) {
  // Both ends of the bucket's range are included and nothing checks them here, so the table must
  // keep them inside the array.
  std::int64_t sum = 0;
  for (int i = b.first; i <= b.last; ++i) sum += counts[i].count;
  return sum;
}

void print_buckets(const model::stat_& st, int slot, float shares) {
  const auto& w = st.CMPL_WAIT[slot];
  const auto& r = st.CMPL_WAIT_NOWAIT[slot];
  for (const Bucket& b : cmpl_stack_buckets()) {
    // A closed gate drops this line alone. The sum lines still add the hidden counter, so the
    // detail lines shown can come to less than their total.
    if (!gate_open(b.gate)) continue;
    switch (b.source) {
      case BucketSource::heading:
        line(b.label);
        break;
      case BucketSource::wait:
        print_bucket_line(b.label, b.indent, w[b.first].count, shares, false);
        break;
      case BucketSource::refill:
        print_bucket_line(b.label, b.indent, sum64(r, b), shares, false);
        break;
      case BucketSource::sum: {
        std::int64_t sum = 0;
        for (int i = b.first; i <= b.last; ++i) sum = sum32({sum, w[i].count});
        print_bucket_line(b.label, b.indent, sum, shares, true);
        break;
      }
      case BucketSource::sources:
        print_bucket_line(b.label, b.indent, sum64(w, b), shares, false);
        break;
    }
  }
}

void print_frequency_box() {
  line(kBoxBorder);
  line("|                             Instruction Frequency                               |");
  line(kBoxBorder);
  std::fputs("\nThis table counts architected instructions\n", stdout);
  const char* arch_rule = "+-----------------+------------+------------+------------+------------+----------+";
  line(arch_rule);
  std::printf("|    arch op name | # of arch  | %s of total |  # of iops | %s of total | ratio of |\n", "%", "%");
  line(arch_rule);
  std::fputs("This table counts internal instructions\n", stdout);
  const char* iop_rule = "+-----------------+----------+-----------+----------+-----------+----------+-----------+";
  line(iop_rule);
  std::printf("| internal op name| # created| %s of any  | # created| %s of non  | # created|   %s of    |\n", "%", "%",
              "%");
  line(iop_rule);
}

void print_banner_if_asked() {
  if (kernel::run_parameters.zor_confidential > 0) line(kConfidentialBanner);
}

// The mix tables, the glossary and the banners before a thread's stack, and
// its heading.
void print_thread_opening(const model::stat_& st, int slot, int traces) {
  const int explain = kernel::run_parameters.explain_stats;
  if (explain > 0) print_frequency_box();
  print_banner_if_asked();
  if (traces > 1) std::printf("Instruction histogram for trace %d.\n", slot);
  print_imix(low32(st.inserted_branches[slot].count), slot);
  std::fputs("\n", stdout);
  // Slot 0 is printed first, so the glossary comes out once, ahead of all stacks, while the
  // frequency box is repeated for each thread.
  if (slot == 0 && explain > 0) print_cmpl_stack_glossary();
  print_banner_if_asked();
  if (traces == 1)
    line(" Completion_Unit_CPI_STACK___________________________________CPI________CYC ");
  else
    std::printf(" Completion_Unit_CPI_STACK__trace %d ________________________CPI________CYC \n", slot);
}

void print_combined_opening(const model::stat_& st) {
  std::fputs("Instruction histogram for both traces.\n", stdout);
  print_imix(low32(st.inserted_branches[0].count + st.inserted_branches[1].count), kCombinedSlot);
  line("header_cpi");
  line(" Completion_Unit_CPI_STACK__trace  combined _____________CPI________CYC ");
}

}  // namespace

void print_cmpl_stack(int slot, double cycles) {
  model::stat_& st = *driver::stat_object;
  const SlotInstructions n = slot_instructions(st, slot);
  if (slot == kCombinedSlot)
    print_combined_opening(st);
  else
    print_thread_opening(st, slot, kernel::run_parameters.number_of_traces);
  line(" _________________________________________________________________________");
  line("");
  print_buckets(st, slot, n.shares);
  line("");
  print_bucket_line("Complete_current_grp", 1, st.CMPL_WAIT[slot][99].count, n.shares, false);
  // The lines above divide by the same instruction count, so they read as parts of this CPI: with
  // 3000 cycles and 1500 instructions it is 2.00000, and a line of 300 cycles shows 0.20000.
  std::printf(" CMPL: CPI---------------------------------------         %8.5f inst %8d\n",
              cycles / static_cast<double>(n.shares), n.printed);
  line("");
  std::printf(" CMPL: Total_internal_inst                                %8d time %8.0f\n",
              low32(st.CMPL_WAIT[slot][140].count), cycles);
  line("");
  line("");
  print_banner_if_asked();
}

void print_cmpl_stacks(Report& report) {
  for (int t = 0; t < report.traces; ++t) print_cmpl_stack(t, report.cycles);
  if (report.traces == 1) return;
  // This must run before the combined stack is printed, which reads what it stores. It zeroes the
  // wait and refill counts of that slot first, so a later report does not add to an earlier one.
  accumulate_combined_stack(report.cycles);
  print_cmpl_stack(kCombinedSlot, report.cycles);
  std::fputs("\n\n", stdout);
}

}  // namespace stats
