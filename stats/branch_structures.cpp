/*
 * Prints the predictor structures over all branches, wrong path included, to stdout.
 * print_branch_structures() fetches the shared statistics object and passes it, or single counter
 * arrays, to one helper per section; the order of those calls is the order of the report. The
 * helpers change no counters and derive only ratios, averages and sums. Many arrays pack several
 * tables behind fixed offsets, so the index numbers here have to agree with the code that counts.
 * The explain setting adds legends without changing the figures.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/branch_report.hpp"
#include "stats/report_gates.hpp"
#include "stats/section_rules.hpp"

namespace stats {
namespace {

void print_count_cache(const model::stat_& st, int traces) {
  const model::Count_tag* cc = st.CNT_CACHE;
  std::puts(traces > 1 ? " count cache statistics: at BTCALC (includes wrong path) Combined Traces ---- "
                       : " count cache statistics: at BTCALC (includes wrong path) Trace 0 ---- ");
  std::puts("COUNT_CACHE_statistics:(brct_guessed_taken)");
  std::printf("CNT_CACHE:  total_brct_cond          %d\n", low32(cc[1].count));
  std::printf("CNT_CACHE:  total_brct_cond_hit      %d\n", low32(cc[3].count));
  std::printf("CNT_CACHE:  total_brct_cond_cor.     %d\n", low32(cc[5].count));
  std::printf("CNT_CACHE:  total_brct_uncond        %d\n", low32(cc[0].count));
  std::printf("CNT_CACHE:  total_brct_uncond_hit    %d\n", low32(cc[2].count));
  std::printf("CNT_CACHE:  total_brct_uncond_cor.   %d\n", low32(cc[4].count));
  std::fputs("\n", stdout);
  print_probability(" prob(brct_cond_hits_cache)   = %f poisson = %f\n", ratio(cc[3].count, cc[1].count));
  print_probability(" prob(.correct)               = %f poisson = %f\n", ratio(cc[5].count, cc[3].count));
  print_probability(" prob(brct_uncond_hits_cache) = %f poisson = %f\n", ratio(cc[2].count, cc[0].count));
  print_probability(" prob(.correct)               = %f poisson = %f\n", ratio(cc[4].count, cc[2].count));
  std::fputs("\n\n\n", stdout);
}

// Winner 1, winner 2 and both-miss counts of a block of CNT_CACHE2 from `first`.
void print_winners(const model::Count_tag* c2, int first) {
  // A block spans nine entries: four outcomes for winner 1, four for winner 2, then the both-miss
  // count.
  const model::Count_tag* c = c2 + first;
  std::printf(" winner 1 wr/lr wr/lw ww/lr ww/lw  %8d  %8d  %8d  %8d  \n", low32(c[0].count), low32(c[1].count),
              low32(c[2].count), low32(c[3].count));
  std::printf(" winner 2 wr/lr wr/lw ww/lr ww/lw  %8d  %8d  %8d  %8d  \n", low32(c[4].count), low32(c[5].count),
              low32(c[6].count), low32(c[7].count));
  std::printf(" both miss %8d \n", low32(c[8].count));
}

void print_global_local_cache(const model::Count_tag* c2) {
  std::puts(" global/local count cache stats ");
  print_winners(c2, 0);
  std::puts(" global/local count cache stats w. branch_and_link");
  // The second block starts at 10, so it reads entries 10 to 18; entry 19 is not printed.
  print_winners(c2, 10);
  std::fputs("\n", stdout);
  std::puts(" global/local/array unpredictable branch to cnt ");
  constexpr const char* kUnpredictable[] = {" unpred tag1 wr/rt/flt  %8d  %8d  %8d \n",
                                            " unpred tag2 wr/rt/flt  %8d  %8d  %8d \n",
                                            " unpred aray wr/rt/flt  %8d  %8d  %8d \n"};
  for (int i = 0; i < 3; ++i) {
    // Three groups of three follow from entry 20: i = 0 reads 20 to 22, and i = 2 reads 26 to 28.
    const model::Count_tag* c = c2 + 20 + 3 * i;
    std::printf(kUnpredictable[i], low32(c[0].count), low32(c[1].count), low32(c[2].count));
  }
  std::fputs("\n\n", stdout);
}

void print_branch_and_link(const model::Count_tag* misc) {
  std::puts(" bcp4 branch and link ");
  // Eight threads are printed whatever the number of traces, from entries 30 to 37. The total is a
  // counter of its own in entry 38, not a sum made here.
  for (int tr = 0; tr < 8; ++tr) std::printf(" tr %d  count %8d \n", tr, low32(misc[30 + tr].count));
  std::printf(" total  %8d \n", low32(misc[38].count));
  std::fputs("\n\n", stdout);
}

// Continues in the array that print_global_local_cache() starts, using entries 30 to 46. Entries
// 33 to 35 are accumulated values that make sense only when divided by the matching counts in 30
// to 32.
void print_pattern_cache(const model::Count_tag* c2) {
  std::puts(" pattern/count cache stats ");
  std::puts(" pat total         rg         wg      v_tot     v_rg     v_wg      wr/lr      wr/lw      ww/lr     "
            "ww/lw ");
  // This and the next two calls build one row under the heading; only the last one ends the line.
  std::printf("  %8d   %8d   %8d ", low32(c2[30].count), low32(c2[31].count), low32(c2[32].count));
  std::printf("  %8.3f %8.3f %8.3f ", ratio(c2[33].count, c2[30].count), ratio(c2[34].count, c2[31].count),
              ratio(c2[35].count, c2[32].count));
  std::printf("  %8d   %8d   %8d  %8d \n", low32(c2[36].count), low32(c2[37].count), low32(c2[38].count),
              low32(c2[39].count));
  std::printf(" cc win %8d with pat lose %8d \n", low32(c2[45].count), low32(c2[46].count));
  std::fputs("\n\n", stdout);
  std::puts(" pattern cache switch stats ");
  std::fputs("\n", stdout);
  // Entry 41 is a running sum, shown as an average over the switches in entry 40: a sum of 30 over
  // 12 switches prints as 2.500.
  std::printf(" total %8d to same %8d other %8d avg val %8.3f \n", low32(c2[40].count), low32(c2[42].count),
              low32(c2[43].count), ratio(c2[41].count, c2[40].count));
  std::fputs("\n", stdout);
}

// The completion pattern cache against the count cache, continued on the same
// line by the mispredicted unconditional branches to count of every thread.
void print_completion_pattern(const model::stat_& st, const Report& report) {
  const model::Count_tag* pc = st.PAT_CACHE;
  // Rates below are per thousand instructions, so 30000 instructions give a divisor of 30. The
  // division is in floating point, so zero instructions do not trap but print as inf or nan.
  const double thousands = static_cast<double>(report.instructions) / 1000.0;
  // The difference is taken before low32() shortens it, and is negative when w/r exceeds r/w. With
  // r/w 40 and w/r 25 it is 15, which over 30000 instructions gives a delPKI of 0.5.
  const int del = low32(pc[2].count - pc[1].count);
  std::puts(" completion pattern cache/count cache stats ");
  std::printf(" PATTERN r/r %8d  w/r %8d  r/w %8d  w/w  %8d  tot  %8d  del %8d delPKI %8.5f ", low32(pc[0].count),
              low32(pc[1].count), low32(pc[2].count), low32(pc[3].count), low32(pc[4].count), del,
              static_cast<double>(static_cast<float>(del)) / thousands);
  Sum32 mispredicted, all;
  for (int t = 0; t < report.traces; ++t) {
    const model::Count_tag(&taken)[4] = st.BHT[t][6][1];
    for (int k = 0; k < 4; ++k) {
      // Entries 0 to 2 count as mispredicted and entry 3 only joins the total, so the counts 2, 4,
      // 6 and 36 give 12 mispredicted out of 48.
      if (k < 3) mispredicted += taken[k].count;
      all += taken[k].count;
    }
  }
  // With 12 mispredicted out of 48 and 30000 instructions, MPKI is 0.4 and PC is 25 percent.
  const double m = mispredicted.as_float();
  std::printf(" M %8d MPKI %8.4f PC %8.4f \n", mispredicted.value(), m / thousands,
              100.0 * m / static_cast<double>(all.as_float()));
}

void print_tracked_branches(const model::stat_& st) {
  for (int i = 0; i < 101; ++i) {
    const model::Bcctr_tag& b = st.bcctr[i];
    // A zero iaddrr marks a slot with nothing to show. The number printed is the slot's own index,
    // so gaps in the numbering are normal.
    if (b.iaddrr == 0) continue;
    std::printf(
        " PAT num %5d tr %3d iaddr %8x cnt %8d in_pat %8d  pat_cg %8d  pat_wg %8d  cc_cg %8d  cc_wg %8d \n", i,
        low32(b.trr), static_cast<unsigned>(b.iaddrr), low32(b.count), low32(b.in_pat), low32(b.pat_cg),
        low32(b.pat_wg), low32(b.cc_cg), low32(b.cc_wg));
  }
  std::fputs("\n\n", stdout);
  // These rows come from slot 0 of the table only, as the label says: 3 x 2 x 2 gives 12 rows,
  // zeros included.
  std::puts(" pattern/global/local count cache stats ");
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        std::printf(" trace 0 pat %2d %2d %2d  %8d  \n", k, i, j, low32(st.pat[0][k][i][j].count));
}

// The printed order differs from the array order: entry 2 comes before 0 and 1, and the link stack
// counts sit apart in 8 and 9.
void print_history_accesses(const model::Count_tag* acc, bool explain) {
  std::printf(" GHT powered off cycles %d \n", low32(acc[2].count));
  std::printf(" BHT reads       %d \n", low32(acc[0].count));
  std::printf(" BHT writes      %d \n", low32(acc[1].count));
  std::fputs("\n", stdout);
  std::printf(" dwyn link stack wg 0 search/found %d \n", low32(acc[8].count));
  std::printf(" dwyn link stack wg 1 search/found %d \n", low32(acc[9].count));
  if (explain)
    put_lines({"Where: BHT        = Branch History Table (includes the GHT and other structures)",
               "       read       = read the structure", "       write      = wrote to the structure",
               "       read/write = did a read and a write to the structure\n\n"});
  // The banner depends on its own parameter, so it can appear with or without the legend.
  if (kernel::run_parameters.zor_confidential > 0) std::puts(kConfidentialBanner);
}

// BIQ occupancy histograms: a row for an occupancy with a total or a TAGE
// count, and the average occupancy per cycle of every histogram.
void print_biq_usage(const model::stat_& st, const Report& report, bool explain) {
  constexpr int kTage = 3, kTotal = 4, kEntries = 200;
  // Averages follow the order of the heading, total first and tage last, while the array keeps the
  // total in 4. The formats run in step with this list, and the last one ends the line.
  constexpr int kAverageOrder[5] = {kTotal, 0, 1, 2, kTage};
  constexpr const char* kAverageFormats[5] = {" AVERAGE       %3.2f ", "     %3.2f ", "     %3.2f ", "     %3.2f ",
                                              "     %3.2f \n"};
  for (int p = 0; p < thread_passes(report.traces); ++p) {
    print_pass_heading(p, report.traces, "\n BIQ USAGE, Combined Traces ", "\n BIQ USAGE, Trace %d \n");
    std::puts(" BIQs           tot      con0      con1      con2      tage ");
    for (int u = 0; u < kEntries; ++u) {
      // con0 to con2 are not tested, so a row where only they are nonzero is left out; the
      // averages below still include it.
      if (st.BIQ[kTotal][p][u].count == 0 && st.BIQ[kTage][p][u].count == 0) continue;
      std::printf(" BIQs %3d  %8d  %8d  %8d  %8d  %8d \n", u, low32(st.BIQ[kTotal][p][u].count),
                  low32(st.BIQ[0][p][u].count), low32(st.BIQ[1][p][u].count), low32(st.BIQ[2][p][u].count),
                  low32(st.BIQ[kTage][p][u].count));
    }
    for (int i = 0; i < 5; ++i) {
      // Sums occupancy times cycles, then divides by the cycles of the run. Ten cycles at 2 and
      // five at 4 sum to 40, which over 20 cycles averages 2.00. Entry 0 adds nothing to the sum,
      // but idle cycles still lower the average through the divisor.
      float in_use = 0.0f;
      for (int u = 0; u < kEntries; ++u)
        in_use += static_cast<float>(static_cast<std::uint64_t>(u * st.BIQ[kAverageOrder[i]][p][u].count));
      std::printf(kAverageFormats[i], static_cast<double>(in_use) / report.cycles);
    }
  }
  std::fputs("\n", stdout);
  if (explain)
    std::puts("Where: BIQ USAGE x = Number of BIQs (x) in use in each cycle (per cycle usage histogram)\n\n");
}

void print_inserted_branches(const model::stat_& st, int traces) {
  // With zero traces, the line for trace 0 is still printed.
  for (int t = 0; t < std::max(traces, 1); ++t) {
    std::printf("\n  Total inserted unconditional branches Trace %d  (handles trace discontinuities) = %d \n", t,
                low32(st.inserted_branches[t].count));
    std::fputs("\n", stdout);
  }
}

// The global/local selection of one slot: what the combination, the local and
// the global predictor got right, over all, taken and not-taken branches.
void print_selection_pass(const model::Count_tag (&gl)[2][2][4], bool explain) {
  // Index 0 holds not-taken and index 1 taken branches, matching tak in the loop, so each flag can
  // be divided by its own total later.
  Sum32 all[2], combined[2], local[2], global[2];  // by taken flag
  for (int win = 0; win < 2; ++win)
    for (int tak = 0; tak < 2; ++tak) {
      const model::Count_tag(&c)[4] = gl[win][tak];
      // The counters are stored in reverse of the columns: 3 is wr/lr, 2 is wr/lw, 1 is ww/lr and
      // 0 is ww/lw.
      std::printf(" %d    %d %8d %8d %8d %8d \n", win, tak, low32(c[3].count), low32(c[2].count), low32(c[1].count),
                  low32(c[0].count));
      for (const model::Count_tag& x : c) all[tak] += x.count;
      // For win 0 with wr/lr 70, wr/lw 15, ww/lr 10 and ww/lw 5, the combination and local each
      // gain 85 and global gains 80, out of 100. For win 1 local and global swap.
      combined[tak] += c[3].count;  // the winner was right
      combined[tak] += c[2].count;
      // Local is the winner for win 0 and the loser for win 1; global the other way round.
      local[tak] += c[3].count;
      local[tak] += c[win == 0 ? 2 : 1].count;
      global[tak] += c[3].count;
      // When only the loser was right, its predictor still gets the credit, so local or global may
      // score above the combination.
      global[tak] += c[win == 0 ? 1 : 2].count;
    }
  std::fputs("\n", stdout);
  if (explain)
    put_lines({"Where: wr/lr = Winner Right and Loser Right (as defined above)",
               "       wr/lw = Winner Right and Loser Wrong", "       ww/lr = Winner Wrong and Loser Right",
               "       ww/lw = Winner Wring and Loser Worng\n\n"});
  const Sum32 total = all[0] + all[1];
  // The right pointers refer to the local arrays above, so this table must not outlive the
  // function.
  const struct {
    const char* all;
    const char* taken;
    const char* not_taken;
    const Sum32* right;
  } kGroups[] = {
      {"total_pred._all_branches = %8.6f \n", "total_pred._tak_branches = %8.6f \n",
       "total_pred._ntk_branches = %8.6f \n", combined},
      {"local_pred._all_branches = %8.6f \n", "local_pred._tak_branches = %8.6f \n",
       "local_pred._ntk_branches = %8.6f \n", local},
      {"globl_pred._all_branches = %8.6f \n", "globl_pred._tak_branches = %8.6f \n",
       "globl_pred._ntk_branches = %8.6f \n", global},
  };
  // Each group prints three ratios with different divisors: all branches, taken only, then
  // not-taken only. The first is therefore weighted by how many branches of each kind there were,
  // not the mean of the other two.
  for (const auto& g : kGroups) {
    std::printf(g.all, ratio(g.right[1] + g.right[0], total));
    std::printf(g.taken, ratio(g.right[1], all[1]));
    std::printf(g.not_taken, ratio(g.right[0], all[0]));
    std::fputs("\n", stdout);
  }
}

void print_selection(const model::stat_& st, int traces, bool explain) {
  for (int p = 0; p < thread_passes(traces); ++p) {
    print_pass_heading(p, traces, " Br prediction for all branches, Combined ",
                       " Br prediction for all branches, Trace %d \n");
    std::puts("GLOBAL/LOCAL_BRANCH_PREDICTION:(win=0=local,win=1=global,tak=0=not_taken,tak=1=taken)  ");
    std::puts(" win tak   wr/lr    wr/lw    ww/lr    ww/lw   ");
    // The pass number is also the slot in GL_LC, so the heading and the counts have to use the
    // same p.
    print_selection_pass(st.GL_LC[p], explain);
  }
  if (explain)
    put_lines({"Where: total_pred.  = Probability the Combination of both the Global and Local predictors were Correct",
               "       local_pred.  = Probability Local predictor was Correct",
               "       globl_pred.  = Probability Global predictor was Correct", "       all_branches = All Branches",
               "       tak_branches = Just Taken Branches", "       tak_branches = Just Not Taken Branches\n\n"});
  std::fputs("\n", stdout);
}

// Four lines of a write table, by thread group and taken flag (or cache).
void print_write_table(const model::Count_tag (&w)[2][2][10], const char* format) {
  // Prints the first eight of the ten counters in each row. The format has to take ten integers:
  // g, d and the eight counts. The total in the last column is counter 7 as stored, not a sum of
  // the others.
  for (int g = 0; g < 2; ++g)
    for (int d = 0; d < 2; ++d) {
      const model::Count_tag(&c)[10] = w[g][d];
      std::printf(format, g, d, low32(c[0].count), low32(c[1].count), low32(c[2].count), low32(c[3].count),
                  low32(c[4].count), low32(c[5].count), low32(c[6].count), low32(c[7].count));
    }
}

void print_write_blocking(const model::stat_& st) {
  std::puts(" BHT / GHT / AHT write blocking and write stats ");
  std::puts("                        b1        b2f      b2b       b2f+b     b1+b2f    b1+b2b    b1+b2       total");
  std::fputs("\n", stdout);
  print_write_table(st.BHTW, " BHTW wg %d tkn %d  %8d  %8d  %8d  %8d  %8d  %8d  %8d   %10d\n");
  std::fputs("\n", stdout);
  print_write_table(st.GHTW, " GHTW wg %d tkn %d  %8d  %8d  %8d  %8d  %8d  %8d  %8d   %10d\n");
  std::fputs("\n", stdout);
  print_write_table(st.AHTW, " AHTW wg %d tkn %d  %8d  %8d  %8d  %8d  %8d  %8d  %8d   %10d\n");
  std::fputs("\n\n\n", stdout);
  std::puts(" cnt cache  write blocking and write stats ");
  std::puts("                        w2bnk     w3bnk    w3br      w2ok      w3ok      ok        fail        total");
  std::fputs("\n", stdout);
  // The count cache table has the same shape as the three before it, but its second index picks a
  // cache instead of the taken flag, and its columns have their own heading.
  print_write_table(st.CNTW, " wg %d cache %d  %8d  %8d  %8d  %8d  %8d  %8d  %8d   %10d\n");
  std::fputs("\n\n\n", stdout);
}

// Reads five entries: hits in 0 to 3, split by wg or cg and then by validity, and misses in 4.
void print_second_pass(const model::Count_tag* ic2) {
  std::fputs("\n", stdout);
  std::printf(" IC_2nd_pass hit wg           %d \n", low32(ic2[0].count));
  std::printf(" IC_2nd_pass hit cg           %d \n", low32(ic2[1].count));
  std::printf(" IC_2nd_pass hit wg not valid %d \n", low32(ic2[2].count));
  std::printf(" IC_2nd_pass hit cg not valid %d \n", low32(ic2[3].count));
  std::printf(" IC_2nd_pass miss             %d \n", low32(ic2[4].count));
  std::fputs("\n", stdout);
}

}  // namespace

void print_branch_structures(const Report& report) {
  // The object is dereferenced at once, so it has to exist before the report is printed.
  const model::stat_& st = *driver::stat_object;
  const bool explain = kernel::run_parameters.explain_stats > 0;
  std::puts(" Cumulative branch statistics for all branches (includes wrong path) ");
  std::puts(" ___________________________________________________________________ ");
  std::fputs("\n\n", stdout);
  print_count_cache(st, report.traces);
  // CNT_CACHE2 is passed whole here and again to print_pattern_cache(); each helper applies its
  // own offsets, so neither call should be given a shifted pointer.
  print_global_local_cache(st.CNT_CACHE2);
  print_branch_and_link(st.MISC);
  print_pattern_cache(st.CNT_CACHE2);
  print_completion_pattern(st, report);
  print_tracked_branches(st);
  // This legend explains the count cache lines at the top of the section, although several other
  // tables are printed in between.
  if (explain)
    put_lines({"Where: total_brct_cond        = Total Conditional Branch to Count",
               "       total_brct_cond_hit    = Total Conditional Branch to Count hit Count Cache",
               "       total_brct_cond_cor.   = Total Conditional Branch to Count Correctly Predicted",
               "       total_brct_uncond      = Total Unconditional Branch to Count",
               "       total_brct_uncond_hit  = Total Unconditional Branch to Count hit Count Cache",
               "       total_brct_uncond_cor. = Total Unconditional Branch to Count Correctly Predicted\n\n"});
  std::fputs("\n", stdout);
  print_history_accesses(st.BHT_ACC, explain);
  print_biq_usage(st, report, explain);
  print_inserted_branches(st, report.traces);
  print_selection(st, report.traces, explain);
  print_write_blocking(st);
  // Inside the detailed report the access code is always given.
  if (access_code_given()) print_second_pass(st.IC2);
}

}  // namespace stats
