/*
 * Prints the load-hit-store section of the statistics report, followed by isync counts,
 * blocked-issue counts and the hang busters. The one public function calls four printers in the
 * order of the report; they read their counters from the same const model::stat_ and write to
 * standard output. Long runs of counters come from tables that pair a counter index with a printf
 * format, while averages, probabilities and percentages are worked out in code. The explain flag
 * adds a legend after each of the first three parts.
 */
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "kernel/parms/run_parameters.hpp"
#include "stats/section_rules.hpp"
#include "stats/tail_report.hpp"

namespace stats {
namespace {

// Rows print in table order, not by index: 20 to 26 stand with the load rows, ahead of the store
// rows that begin at 13. Each format must take exactly one int. The double line breaks after 26
// and 15 close a group, and each total_time row belongs to the row before it, 17 to 16 and 19 to
// 18.
constexpr FormatRow kHitRows[] = {
    {0, "LHS: total_loads           %d\n"},   {1, "LHS:  same_grp_overlap     %d\n"},
    {2, "LHS:  same_grp_contained   %d\n"},   {3, "LHS:  same_grp_got_lmq     %d\n"},
    {4, "LHS:  same_grp_sdq_rdy     %d\n"},   {5, "LHS:  same_grp_sdq_no_rdy  %d\n"},
    {6, "LHS:  same_grp_flush       %d\n"},   {7, "LHS:  diff_grp_overlap     %d\n"},
    {8, "LHS:  diff_grp_contained   %d\n"},   {9, "LHS:  diff_grp_got_lmq     %d\n"},
    {10, "LHS:  diff_grp_sdq_rdy     %d\n"},  {11, "LHS:  diff_grp_wait_sdq    %d\n"},
    {12, "LHS:  diff_grp_flush       %d\n"},  {20, "LHS:  RA_not_EA_flush      %d\n"},
    {21, "LHS:  EA_not_RA_sg_flush   %d\n"},  {22, "LHS:  EA_not_RA_dg_reject  %d\n"},
    {23, "LHS:  hit_post_pipe_pass   %d\n"},  {24, "LHS:  hit_post_pipe_fwd    %d\n"},
    {25, "LHS:  0-cycle_STFWD        %d\n"},  {26, "LHS:  delay-5_STFWD        %d\n\n"},
    {13, "SHL: total_stores          %d\n"},  {14, "SHL:  same_grp_flush       %d\n"},
    {15, "SHL:  diff_grp_flush       %d\n\n"}, {16, "total_non_flushed_lws      %d\n"},
    {17, " total_time                %d\n"},  {18, "total_non_flushed_lhr      %d\n"},
    {19, " total_time                %d\n"},
};

void print_hit_counts(const model::stat_& st, bool explain) {
  std::puts("LHS_statistics:");
  for (const FormatRow& r : kHitRows) std::printf(r.format, low32(st.LHS[r.index].count));
  // The time in counter 19 is divided by the number of reloads in counter 18, so a time of 600
  // over 150 reloads prints as 4.00.
  std::printf(" avg_lhr_time_wait         %4.2f\n", ratio(st.LHS[19].count, st.LHS[18].count));
  std::fputs("\n", stdout);
  // In this list, neighbouring literals with no comma between them join into a single legend line.
  // A comma added or lost there splits a sentence or merges two entries.
  if (explain)
    put_lines({"\nWhere: LHS_statistics           = Statistics for Load Hit Store (LHS)",
               "       total_loads              = the number of times any load was tested for a load hit store",
               "       same_grp_overlap         = load hit a store in the same group, their addresses overlap but "
               "are not contained",
               "       same_grp_contained       = load hit a store in the same group, their addresses overlap and "
               "are contained",
               "       same_grp_got_lmq         = defunct",
               "       same_grp_sdq_rdy         = the store data was in the SRQ and was forwarded to the load",
               "       same_grp_wait_sdq        = defunct",
               "       same_grp_flush           = flushed (misaligned load flush, load hit dcbz or load milli)",
               "       diff_grp_overlap         = load hit a store in a different group, their addresses overlap but "
               "are not contained",
               "       diff_grp_contained       = load hit a store in a different group, their addresses overlap and "
               "are contained",
               "       diff_grp_sdq_rdy         = the store data was in the SRQ and was forwarded to the load",
               "       diff_grp_got_lmq         = defunct",
               "       diff_grp_wait_sdq        = defunct",
               "       diff_grp_flush           = defunct",
               "       total_stores             = the number of times any store was tested for a store hit load",
               "       same_grp_flush           = a store or dcbz hit a load in the same group: flush",
               "       diff_grp_flush           = a store, or lwarx, hit a load or lwarx in a different group: flush",
               "       total_non_flushed_lws    = defunct",
               "       total_time               = defunct",
               "       total_non_flushed_lhr    = load hit reloads: a load miss hit an LMQ entry",
               "       total_time               = the time the load hit reloads waited for their data",
               "       avg_lhr_time_wait        = the average wait of a load hit reload\n\n"});
}

// Low 32 bits of a less those of b, in signed 32-bit arithmetic.
float difference32(std::int64_t a, std::int64_t b) {
  // The subtraction is done unsigned because it then wraps, where a signed one could overflow with
  // undefined behaviour. Low words 5 and 10 give 4294967291, which becomes -5 as an int; a true
  // difference of 3000000000 comes out as -1294967296.
  return static_cast<float>(static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b)));
}

// The lines form two chains, one for stores in the same group and one for a different group. In
// each, the first figure is the share of loads that hit, the second the share of those hits that
// were contained, and the third the share of the contained ones with store data ready. The divisor
// of the second and third line is thus the dividend of the line before, and the counters must be
// changed together.
void print_hit_probabilities(const model::stat_& st, bool explain) {
  auto c = [&st](int i) { return st.LHS[i].count; };
  auto sum32 = [&c](std::initializer_list<int> indices) {
    Sum32 s;
    for (int i : indices) s += c(i);
    return s;
  };
  // With counters 1, 14 and 0 at 30, 20 and 1000 the value is 50 / 1000 = 0.05.
  print_probability(" prob(load_hit_store_same_group) = %f poisson = %f\n", ratio(sum32({1, 14}), sum32({0})));
  print_probability(" prob(.contained..)              = %f poisson = %f\n", ratio(c(2), c(14) + c(1)));
  print_probability(" prob(..sdq_ready..)             = %f poisson = %f\n", ratio(c(4), c(2)));
  // The divisor leaves out the loads of counter 1, which already overlapped a store in their own
  // group. With counters 0, 1, 7 and 15 at 1000, 200, 60 and 20 the value is 80 / 800 = 0.1. The
  // division itself is done in float and only its result is widened.
  print_probability(" prob(load_hit_store_diff_group) = %f poisson = %f\n",
                    static_cast<double>(sum32({7, 15}).as_float() / difference32(c(0), c(1))));
  print_probability(" prob(.contained..)              = %f poisson = %f\n", ratio(c(8), c(15) + c(7)));
  print_probability(" prob(..sdq_ready..)             = %f poisson = %f\n", ratio(c(10), c(8)));
  const double wait = ratio(c(17), c(16));
  // The average wait is turned into a value that falls as the wait grows: a wait of 3 gives 1 / (1
  // + 3) = 0.25.
  std::printf(" prob(..avg_cy_lws_wait_valid)   = %f avg._cy = %f\n", 1.0 / (1.0 + wait), wait);
  std::fputs("\n", stdout);
  if (explain)
    put_lines({"\nWhere: prob(load_hit_store_same_group) = probability that a load will hit a store in the same group",
               "       prob(.contained..)              = probability that a load will hit a store in the same group "
               "and their data address overlap and are contained",
               "       prob(..sdq_ready..)             = probability that a load will hit a store in the same group "
               "and the store data is in the SRQ so the data is forwarded",
               "       prob(load_hit_store_diff_group) = probability that a load will hit a store in a different "
               "group ",
               "       prob(.contained..)              = probability that a load will hit a store in a different group "
               "and their data address overlap and are contained",
               "       prob(..sdq_ready..)             = probability that a load will hit a store in a different group "
               "and the store data is in the SRQ so the data is forwarded",
               "       prob(..avg_cy_lws_wait_valid)   = defunct\n\n"});
}

void print_isyncs(const model::stat_& st, bool explain) {
  // The formats below read plain ints through %d, so each count has to pass through low32; handing
  // printf a wider integer would be undefined behaviour.
  auto i = [&st](int k) { return low32(st.ISYNC[k].count); };
  std::printf(" isyncs: %d context_switch_flushes %d sum_of_csi_scoreboard %d \n", i(0), i(1), i(2));
  std::printf(" isyncs_completed %d \n\n", i(5));
  if (explain)
    put_lines({"\nWhere: isync X                  = the number (X) of isyncs executed",
               "       context_switch_flushes Y = the number times (Y) a isync flushes due to the context switch bit "
               "being set",
               "       sum_of_csi_scoreboard Z  = the total number of times the context switch bit was set\n\n"});
}

// The printing loop runs over all four lines, so each group has to supply four rows.
struct HangBuster {
  const char* title;
  FormatRow lines[4];
};

// The groups use counters 0 to 3, 5 to 8 and 10 to 13; counters 4 and 9 have no row in this table.
constexpr HangBuster kHangBusters[] = {
    {"No result bus check NTF hang buster:",
     {{0, "  No results bus check ACTIVE                       %24d\n"},
      {1, "  No results bus check CLEARED                      %24d\n"},
      {2, "  No results bus check SET                          %24d\n"},
      {3, "  No results bus check SET while ACTIVE             %24d\n"}}},
    {"LSU Stall Issue NTF dealy5 hang buster:",
     {{5, "  LSU Stall Issue NTF dealy5 ACTIVE                 %24d\n"},
      {6, "  LSU Stall Issue NTF dealy5 CLEARED                %24d\n"},
      {7, "  LSU Stall Issue NTF dealy5 SET                    %24d\n"},
      {8, "  LSU Stall Issue NTF dealy5 SET while ACTIVE       %24d\n"}}},
    {"Block Issue NTF hang buster:",
     {{10, "  Block Issue NTF dealy5 ACTIVE                     %24d\n"},
      {11, "  Block Issue NTF dealy5 CLEARED                    %24d\n"},
      {12, "  Block Issue NTF dealy5 SET                        %24d\n"},
      {13, "  Block Issue NTF dealy5 SET while ACTIVE           %24d\n"}}},
};

// The two BLOCK_ISSUE arrays are read at one index per trace and once more at index traces for the
// ALL lines. With two traces, entries 0 and 1 are the threads and entry 2 is the total, so the
// arrays need at least traces + 1 entries.
void print_hang_busters(const model::stat_& st, const Report& report) {
  put_lines({"header_hang_buster", "\nISSUE stats"});
  const int traces = report.traces;
  for (int t = 0; t < traces; ++t) {
    std::printf("Issue blocked due to holding virtual SRQ thread %d   %24d\n", t, low32(st.BLOCK_ISSUE_SRQ[t].count));
    std::printf("Issue blocked due to holding virtual LRQ thread %d   %24d\n", t, low32(st.BLOCK_ISSUE_LRQ[t].count));
  }
  std::printf("Issue blocked due to holding virtual SRQ thread ALL %24d\n", low32(st.BLOCK_ISSUE_SRQ[traces].count));
  std::printf("Issue blocked due to holding virtual LRQ thread ALL %24d\n\n", low32(st.BLOCK_ISSUE_LRQ[traces].count));
  // Hands back the whole count. The printing lines narrow it, but the percentage further down
  // needs it unshortened.
  auto n = [&st](int i) { return st.NTF[i].count; };
  for (const HangBuster& b : kHangBusters) {
    std::puts(b.title);
    for (const FormatRow& l : b.lines) std::printf(l.format, low32(n(l.index)));
  }
  std::puts("NTC Please Hang Buster:");
  std::printf("  NTC Please Locked                                 %24d\n", low32(n(14)));
  std::printf("  NTC Please Unlocked                               %24d\n", low32(n(15)));
  const double cycles_active = static_cast<double>(static_cast<std::uint64_t>(n(16)));
  // As cycles_active is a double, the division keeps its fraction: 250 active cycles out of 1000
  // give 0.25 and print as 25.00. Dividing integers here would turn such shares into 0.
  const float active = static_cast<float>(cycles_active / report.cycles * 100.0);
  std::printf("  NTC Please Cycles Active                          %24d cycle %4.2f\n\n\n", low32(n(16)),
              static_cast<double>(active));
}

}  // namespace

// The calls follow the order of the report. The hang busters have no legend, so explain is not
// passed on to them.
void print_load_hit_store_and_hang_busters(const model::stat_& st, const Report& report, bool explain) {
  print_hit_counts(st, explain);
  print_hit_probabilities(st, explain);
  print_isyncs(st, explain);
  print_hang_busters(st, report);
  // The banner closes the section only for a positive setting; zero and negative values print
  // nothing.
  if (kernel::run_parameters.zor_confidential > 0) std::puts(kConfidentialBanner);
}

}  // namespace stats
