// The summary report's banner and its first two boxes: the completed-branch
// prediction and count-cache figures, then instruction-side translation and
// the instruction cache.
#include <cstdint>
#include <cstdio>
#include <string>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/summary_notation.hpp"
#include "stats/summary_sections.hpp"

namespace stats {
namespace {

// The branch kinds 2 .. 7, each not taken then taken.
constexpr const char* kBranchLabels[6][2] = {
    {"Non Taken Unconditional Branch Immediate =", "    Taken Unconditional Branch Immediate ="},
    {"Non Taken Conditional Branch Immediate   =", "    Taken Conditional Branch Immediate   ="},
    {"Non Taken Unconditional Branch to Link   =", "    Taken Unconditional Branch to Link   ="},
    {"Non Taken Conditional Branch to Link     =", "    Taken Conditional Branch to Link     ="},
    {"Non Taken Unconditional Branch to Count  =", "    Taken Unconditional Branch to Count  ="},
    {"Non Taken Conditional Branch to Count    =", "    Taken Conditional Branch to Count    ="},
};

// values[r] must have been read from counter kSources[r], because the label comes from
// kSourceNames[r]. The callers fill the array in that row order, so kSources and kSourceNames have
// to be changed together.
void print_source_table(const std::int64_t (&values)[kSourceRows]) {
  line("Location                  Number sourced");
  line("--------                  --------------");
  for (int r = 0; r < kSourceRows; ++r) std::printf("%-28s%8d    \n", kSourceNames[r], low32(values[r]));
  std::fputs("\n", stdout);
}

void print_banner() {
  if (kernel::run_parameters.zor_confidential > 0) line(kConfidentialBanner);
  line("\n");
  // 83 is the width of the title line below, so the stars close the frame exactly.
  const std::string stars(83, '*');
  line(stars.c_str());
  line("*                    Timer Statistics Generated During Run                        *");
  // The joined string is a temporary that lives until the end of this statement, so its pointer is
  // good for the duration of the call.
  line((stars + "\n\n").c_str());
}

// Prints twelve lines for one pass, the kinds 2 .. 7 with both outcomes. z is the first index of
// BHT: a thread, or the cell with the figures of all threads.
void print_bht_pass(const model::stat_& st, int z, int traces) {
  print_heading({"Probability the BHT guessed correctly for thread %d:\n", 0,
                 "Probability the BHT guessed correctly for all threads:", 0},
                z, traces);
  for (int k = 2; k <= 7; ++k)
    for (int o = 0; o < 2; ++o) {
      // c holds the four prediction classes. This line takes class 3 alone as the numerator, while
      // conditional_accuracy takes classes 1 and 3: counts of 2, 1, 1 and 6 print 0.6000 here and
      // would contribute 7 of 10 there.
      const auto& c = st.BHT[z][k][o];
      std::fputs(kBranchLabels[k - 2][o], stdout);
      std::printf(" %6.4f\n", ratio(as_float(c[3].count),
                                    as_float(c[0].count + c[1].count + c[2].count + c[3].count)));
    }
  line("\n");
}

// The conditional kinds 3, 5 and 7 of one outcome: prediction classes 1 and
// 3 over all four, in 32-bit sums.
double conditional_accuracy(const model::stat_& st, int all, int o) {
  const auto& b = st.BHT[all];
  const int right = sum32({b[3][o][1].count, b[3][o][3].count, b[5][o][1].count, b[5][o][3].count,
                           b[7][o][1].count, b[7][o][3].count});
  const int guesses = sum32({b[3][o][0].count, b[3][o][1].count, b[3][o][2].count, b[3][o][3].count,
                             b[5][o][0].count, b[5][o][1].count, b[5][o][2].count, b[5][o][3].count,
                             b[7][o][0].count, b[7][o][1].count, b[7][o][2].count, b[7][o][3].count});
  // Sums above 2^24 are rounded by the conversion to float, which is too small an error to matter
  // in the four decimals printed.
  return ratio(static_cast<float>(right), static_cast<float>(guesses));
}

// Writes the whole box in printed order: the accuracy of each pass, the summary over all threads,
// the two count-cache parts and the mispredict flushes. The parts after the pass loop are not
// split by thread.
void print_branch_prediction(const model::stat_& st, int traces) {
  print_box("|                          Branch Prediction Stats                                |", "\n\n");
  line("BHT (Branch History Table) accuracy for completed branches ");
  rule(58, true);
  for (int z = 0; z < thread_passes(traces); ++z) print_bht_pass(st, z, traces);

  // The combined figures lie just past the last thread: with two traces, BHT[0] and BHT[1] are the
  // threads and BHT[2] is their summary. IC_TRANS is indexed the same way further down.
  const int all = traces;
  const auto& b = st.BHT[all];
  line("Summary of BHT accuracy for completed branches for all threads");
  rule(63);
  // Outcome 1 is taken and 0 is not taken, the order of the label pairs in kBranchLabels.
  std::printf("Probability the BHT guessed taken and the branch was taken          = %6.4f \n",
              conditional_accuracy(st, all, 1));
  std::printf("Probability the BHT guessed NOT taken and the branch was NOT taken  = %6.4f \n",
              conditional_accuracy(st, all, 0));
  // Only taken branches to link count, kind 4 unconditional and kind 5 conditional. Kind 4 enters
  // the denominator with all four classes, kind 5 with classes 1 and 3, the ones
  // conditional_accuracy takes as a correct direction. Kind 4 counts of 0, 0, 2, 6 and kind 5
  // counts of 5, 1, 0, 3 give 9 / 12 = 0.7500.
  const int link_right = sum32({b[4][1][3].count, b[5][1][3].count});
  const int link_all = sum32({b[4][1][0].count, b[4][1][1].count, b[4][1][2].count, b[4][1][3].count,
                              b[5][1][1].count, b[5][1][3].count});
  std::printf("Probability the Link Stack was correct                              = %6.4f \n",
              ratio(static_cast<float>(link_right), static_cast<float>(link_all)));
  std::fputs("\n", stdout);

  // The cells form two chains of lookups, hits and correct hits: 1, 3, 5 for conditional branches
  // and 0, 2, 4 for unconditional ones. The numerator of a chain's first line is the denominator
  // of its second, so 200 lookups, 150 hits and 120 correct hits print 0.7500 and 0.8000.
  const auto& cc = st.CNT_CACHE;
  line("Count Cache Stats: at prediction time for all threads ");
  rule(54, true);
  std::printf("Probability conditional branch to count hits in count cache         = %6.4f \n",
              ratio(as_float(cc[3].count), as_float(cc[1].count)));
  std::printf("Probability conditional branch to count hits and cache is correct   = %6.4f \n",
              ratio(as_float(cc[5].count), as_float(cc[3].count)));
  std::printf("Probability unconditional branch to count hits in count cache       = %6.4f\n",
              ratio(as_float(cc[2].count), as_float(cc[0].count)));
  std::printf("Probability unconditional branch to count hits and cache is correct = %6.4f \n",
              ratio(as_float(cc[4].count), as_float(cc[2].count)));
  line("\n");
  std::fputs("\n\n", stdout);

  const auto& c2 = st.CNT_CACHE2;
  // The cells come in two blocks, starting at 0 and at 10. Within a block, winner 1 has cells 0 ..
  // 3, winner 2 has 4 .. 7 and the double miss has 8, so the second block ends with cell 18.
  for (int base : {0, 10}) {
    line(base == 0 ? " global/local count cache stats " : " global/local count cache stats w. branch_and_link");
    for (int w = 0; w < 2; ++w) {
      const int i = base + 4 * w;
      std::printf(" winner %d wr/lr wr/lw ww/lr ww/lw  %8d  %8d  %8d  %8d  \n", w + 1, low32(c2[i].count),
                  low32(c2[i + 1].count), low32(c2[i + 2].count), low32(c2[i + 3].count));
    }
    std::printf(" both miss %8d \n", low32(c2[base + 8].count));
  }
  std::fputs("\n\n\n", stdout);
  std::printf("Number of branch mispredict flushes  = %8d\n\n\n", low32(st.WG_FLUSHES));
}

void print_fetch_translation(const model::stat_& st, int traces) {
  print_box("|                                Ifetch Stats                                     |", "\n");
  print_sub_box("| Ifetch translation stats | ");
  for (int z = 0; z < thread_passes(traces); ++z) {
    print_heading({"Ifetches for thread %d\n", 21, "Ifetches for all threads", 24}, z, traces);
    // The lines of a pass show second index 0, while the summary below adds indices 0 and 1. Its
    // probabilities therefore need not follow from the counts printed here.
    const auto& r = st.IC_TRANS[z][0];
    std::printf("Ifetch hits in the i-erat  = %8d\n", low32(r[0].count));
    std::printf("Ifetch misses in the i-erat= %8d\n", low32(r[1].count));
    std::printf("Ifetch hits in the TLB     = %8d\n", low32(r[3].count));
    std::printf("Ifetch misses in the TLB   = %8d\n\n\n", low32(r[4].count));
  }

  const auto& a = st.IC_TRANS[traces];
  line("Ifetch translation summary for all threads");
  rule(42);
  // The two probabilities have different bases: the first is taken over all i-erat lookups, the
  // second over TLB lookups alone. With 900 i-erat hits, 100 misses, 80 TLB hits and 20 TLB misses
  // they print 0.9000 and 0.8000.
  const std::int64_t erat_hits = a[0][0].count + a[1][0].count;
  const std::int64_t tlb_hits = a[0][3].count + a[1][3].count;
  std::printf("Probability ifetch request hits in i-erat                    = %6.4f\n",
              ratio(as_float(erat_hits), as_float(erat_hits + a[0][1].count + a[1][1].count)));
  std::printf("Probability ifetch request misses in i-erat but hits in TLB  = %6.4f\n\n\n",
              ratio(as_float(tlb_hits), as_float(tlb_hits + a[0][4].count + a[1][4].count)));

  // A second run over the passes, so that the hit and miss counts and their summary all come
  // before the first source table.
  for (int z = 0; z < thread_passes(traces); ++z) {
    print_heading({"Upon TLB miss, location i-fetch translation data was sourced for thread %d\n", 73,
                   "Upon TLB miss, location i-fetch translation data was sourced for all threads", 76},
                  z, traces);
    std::int64_t values[kSourceRows];
    for (int r = 0; r < kSourceRows; ++r) values[r] = st.IC_TRANS_GPS[z][0][kSources[r]].count;
    print_source_table(values);
  }
  line("\n");
}

// Lines of the sectors counted under each half of the source, each half
// divided on its own.
void line_values(const model::Count_tag (&halves)[2][20], std::int64_t (&values)[kSourceRows]) {
  // The number of sectors per line must not be zero, as this is an integer division. Remainders
  // are dropped per half: with 2 sectors per line, halves of 7 and 5 sectors give 3 + 2 = 5 lines,
  // where dividing the sum would give 6.
  const auto sectors = static_cast<std::uint64_t>(kernel::run_parameters.L1I_sectors_per_line);
  for (int r = 0; r < kSourceRows; ++r) {
    const int q = kSources[r];
    values[r] = static_cast<std::int64_t>(static_cast<std::uint64_t>(halves[1][q].count) / sectors +
                                          static_cast<std::uint64_t>(halves[0][q].count) / sectors);
  }
}

void print_icache(const model::stat_& st, int traces) {
  print_sub_box("| Icache stats | ");
  line("Icache summary for all threads");
  rule(31);
  // Hits and requests are summed modulo 2^32 and read back as signed values, while buffer hits and
  // misses are summed in 64 bits. Unsigned types keep the wrap-around well defined.
  std::uint32_t hits = 0, requests = 0;
  std::int64_t buffer_hits = 0, misses = 0;
  float l2_all = 0;
  std::uint32_t l2_hits = 0;
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b) {
      // Cell 0 counts requests, 1 hits in L1, 2 misses and 3 hits in the prefetch buffer. The
      // buffer's probability is thus taken over the misses and not over all requests.
      const auto& p = st.IC_PROB[a][b];
      hits += static_cast<std::uint32_t>(p[1].count);
      requests += static_cast<std::uint32_t>(p[0].count);
      buffer_hits += p[3].count;
      misses += p[2].count;
      l2_hits += static_cast<std::uint32_t>(st.IC[a][b][5].count);
      l2_all += as_float(st.IC[a][b][5].count + st.IC[a][b][6].count);
    }
  std::printf("Probability ifetch request hits in L1                               = %6.4f\n",
              ratio(static_cast<float>(static_cast<int>(hits)), static_cast<float>(static_cast<int>(requests))));
  std::printf("Probability ifetch request misses in L1 but hits in prefetch buffer = %6.4f\n",
              ratio(as_float(buffer_hits), as_float(misses)));
  std::printf("Probability ifetch request misses in L1 but hits in L2              = %6.4f\n",
              ratio(static_cast<float>(static_cast<int>(l2_hits)), l2_all));
  // Summed waiting time over the number of misses. Both come from cell 9 of their arrays, so the
  // two indices must be changed together.
  std::printf("Average time an ifetch miss waits until data back                   = %6.4f\n",
              ratio(as_float(st.total_if_miss_w_time[9].count), as_float(st.total_if_miss[9].count)));
  line("\n");

  for (int z = 0; z < thread_passes(traces); ++z) {
    std::int64_t values[kSourceRows];
    print_heading({"Upon icache miss, location i-fetch data was sourced for thread %d\n", 64,
                   "Upon icache miss, location i-fetch data was sourced for all threads", 67},
                  z, traces);
    // The counters hold sectors, so line_values turns them into lines before the table is printed.
    line_values(st.IC_GPS[z][0], values);
    print_source_table(values);
    // This heading has an extra line between its title and its rule, so it is written out here for
    // both cases and does not go through print_heading.
    if (combined_pass(z, traces)) {
      line("Upon i-prefetch generation, location i-prefetch data was sourced for all threads");
      line("             (i-prefetches are installed in the prefetch buffer)");
      rule(80);
    } else {
      std::printf("Upon i-prefetch generation, location i-prefetch data was sourced for thread %d\n", z);
      line("           (i-prefetches are installed in the prefetch buffer)");
      rule(77);
    }
    line_values(st.ICpre_GPS[z][0], values);
    print_source_table(values);
  }
}

}  // namespace

// The calls stand in printed order. report.traces sets the number of passes and is also the index
// of the all-thread cells, so it must agree with the way the counters were filled.
void print_summary_branch_and_fetch(Report& report) {
  const model::stat_& st = *driver::stat_object;
  print_banner();
  print_branch_prediction(st, report.traces);
  print_fetch_translation(st, report.traces);
  print_icache(st, report.traces);
}

}  // namespace stats
