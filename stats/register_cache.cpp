/*
 * Prints the register-cache statistics of a thread from tables that pair each text with the
 * counter indexes it needs. For a thread, the counters of groups 0 and 1 are first added into
 * group 2, and then the same sections are printed for all three groups: miss rates, swaps,
 * castouts and bypasses. The sum is stored in the statistics object itself, which is why the
 * thread printer takes it as non-const. The queue histograms are printed by a separate entry point
 * that reads both groups directly and does not need the sum.
 */
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "stats/dispatch_report.hpp"

namespace stats {
namespace {

constexpr int kGroups = 2;    // thread groups; group 2 is the report's sum of both
constexpr int kSumGroup = 2;
constexpr const char* kDashes30 = "------------------------------";
constexpr const char* kDashes26 = "--------------------------";

struct MissRate {
  const char* format;  // takes the group, the thread and the rate
  // Indexes into a row of 12 AMC counters; the rate printed is the percentage of the first in the
  // second.
  int misses, lookups;
};

// The general and vector tables use the same index pairs, since both counter rows share one
// layout; a change of that layout has to reach all three rate tables.
constexpr MissRate kGprRates[] = {
    {"inst with gpr read - miss rate @ dsp      %d.%d  %8.2f\n", 6, 4},
    {"all gpr source - miss rate @ dsp          %d.%d  %8.2f\n", 5, 3},
    {"inst with gpr write - miss rate @ cmpl    %d.%d  %8.2f\n", 8, 0},
    {"all gpr dest - miss rate @ cmpl           %d.%d  %8.2f\n", 11, 10},
};
constexpr MissRate kVsxRates[] = {
    {"inst with vsx read - miss rate @ dsp      %d.%d  %8.2f\n", 6, 4},
    {"all vsx source - miss rate @ dsp          %d.%d  %8.2f\n", 5, 3},
    {"inst with vsx write - miss rate @ cmpl    %d.%d  %8.2f\n", 8, 0},
    {"all vsx dest - miss rate @ cmpl           %d.%d  %8.2f\n", 11, 10},
};
// Adds two whole-instruction rates to the shared pairs: counter 7 over 2 at dispatch and 9 over 1
// at completion.
constexpr MissRate kAllRates[] = {
    {"inst with any read - miss rate @ dsp      %d.%d  %8.2f\n", 6, 4},
    {"all source - miss rate @ dsp              %d.%d  %8.2f\n", 5, 3},
    {"all inst - miss rate @ dsp                %d.%d  %8.2f\n", 7, 2},
    {"inst with any write - miss rate @ cmpl    %d.%d  %8.2f\n", 8, 0},
    {"all dest - miss rate @ cmpl               %d.%d  %8.2f\n", 11, 10},
    {"all inst - miss rate @ cmpl               %d.%d  %8.2f\n", 9, 1},
};
constexpr int kAllSources = 3;  // AMC_all: register sources at dispatch

// What a share row divides by: the group's register sources at dispatch, or
// the report's cycles.
enum class Share { none, sources, cycles };

// A row of AMC_stats: S[first], or S[first] + S[second] on the combined rows
// of a GPR, FPR and ANY triple.
struct EventRow {
  const char* label;
  int first;
  // A negative index means that the row prints S[first] alone.
  int second = -1;
  Share share = Share::none;
  // Must be set wherever share is not none, because it is then printed through "%s".
  const char* note = nullptr;
};

// Rows are printed in table order, which is free to differ from the counter order. A combined row
// adds the raw counters again instead of reusing the lines above it, so rows can be moved
// independently.
constexpr EventRow kSwapRows[] = {
    {"request swap ANY from issue", 9},
    {"request swap ANY from dispatch", 10, -1, Share::sources, "percent of all dispatching gpr/fprs regs requesting swap"},
    {"request swap ANY from any", 0},
    {"request swap FPR from any", 1},
    {"request swap ANY from any", 0, 1},
    {"failed request swap ANY from disaptch", 11, -1, Share::sources,
     "percent of all dispatching gpr/fprs regs failed to request swap"},
    {"failed request swap ANY from issue", 12},
    {"wait on swap ANY", 13},
    {"observe swap ANY", 14},
    {"swap wait on castout queue drain", 2, -1, Share::cycles, "percent of cycle where swap queue waited on castout"},
    {"swap hit GPR AMC", 3},
    {"swap hit FPR AMC", 4},
    {"swap hit ANY AMC", 3, 4},
    {"swap bank conflict GPR", 5},
    {"swap bank conflict FPR", 6},
    {"swap bank conflict ANY", 5, 6},
    {"swap normal complete GPR", 7},
    {"swap normal complete FPR", 8},
    {"swap normal complete ANY", 7, 8},
    {"op reject no register GPR", 22},
    {"op reject no register FPR", 23},
    {"op reject no register ALL", 22, 23},
    {"op flushed from swap", 24},
    {"swap die too many LRU updates", 48},
    {"swap stall hit bypass", 52},
    {"swap die   hit bypass", 49},
    {"swap stall hit AMC cg in castout queue", 50},
    {"swap die   hit AMC cg in castout queue", 51},
    {"swap die   hit WB in LSU", 70},
    {"swap die   no free rename GPR", 53},
    {"swap die   no free rename FPR", 54},
    {"swap die   no free rename ANY", 53, 54},
    {"swap die too many cg casouts last cy GPR", 55},
    {"swap die too many cg casouts last cy FPR", 56},
    {"swap die too many cg casouts last cy ANY", 55, 56},
    {"swap stall to many cg casouts last cy GPR", 57},
    {"swap stall to many cg casouts last cy FPR", 58},
    {"swap stall to many cg casouts last cy ANY", 57, 58},
    {"swap fail AMC locked GPR", 71},
    {"swap fail AMC locked FPR", 72},
    {"swap fail AMC locked ANY", 71, 72},
    {"swap dup fail ANY", 73},
    {"swap dup pass ANY", 74},
};

constexpr EventRow kCastoutRows[] = {
    {"request castout GPR", 15},
    {"request castout FPR", 16},
    {"request castout ANY", 15, 16},
    {"castout bank conflict GPR", 17},
    {"castout bank conflict FPR", 18},
    {"castout bank conflict ANY", 17, 18},
    {"age_out marked in AMC for GPR", 65},
    {"age_out marked in AMC for FPR", 66},
    {"age_out marked in AMC for ANY", 65, 66},
    {"age_out cleared in AMC for GPR", 67},
    {"age_out cleared in AMC for FPR", 68},
    {"age_out cleared in AMC for ANY", 67, 68},
    {"castout from age_out in AMC for GPR", 63},
    {"castout from age_out in AMC for FPR", 64},
    {"castout from age_out in AMC for ANY", 63, 64},
    {"completion blocked castout queue full", 19, -1, Share::cycles,
     "percent of cycle completion block due to castout full"},
    {"castout wait on swap queue drain", 43, -1, Share::cycles, "percent of cycle where castout queue waited on swap"},
    {"victim of castout GPR", 20},
    {"victim of castout FPR", 21},
    {"victim of castout ANY", 20, 21},
};

// No row here has a share; the percentages for bypassing follow from print_bypass_issues, which
// relates them to issues.
constexpr EventRow kSarBypassRows[] = {
    {"bypass request sent GPR", 44},
    {"bypass request sent FPR", 45},
    {"bypass request sent ANY", 44, 45},
    {"bypass grant sent GPR", 46},
    {"bypass grant sent FPR", 47},
    {"bypass grant sent ANY", 46, 47},
    {"bypass grant canceled GPR", 59},
    {"bypass grant canceled FPR", 60},
    {"bypass grant canceled ANY", 59, 60},
    {"bypass found data in side latch GPR", 61},
    {"bypass found data in side latch FPR", 62},
    {"bypass found data in side latch ANY", 61, 62},
};

// Issues with an operand bypassed from the SAR, by issue class (ISSUE rows).
constexpr int kBranch = 0, kConditionRegister = 1, kLoadStore = 2, kFixedPoint = 3, kFloatingPoint = 4;

struct ClassBypass {
  const char* any_format;  // takes the count and the share
  // The class total; its units 0 to 3 must occupy the next four counters. FXU has its total at 26
  // and its units at 27 to 30, LSU follows at 31, FPU at 36, and the branch total, without unit
  // rows, at 41.
  int any_index;           // into AMC_stats
  int issue_class;
  const char* unit_name;   // units 0 .. 3 follow with their own rows; null: none
};

constexpr ClassBypass kClassBypass[] = {
    {"bypass issue for any FXU unit          %10d     %8.2f (percent of all FXU issues that bypassed from sar)\n", 26,
     kFixedPoint, "FXU"},
    {"bypass issue for any LSU unit          %10d     %8.2f (percent of all LSU issues that bypassed from sar)\n", 31,
     kLoadStore, "LSU"},
    {"bypass issue for any FPU unit          %10d     %8.2f (percent of all FPU issues that bypassed from sar)\n", 36,
     kFloatingPoint, "FPU"},
    {"bypass issue for any BR unit           %10d     %8.2f (percent of all BRU issues that bypassed from sar)\n", 41,
     kBranch, nullptr},
};
constexpr int kBypassAnyUnit = 25;
constexpr int kBypassUnitsShown = 4;
constexpr int kBypassCrUnit = 42;

// A class's issues summed in single precision, then truncated to a whole number.
float whole(float issues) { return static_cast<float>(static_cast<std::int64_t>(issues)); }
// Adds every unit of the class. Single precision holds whole numbers exactly only up to
// 16,777,216, so larger sums are rounded and can depend on the order of addition.
float class_issues(const model::stat_& st, int issue_class) {
  float sum = 0;
  for (const model::Count_tag& c : st.ISSUE[issue_class]) sum += as_float(c.count);
  return sum;
}

// Relates the bypass counters of one group and thread to issue counts. The ISSUE counters have
// neither a group nor a thread index here, so the same divisors serve every group and thread.
void print_bypass_issues(const model::stat_& st, const model::Count_tag (&s)[100]) {
  // The divisor of the "any unit" line covers load-store, fixed-point and floating-point issues;
  // branch and condition-register issues are not in it.
  const float all =
      whole(class_issues(st, kLoadStore) + class_issues(st, kFixedPoint) + class_issues(st, kFloatingPoint));
  // Divides first and then widens to double for the factor 100: 30 bypasses in 120 issues give
  // 0.25 and print as 25.00. The divisor is not tested for zero, so a class without issues prints
  // as nan or inf under IEEE arithmetic.
  auto share = [&](int k, float issues) {
    return static_cast<double>(low_bits(s[k].count).as_float() / issues) * 100.0;
  };
  // One unit's own issue count, used without whole() because a single counter has no fraction.
  auto unit_issues = [&](int issue_class, int unit) { return low_bits(st.ISSUE[issue_class][unit].count).as_float(); };
  std::printf("bypass issue for any unit           %10d        %8.2f (percent of all issues that bypassed from sar)\n",
              low32(s[kBypassAnyUnit].count), share(kBypassAnyUnit, all));
  for (const ClassBypass& c : kClassBypass) {
    std::printf(c.any_format, low32(s[c.any_index].count), share(c.any_index, whole(class_issues(st, c.issue_class))));
    // The branch class has no unit name and ends after its total.
    if (!c.unit_name) continue;
    for (int u = 0; u < kBypassUnitsShown; ++u) {
      // LSU unit 2 reads counter 31 + 1 + 2 = 34 and is divided by ISSUE[kLoadStore][2].
      const int k = c.any_index + 1 + u;
      std::printf("bypass issue for     %s%d                 %10d  %8.2f "
                  "(percent of all %s%d issues that bypassed from sar)\n",
                  c.unit_name, u, low32(s[k].count), share(k, unit_issues(c.issue_class, u)), c.unit_name, u);
    }
  }
  // The condition-register line divides by unit 0 of its class and not by a sum over the class.
  std::printf("bypass issue for any CR unit           %10d     %8.2f (percent of all CRU issues that bypassed from sar)\n",
              low32(s[kBypassCrUnit].count), share(kBypassCrUnit, unit_issues(kConditionRegister, 0)));
  std::fputs("\n\n", stdout);
}

// The heading takes the thread before the group, but the rows take the group before the thread:
// thread 0 of group 1 is headed "Trace 0 Trace_grup 1" and its rows show "1.0". The array
// parameter carries the table's length, so adding a row needs no count to be updated.
template <std::size_t N>
void print_rates(const char* heading, const MissRate (&rates)[N], const model::Count_tag (&amc)[12], int g, int t) {
  std::fputs("\n", stdout);
  std::printf(heading, t, g);
  std::puts(kDashes30);
  for (const MissRate& r : rates) std::printf(r.format, g, t, percent(amc[r.misses].count, amc[r.lookups].count));
}

// Prints one line per row: the label padded to 42 columns, group.thread and the count, followed by
// a percentage and its note where the row has a share.
template <std::size_t N>
void print_events(const EventRow (&rows)[N], const model::Count_tag (&s)[100], std::int64_t sources, float cycles,
                  int g, int t) {
  for (const EventRow& r : rows) {
    // The sum is formed in 64 bits and cut to 32 only on printing. "swap hit ANY AMC" adds S[3]
    // and S[4].
    const std::int64_t value = s[r.first].count + (r.second < 0 ? 0 : s[r.second].count);
    std::printf("%-42s%d.%d  %10d", r.label, g, t, low32(value));
    if (r.share == Share::none) {
      std::fputs("\n", stdout);
      continue;
    }
    // Rows with a share name no second counter, so the first is the whole numerator; a combined
    // row given a share would need both here.
    const float part = low_bits(s[r.first].count).as_float();
    // A count of 25 in 200 cycles prints as 12.50. Like the bypass shares, this division has no
    // test for a zero base.
    const float base = r.share == Share::sources ? low_bits(sources).as_float() : cycles;
    std::printf("  %8.2f (%s)\n", static_cast<double>(part / base) * 100.0, r.note);
  }
}

// Group 2 of thread t becomes the sum of groups 0 and 1.
void form_sum_group(model::stat_& st, int t) {
  // Clearing the cells before adding makes the step repeatable; without it a second report would
  // add the groups on top of the previous sum. Other threads' cells are left untouched.
  for (auto* amc : {&st.AMC_gpr, &st.AMC_fpr, &st.AMC_all}) {
    for (model::Count_tag& c : (*amc)[kSumGroup][t]) c.count = 0;
    for (int g = 0; g < kGroups; ++g)
      for (int k = 0; k < 12; ++k) (*amc)[kSumGroup][t][k].count += (*amc)[g][t][k].count;
  }
  for (model::Count_tag& c : st.AMC_stats[kSumGroup][t]) c.count = 0;
  for (int g = 0; g < kGroups; ++g)
    for (int k = 0; k < 100; ++k) st.AMC_stats[kSumGroup][t][k].count += st.AMC_stats[g][t][k].count;
}

void print_group(const model::stat_& st, int t, int g, float cycles) {
  print_rates("AMC GPR Stats Trace %d Trace_grup %d\n", kGprRates, st.AMC_gpr[g][t], g, t);
  print_rates("AMC VSX Stats Trace %d Trace_grup %d\n", kVsxRates, st.AMC_fpr[g][t], g, t);
  print_rates("AMC ALL Stats Trace %d Trace_grup %d\n", kAllRates, st.AMC_all[g][t], g, t);
  const model::Count_tag(&s)[100] = st.AMC_stats[g][t];
  // Taken from the same group as the events, so that the shares of group 2 divide summed events by
  // summed sources. The cycle shares differ: group 2 adds both groups' counts but divides by the
  // same cycles as a single group.
  const std::int64_t sources = st.AMC_all[g][t][kAllSources].count;
  std::printf("\nSWAP Stats Trace %d Trace_grup %d\n", t, g);
  std::puts(kDashes26);
  print_events(kSwapRows, s, sources, cycles, g, t);
  std::printf("\nCASTOUT Stats Trace %d Trace_grup %d\n", t, g);
  std::puts(kDashes26);
  print_events(kCastoutRows, s, sources, cycles, g, t);
  std::printf("\n\n\nSAR BYPASS Stats Trace %d\n", t);
  std::puts(kDashes26);
  print_events(kSarBypassRows, s, sources, cycles, g, t);
  std::fputs("\n", stdout);
  print_bypass_issues(st, s);
}

// One queue's histogram of both groups, rows with a count, then the means.
void print_queue(const model::Count_tag (&histogram)[2][100], const char* tg0_mean, const char* tg1_mean) {
  std::puts(" SAR SWAP queue histogram");
  std::puts(kDashes26);
  // A row appears when the two groups' low bits together exceed zero, so a group with no count
  // still shows 0 beside the other's value, and the queue lengths printed may have gaps.
  for (int q = 0; q < 100; ++q)
    if ((low_bits(histogram[0][q].count) + low_bits(histogram[1][q].count)).value() > 0)
      std::printf("SAR_SWAP%02d   TG0 %8d   TG1 %8d\n", q, low32(histogram[0][q].count), low32(histogram[1][q].count));
  std::fputs("\n", stdout);
  // The mean is taken over all 100 cells, whichever rows were printed.
  std::printf(tg0_mean, static_cast<double>(mean_occupancy(histogram[0], 100)));
  std::printf(tg1_mean, static_cast<double>(mean_occupancy(histogram[1], 100)));
  std::fputs("\n", stdout);
}

}  // namespace

// The three groups of thread t; group 2 is formed anew each time.
void print_register_cache(model::stat_& st, int t, double cycles) {
  // The fraction is dropped before the value becomes the divisor of the cycle shares: 1234.9
  // cycles count as 1234.
  const float e = static_cast<float>(static_cast<std::int64_t>(cycles));
  // Must come before the loop, whose last pass prints group 2.
  form_sum_group(st, t);
  for (int g = 0; g <= kSumGroup; ++g) print_group(st, t, g, e);
}

// These histograms are indexed by group and queue length with no thread index, so they are printed
// apart from the per-thread sections.
void print_sar_queues(const model::stat_& st) {
  print_queue(st.SAR_SWAP_HISTO, " avg. swap queue tg0: %f\n", " avg. swap queue tg1: %f\n");
  print_queue(st.SAR_CASTOUT_HISTO, " avg. castout queue tg0: %f\n", " avg. castout queue tg1: %f\n");
}

}  // namespace stats
