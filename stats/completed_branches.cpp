/*
 * Prints how well the completed branches were predicted and how long they took from dispatch to
 * finish. The tables share one shape, indexed by slot, kind, taken or not, and outcome, so
 * print_row_block serves the counts, the confidence levels and the times alike.
 * print_completed_branches fixes the order: count blocks per pass, the TAGE line, the history
 * summary, the confidence tables, then the times. The summary and the times read slot traces, the
 * one after the last thread.
 */
#include <cstdint>
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/branch_report.hpp"
#include "stats/section_rules.hpp"

namespace stats {
namespace {

using BranchTable = model::Count_tag[9][8][2][4];

// The kind is the second index of a BranchTable, and both label arrays follow its order. The
// functions below use the numbers directly: 3, 5 and 7 are the conditional kinds, 4 and 5 the
// branches to link. Reordering the labels alone would break that match.
constexpr int kKinds = 8;
constexpr const char* kKindLabels[kKinds] = {"priori   NT:", "br oncnt NT:", "BHT UIM  NT:", "BHT CIM  NT:",
                                             "BHT ULK  NT:", "BHT CLK  NT:", "BHT UCT  NT:", "BHT CCT  NT:"};
constexpr const char* kTimeLabels[kKinds] = {"priori   NT:", "br oncnt NT:", "cyc UIM  NT:", "cyc CIM  NT:",
                                            "cyc ULK  NT:", "cyc CLK  NT:", "cyc UCT  NT:", "cyc CCT  NT:"};
// Outcomes 1 and 3 have a correct D, outcomes 2 and 3 a correct T. Sums over 1 and 3 therefore
// judge the direction alone, and the loops that stop before kFullyCorrect collect every outcome
// with something wrong.
constexpr const char* kOutcomeColumns[4] = {"(WTWD:%8d) ", "(WTCD:%8d) ", "(CTWD:%8d) ", "(CTCD:%8d) "};
constexpr int kFullyCorrect = 3;

constexpr const char* kKindGlossary[] = {
    "Where: UIM = Unconditional Branch Immediate, CIM = Conditional Branch Immediate,  ULK = Unconditional Branch "
    "to Link",
    "       CLK = Conditional Branch to Link,     UCT = Unconditional Branch to Count, CCT = Conditional Branch to "
    "Count",
    "and:   NT: = Not Taken, T: Taken",
    "       W   = Wrong Guess, C = Correct Guess, T = Target, D = Destination\n\n"};

// Adds in unsigned 64 bits, where an overflow wraps instead of being undefined; the callers
// convert the total back to signed. The columns show just the low 32 bits, so a total can be
// larger than the printed numbers suggest.
std::uint64_t row_total(const BranchTable& a, int t, int w, int n) {
  std::uint64_t total = 0;
  for (const model::Count_tag& c : a[t][w][n]) total += static_cast<std::uint64_t>(c.count);
  return total;
}

// The eight kinds of slot t, not-taken and taken rows. With `completed` the
// table holds dispatch-to-finish cycles and closes each row with their average
// over the completed branches; else with the fraction fully correct.
void print_row_block(const BranchTable& a, int t, const BranchTable* completed = nullptr) {
  for (int w = 0; w < kKinds; ++w) {
    std::fputs(completed ? kTimeLabels[w] : kKindLabels[w], stdout);
    for (int n = 0; n < 2; ++n) {
      // Twelve characters, like each kind label, so the taken row lines up under the not-taken
      // one.
      if (n == 1) std::fputs("          T:", stdout);
      for (int k = 0; k < 4; ++k) std::printf(kOutcomeColumns[k], low32(a[t][w][n][k].count));
      // With outcomes 10, 20, 30 and 140 the total is 200, and the row closes with 140 / 200 =
      // 0.7. For a time table, 1200 cycles against 300 completed branches in the same row give an
      // average of 4.
      const std::int64_t total = static_cast<std::int64_t>(row_total(a, t, w, n));
      if (completed)
        std::printf(" avg: %f\n", ratio(total, static_cast<std::int64_t>(row_total(*completed, t, w, n))));
      else
        std::printf(" prob. correct = %f\n", ratio(a[t][w][n][kFullyCorrect].count, total));
    }
  }
}

// Mispredictions of the a priori and conditional-immediate kinds against the
// branches whose prediction TAGE overrode (row 1 of the timing table).
void print_tage_line(const model::stat_& st, int slot, float instructions) {
  Sum32 mispredicted, overridden, correct;
  for (int w : {0, 3})
    for (int n = 0; n < 2; ++n)
      for (int k = 0; k < kFullyCorrect; ++k) mispredicted += st.BHT[slot][w][n][k].count;
  for (int n = 0; n < 2; ++n)
    for (int k = 0; k < 4; ++k) overridden += st.BRTIME[slot][1][n][k].count;
  correct += st.BRTIME[slot][1][0][kFullyCorrect].count;
  correct += st.BRTIME[slot][1][1][kFullyCorrect].count;
  // Scales the rates to a thousand instructions. With 100000 instructions, 50 mispredictions, 200
  // overrides and 150 of them correct, the line shows 75.00 for Pccorrect, 2.00 overrides and 0.50
  // mispredictions.
  const double thousands = static_cast<double>(instructions) / 1000.0;
  const double mis = mispredicted.as_float(), over = overridden.as_float(), cor = correct.as_float();
  std::puts(" tage stats ");
  std::puts("        total mispred   tage override  tage correct  Pccorrect  override/1000 mispred/1000 ");
  std::printf(" TAGE:  %10d     %10d    %10d   %8.2f     %8.2f        %8.2f   \n", mispredicted.value(),
              overridden.value(), correct.value(), 100.0 * cor / over, over / thousands, mis / thousands);
}

// The history table's direction accuracy on the conditional kinds, for the
// taken (n 1) or not-taken (n 0) row.
double direction_accuracy(const model::stat_& st, int slot, int n) {
  // A wrong target does not count against the direction, so outcomes 1 and 3 both go into the
  // numerator. For counts 5, 15, 10 and 70 the result is (15 + 70) / 100 = 0.85.
  Sum32 right, all;
  for (int w : {3, 5, 7}) {
    right += st.BHT[slot][w][n][1].count;
    right += st.BHT[slot][w][n][kFullyCorrect].count;
    for (const model::Count_tag& c : st.BHT[slot][w][n]) all += c.count;
  }
  return ratio(right, all);
}

void print_history_summary(const model::stat_& st, int traces, bool explain) {
  const int slot = traces;
  std::puts(traces > 1 ? " BHT ---- accuracy completed branches summary: Combined Traces ---- "
                       : " BHT ---- accuracy completed branches summary: Trace 0 ---- ");
  print_probability(" prob(BHT_gt/br_tak)      = %f poisson = %f\n", direction_accuracy(st, slot, 1));
  print_probability(" prob(BHT_gnt/br_ntak)    = %f poisson = %f\n", direction_accuracy(st, slot, 0));
  // PROB has no slot index, so this line is the same whichever slot the rest of the summary reads.
  // Entries 0 and 1 form the first ratio, entries 2 and 3 the second.
  const model::Count_tag* prob = st.PROB;
  std::printf(" prob(BHT) tr %d tw %d ntr %d ntw %d rt %f rnt %f \n", low32(prob[0].count), low32(prob[1].count),
              low32(prob[2].count), low32(prob[3].count), ratio(prob[0].count, prob[0].count + prob[1].count),
              ratio(prob[2].count, prob[2].count + prob[3].count));
  // Branches to link: the conditional ones the prediction took, every unconditional one.
  const auto& link = st.BHT[slot];
  // Reads taken rows alone. If kind 5 has 10 and 90 in outcomes 1 and 3, and kind 4 totals 100
  // with 80 in outcome 3, then found is 170, searched is 200 and the probability is 0.85.
  Sum32 found, searched;
  found += link[5][1][3].count;
  found += link[4][1][3].count;
  searched += link[5][1][1].count;
  searched += link[5][1][3].count;
  for (const model::Count_tag& c : link[4][1]) searched += c.count;
  print_probability(" prob(link_stack)         = %f poisson = %f\n", ratio(found, searched));
  std::fputs("\n", stdout);
  if (explain)
    put_lines({"Where: prob(BHT_gt/br_tak)   = Probability the BHT guessed taken and the branch was taken",
               "       prob(BHT_gnt/br_ntak) = Probability the BHT guessed NOT taken and the branch was NOT taken",
               "       prob(link_stack)      = Probability the Link Stack was correct\n\n"});
}

void print_confidence_tables(const model::stat_& st, int traces) {
  for (int c = 0; c < 4; ++c) {
    for (int p = 0; p < thread_passes(traces); ++p) {
      if (combined_pass(p, traces))
        std::printf(" Br prediction for completed branches confidence %d , Combined \n", c);
      else
        std::printf(" Br prediction for completed branches confidence %d, Trace %d \n", c, p);
      print_row_block(st.BHTconf[c], p);
    }
    std::fputs("\n", stdout);
  }
}

}  // namespace

void print_completed_branches(const Report& report) {
  const model::stat_& st = *driver::stat_object;
  const int traces = report.traces;
  const bool explain = kernel::run_parameters.explain_stats > 0;
  std::puts("header_branch");
  for (int p = 0; p < thread_passes(traces); ++p) {
    print_pass_heading(p, traces, " Br prediction for completed branches, Combined ",
                       " Br prediction for completed branches, Trace %d \n");
    print_row_block(st.BHT, p);
    std::fputs("\n", stdout);
  }
  std::fputs("\n", stdout);
  // Takes the slot of the last pass printed above, so the line belongs to the block just before
  // it.
  print_tage_line(st, thread_passes(traces) - 1, report.instructions);
  std::fputs("\n", stdout);
  if (explain) put_lines(kKindGlossary);
  print_history_summary(st, traces, explain);
  print_confidence_tables(st, traces);
  std::puts(traces > 1 ? " dispatch to finish times: completed branches Combined Traces ---- "
                       : " dispatch to finish times: completed branches Trace 0 ---- ");
  // BHT is passed as the divisor: it counts the branches whose cycles BRTIME adds up, row for row
  // in the same slot.
  print_row_block(st.BRTIME, traces, &st.BHT);
  std::fputs("\n", stdout);
  if (explain) put_lines(kKindGlossary);
}

}  // namespace stats
