/*
 * Prints the instruction-cache section of the report from the counters of the shared statistics
 * object. print_icache looks up that object and the explain switch once and passes them down; the
 * printers read counters and write to stdout, so their call order is the layout of the section.
 * The four-way tables walk the pairs 0 .. 3 through path_of and branch_of, which keeps labels,
 * columns and counters in step. Counts kept in sectors pass through in_lines before they are
 * printed, the others go straight through low32.
 */
#include <cstdint>
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/icache_report.hpp"
#include "stats/section_rules.hpp"

namespace stats {
namespace {

// The fetch tables are printed by path g (0 right, 1 wrong) and branch b before
// the fetch (0 not taken, 1 taken), as pairs 0 .. 3 = (0,0), (0,1), (1,0), (1,1).
constexpr int kPairs = 4;
// Pair 2 gives path 1 and branch 0, which is the third label or column (WG_BNT); the label arrays
// and column headings must keep this order.
constexpr int path_of(int pair) { return pair / 2; }
constexpr int branch_of(int pair) { return pair % 2; }

// Demand and prefetch data sources, with their row formats.
constexpr FormatRow kFetchSources[] = {
    {5, "5  L1_5                        %8d      %8d      %8d      %8d       \n"},
    {1, "1  L2                          %8d      %8d      %8d      %8d       \n"},
    {4, "4  L3                          %8d      %8d      %8d      %8d       \n"},
    {7, "7  memory                      %8d      %8d      %8d      %8d       \n"},
};

// An L2 or L3 count of the fetch tables, in lines rather than sectors.
int in_lines(std::int64_t sectors) {
  // The division is unsigned and drops the remainder: 7 sectors at 2 per line print as 3.
  // L1I_sectors_per_line must not be zero, since this is an integer division.
  const auto per_line = static_cast<std::uint64_t>(kernel::run_parameters.L1I_sectors_per_line);
  return low32(static_cast<std::int64_t>(static_cast<std::uint64_t>(sectors) / per_line));
}

// Each pair takes three output lines, and the label is repeated on each of them so that every line
// can be read by itself. The slots of IC are fixed event numbers: 0 to 4 are printed as counted, 5
// and 6 in lines, then 7, 8 and 10 to 13 as counted. Slot 9 and those from 14 up are not printed
// here.
void print_demand_fetches(const model::stat_& st, bool explain) {
  constexpr const char* kLabels[kPairs] = {"ID_CG_BNT: ", "ID_CG_BT:  ", "ID_WG_BNT: ", "ID_WG_BT:  "};
  put_lines({" Icache statistics ", " _________________ "});
  std::fputs("\n", stdout);
  for (int i = 0; i < kPairs; ++i) {
    // A reference to an array of exactly 20 counters: nothing is copied, and a change of that
    // dimension in the model stops this line from compiling.
    const model::Count_tag(&ic)[20] = st.IC[path_of(i)][branch_of(i)];
    std::fputs(kLabels[i], stdout);
    std::printf("(TOT:%8d) (L1V:%8d) (SHR:%8d) (KIL:%8d) (GPS:%8d) ", low32(ic[0].count), low32(ic[1].count),
                low32(ic[2].count), low32(ic[3].count), low32(ic[4].count));
    std::printf("(L2: %8d) (L3: %8d) ", in_lines(ic[5].count), in_lines(ic[6].count));
    std::fputs("\n", stdout);
    std::fputs(kLabels[i], stdout);
    std::printf("(GBH:%8d) (ALI:%8d) ", low32(ic[7].count), low32(ic[8].count));
    std::fputs("\n", stdout);
    std::fputs(kLabels[i], stdout);
    std::printf("(IDN:%8d) (IPN:%8d) (IDS:%8d) (IPS:%8d) ", low32(ic[10].count), low32(ic[11].count),
                low32(ic[12].count), low32(ic[13].count));
    // The last pair ends with an extra newline, which leaves a blank line below the table.
    std::fputs(i == kPairs - 1 ? "\n\n" : "\n", stdout);
  }
  if (explain)
    put_lines({"\nWhere: ID_CG = Ifetch Demand after a Correct Guess (Right Path)",
               "       ID_WG = Ifetch Demand after a Wrong Guess (Wrong Path)",
               "       BNT   = after a Branch Not Taken",
               "       BNT   = after a Branch Taken",
               "       TOT   = Total Ifetches",
               "       L1V   = Ifetch hit in L1",
               "       BUF   = Ifetch hit in Prefetch Buffer",
               "       KIL   = Ifetch killed",
               "       GPS   = Ifetch made a nest request",
               "       L2    = Ifetch satisfied in L2",
               "       L3    = Ifetch satisfied in L3",
               "       GBH   = Ifetch made a nest request during a redirect from the branch prediction logic",
               "       GB1   = Ifetch made a nest request during a redirect from the branch prediction logic",
               "       LVT   = Probabilistic Ifetch Request",
               "       LVH   = Probabilistic Ifetch Hit",
               "       BFT   = Probabilistic Ifetch Miss",
               "       BFH   = Probabilistic Ifetch Prefetch Buffer Hit\n\n"});
}

// Four source rows of one slot of a by-source table, in lines.
void print_sources(const model::Count_tag (&by_source)[2][2][20]) {
  // row.index selects the counter slot and the position in kFetchSources selects the output order,
  // so slot 5 is printed before slot 1. All four sources are converted to lines, L1_5 and memory
  // included.
  for (const FormatRow& row : kFetchSources) {
    int lines[kPairs];
    for (int i = 0; i < kPairs; ++i) lines[i] = in_lines(by_source[path_of(i)][branch_of(i)][row.index].count);
    // The format comes from a table at run time, so every row of kFetchSources must hold exactly
    // four int conversions to match these arguments.
    std::printf(row.format, lines[0], lines[1], lines[2], lines[3]);
  }
}

// Each pass p reads its own slot of IC_GPS_REQ and IC_GPS, and print_pass_heading picks between
// the combined and the per-trace title. The glossary stands after the loop and so appears once for
// all passes.
void print_miss_sources(const model::stat_& st, int traces, bool explain) {
  for (int p = 0; p < thread_passes(traces); ++p) {
    print_pass_heading(p, traces, " Icache miss statistics, Combined Traces ",
                       " Icache miss statistics, Trace %d \n");
    std::puts(" Active requests ");
    // Request numbers that were never counted get no row, so the list can have gaps or be empty,
    // and n has to be printed with each count.
    for (int n = 0; n < 20; ++n)
      if (st.IC_GPS_REQ[p][n].count != 0) std::printf(" num %2d  %9d \n", n, low32(st.IC_GPS_REQ[p][n].count));
    std::fputs("\n", stdout);
    std::puts(" GPS_sources_ifetch_demand:");
    std::puts("                              ID_CG_BNT      ID_CG_BT     ID_WG_BNT      ID_WG_BT       ");
    print_sources(st.IC_GPS[p]);
    std::fputs("\n", stdout);
  }
  if (explain)
    put_lines({"\nWhere: ID_CG_XXX = Icache updated while on the right path with data from the location given on the y "
               "axis",
               "       ID_CG_XXX = Icache updated while on the wrong path with data from the location given on the y "
               "axis\n",
               "and:   BNT       = after a not taken branch", "       BT        = after a taken branch\n\n"});
  std::fputs("\n", stdout);
}

// Prints one row of ten counters: slots 0 to 7 in the loop, then 8 and 9 in a format of their own.
// The TOT value is slot 9 as it was counted, not a sum formed here.
void print_touches(const char* label, const model::Count_tag (&touch)[10]) {
  std::fputs(label, stdout);
  for (int k = 0; k < 8; ++k) std::printf("(tr%d:%6d) ", k, low32(touch[k].count));
  std::printf("(tr8 %6d) (TOT %8d) ", low32(touch[8].count), low32(touch[9].count));
  std::fputs("\n", stdout);
}

// The first eight slots of a pair are printed as counted and the last two, L2 and L3, in lines.
// The two touch rows follow the four pairs without a blank line between them.
void print_prefetches(const model::stat_& st, bool explain) {
  constexpr const char* kLabels[kPairs] = {"IP_CG_BNT: ", "IP_CG_BT:  ", "IP_WG_BNT: ", "IP_WG_BT:  "};
  put_lines({"Prefetch Statistics ", "___________________ "});
  std::fputs("\n", stdout);
  for (int i = 0; i < kPairs; ++i) {
    const model::Count_tag(&pre)[10] = st.ICpre[path_of(i)][branch_of(i)];
    std::fputs(kLabels[i], stdout);
    std::printf("(TOT:%8d) (SAT:%6d) (Lix:%6d) (L1x:%6d) (Bfx:%6d) (Dux:%6d) (Odx:%6d) (L2x:%6d) ",
                low32(pre[0].count), low32(pre[1].count), low32(pre[2].count), low32(pre[3].count),
                low32(pre[4].count), low32(pre[5].count), low32(pre[6].count), low32(pre[7].count));
    std::printf("(L2: %6d) (L3: %6d) ", in_lines(pre[8].count), in_lines(pre[9].count));
    std::fputs("\n", stdout);
  }
  // Index 2 of ICpre is not a path: it holds the two touch rows, where the second index selects
  // the table (0 for tchL2, 1 for tchLx) instead of the branch.
  print_touches("IP_tchL2:  ", st.ICpre[2][0]);
  print_touches("IP_tchLx:  ", st.ICpre[2][1]);
  std::fputs("\n", stdout);
  if (explain)
    put_lines({"\nWhere: IP_CG = I-prefetch after a Correct Guess (Right Path)",
               "       IP_WG = I-prefetch after a Wrong Guess (Wrong Path)",
               "       BNT   = after a Branch Not Taken",
               "       BNT   = after a Branch Taken",
               "       TOT   = Total I-prefetches",
               "       SAT   = Unused",
               "       Lix   = Prefetch killed, crosses line",
               "       L1x   = Prefetch killed, hit in L1",
               "       Bfx   = Prefetch killed, hit in prefetch buffer",
               "       Dux   = Prefetch killed, duplicate",
               "       0dx   = Prefetch killed, overwritten by a new prefetch before it could go",
               "       L2x   = Unused",
               "       L2    = Prefetch satisfied in L2",
               "       L3    = Prefetch satisfied in L3\n"});
  std::fputs("\n", stdout);
}

// Uses the same four source rows as the miss statistics, but on ICpre_GPS. The glossary is inside
// the loop here, so with explain on it follows every pass.
void print_prefetch_sources(const model::stat_& st, int traces, bool explain) {
  for (int p = 0; p < thread_passes(traces); ++p) {
    print_pass_heading(p, traces, " Icache Prefetch source statistics, Combined Traces ",
                       " Icache Prefetch source statistics, Trace %d \n");
    std::puts(" GPS_sources_ifetch_prefetch:");
    std::puts("                              IP_CG_BNT      IP_CG_BT     IP_WG_BNT      IP_WG_BT       ");
    print_sources(st.ICpre_GPS[p]);
    std::fputs("\n\n", stdout);
    if (explain)
      put_lines({"\nWhere: ID_CG_XXX = I-prefetch satisfied while on the right path with data from the location given "
                 "on the y axis",
                 "       ID_CG_XXX = I-prefetch satisfied while on the wrong path with data from the location given "
                 "on the y axis\n",
                 "and:   BNT       = after a not taken branch", "       BT        = after a taken branch\n\n"});
  }
}

// spec_ifetch is indexed by kind of request (0 demands, 1 prefetches), then by level (0 L1.5, 1
// L2, 2 MEM), then by outcome. Each kind gets two lines, first the ok counts and then the ntc and
// kill counts.
void print_speculative_fetches(const model::stat_& st) {
  constexpr const char* kOk[2] = {" spec demands L1.5 ok %8d  L2 ok %8d  MEM ok %8d \n",
                                  " spec preftch L1.5 ok %8d  L2 ok %8d  MEM ok %8d \n"};
  constexpr const char* kEnded[2] = {
      " spec demands L1.5 ntc  %8d kill %8d L2 ntc  %8d kill %8d MEM ntc  %8d kill %8d \n",
      " spec preftch L1.5 ntc  %8d kill %8d L2 ntc  %8d kill %8d MEM ntc  %8d kill %8d \n"};
  // These values are positions in the last dimension of spec_ifetch, so they must follow the order
  // in which the model counts the outcomes.
  constexpr int kNtc = 0, kKill = 1, kOkay = 2;
  for (int q = 0; q < 2; ++q) {
    const model::Count_tag(&s)[3][3] = st.spec_ifetch[q];
    std::printf(kOk[q], low32(s[0][kOkay].count), low32(s[1][kOkay].count), low32(s[2][kOkay].count));
    // The arguments go level by level with ntc before kill, matching the order of the six
    // conversions in kEnded.
    std::printf(kEnded[q], low32(s[0][kNtc].count), low32(s[0][kKill].count), low32(s[1][kNtc].count),
                low32(s[1][kKill].count), low32(s[2][kNtc].count), low32(s[2][kKill].count));
  }
  if (kernel::run_parameters.zor_confidential > 0) std::puts(kConfidentialBanner);
  std::fputs("\n\n", stdout);
}

}  // namespace

// driver::stat_object is dereferenced without a test, so it has to be set before the report runs.
// An explain_stats of zero or less leaves out the glossaries.
void print_icache(const Report& report) {
  const model::stat_& st = *driver::stat_object;
  const bool explain = kernel::run_parameters.explain_stats > 0;
  print_demand_fetches(st, explain);
  print_miss_sources(st, report.traces, explain);
  print_prefetches(st, explain);
  print_prefetch_sources(st, report.traces, explain);
  print_speculative_fetches(st);
  print_fetch_probabilities(st, explain);
}

}  // namespace stats
