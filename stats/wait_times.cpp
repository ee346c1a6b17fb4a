/*
 * Prints the waiting-time part of the statistics report: unit waits per pass, load and fetch
 * translation delays, and the spacing of fetch flushes. print_header_wait takes the global
 * statistics object and the explain switch and hands both down; the printers here read counters
 * and never change them. Lines go out as they are formatted, so the order of the calls is the
 * layout of the page. The translation tables are histograms whose bucket index is a time in
 * cycles, and the load tables also feed running sums for the averages.
 */
#include <cstdint>
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/queue_report.hpp"
#include "stats/section_rules.hpp"

namespace stats {
namespace {

// Each pass s prints one block whose three columns are elements 0, 1 and 2 of that pass's
// counters: loads, store address generation and other operations. A new column means changing both
// lambdas, the heading and the format strings together.
void print_fx_unit_waits(const model::stat_& st, int traces, bool explain) {
  put_lines({"header_wait", " Waiting for fx exe stats ", "___________________________"});
  for (int s = 0; s < thread_passes(traces); ++s) {
    print_pass_heading(s, traces, "                                              Combined Traces ",
                       "                                              Trace %d\n");
    std::puts("                                   load         stagn         other ");
    auto counts = [](const char* format, const model::Count_tag(&c)[3]) {
      std::printf(format, low32(c[0].count), low32(c[1].count), low32(c[2].count));
    };
    auto ratios = [](const char* format, const model::Count_tag(&a)[3], const model::Count_tag(&b)[3]) {
      std::printf(format, ratio(a[0].count, b[0].count), ratio(a[1].count, b[1].count), ratio(a[2].count, b[2].count));
    };
    counts("1  total completed             %8d      %8d      %8d \n", st.FX_EXE_WCA[s]);
    counts("2  total waited                %8d      %8d      %8d \n", st.FX_EXE_WC[s]);
    counts("3  total waited time           %8d      %8d      %8d \n", st.FX_EXE_WT[s]);
    // Row 4 divides by the operations that waited, row 5 by those that completed. With 300 cycles
    // waited, 100 waiting operations and 400 completed ones, they show 3.0 and 0.75.
    ratios("4  cyles/waited                %8.5f      %8.5f      %8.5f \n", st.FX_EXE_WT[s], st.FX_EXE_WC[s]);
    ratios("5  cycles/total                %8.5f      %8.5f      %8.5f \n", st.FX_EXE_WT[s], st.FX_EXE_WCA[s]);
    std::fputs("\n", stdout);
    // The explanation sits inside the loop, so it follows every pass and not just the last.
    if (explain)
      put_lines(
          {"\nWhere: Waiting for fx exe stats = captures how long fixed point have to wait to be issued to their unit",
           "                         load  = fixed point loads",
           "                         stagn = fixed point store address generation op (aka stagen)",
           "                         other = other ops (regular fixed point ops)\n",
           "and :        total completed   = total ops of each type that completed",
           "             total waited      = total ops of each type that completed and had to wait for a unit",
           "             total waited time = the total time that all ops had to wait for a unit",
           "             cyles/waited      = total time waited / number of ops that had to wait (ie total waited "
           "time/total waited)",
           "             cycles/total      = total time waited / number of ops that completed (ie total waited "
           "time/total completed)\n"});
  }
  std::fputs("\n", stdout);
}

constexpr int kTranslationColumns = 5;
constexpr int kTranslationRows = 50;  // times 0 .. 249
// These index the same array as the buckets, past the printed range that ends at 5 * 50 - 1 = 249;
// one entry holds a count, the other a sum of cycles.
constexpr int kOverTranslation = 251, kOverTranslationTime = 252;

// The counts and times of one translation table's printed buckets, each line's
// 64-bit sums added in single precision.
struct TranslationSums {
  // A float holds every whole number only up to 2^24, so larger totals are rounded as they grow.
  // Another type or another grouping of the additions can change the printed averages.
  float count = 0, time = 0;
  // Row r covers the buckets r, r + 50, up to r + 200, as on the printed line. Two translations in
  // bucket 3 and one in bucket 53 make row 3 add 3 to the count and 2 * 3 + 53 = 59 to the time.
  void add_line(const model::Count_tag* waits, int r) {
    std::uint64_t n = 0, cycles = 0;
    for (int c = 0; c < kTranslationColumns; ++c) {
      const int i = r + kTranslationRows * c;
      n += static_cast<std::uint64_t>(waits[i].count);
      cycles += static_cast<std::uint64_t>(i) * static_cast<std::uint64_t>(waits[i].count);
    }
    count += static_cast<float>(n);
    time += static_cast<float>(cycles);
  }
};

// The over-250 entries join the printed buckets in the averages; the miss
// average leaves out the translations of time 0 (hits). The over-250 count
// and time print whole: the time, a sum of cycles, passes 2^31 in a long run.
void print_translation_averages(const char* over, const char* average, const char* miss_average,
                                const model::Count_tag* waits, const TranslationSums& sums) {
  auto whole = [](std::int64_t counter) { return static_cast<unsigned long long>(counter); };
  std::printf(over, whole(waits[kOverTranslation].count), whole(waits[kOverTranslationTime].count));
  const float count = as_float(waits[kOverTranslation].count) + sums.count;
  const float time = as_float(waits[kOverTranslationTime].count) + sums.time;
  std::printf(average, static_cast<double>(time / count));
  // Bucket 0 adds no cycles, so only the divisor changes. Six hits and two translations of 10
  // cycles give 20 / 8 = 2.5 above and 20 / 2 = 10 here.
  std::printf(miss_average, static_cast<double>(time / (count - as_float(waits[0].count))));
}

void print_load_translation_waits(const model::stat_& st, bool explain) {
  std::puts(" Load_translate_wait_times_(till_valid)\n");
  std::puts(
      "LTW: Time Erat_miss TLB_miss |   Time  Erat_miss TLB_miss |  Time  Erat_miss TLB_miss |   Time  Erat_miss "
      "TLB_miss |   Time  Erat_miss TLB_miss");
  const model::Count_tag* erat = st.LOAD_TRAN_WAIT;
  const model::Count_tag* tlb = st.LOAD_TLB_WAIT;
  auto e = [erat](int i) { return low32(erat[i].count); };
  auto t = [tlb](int i) { return low32(tlb[i].count); };
  TranslationSums erat_sums, tlb_sums;
  for (int r = 0; r < kTranslationRows; ++r) {
    std::printf("LTW: %3d  %8d %8d  |   %3d  %8d %8d ", r, e(r), t(r), r + 50, e(r + 50), t(r + 50));
    std::printf("  |   %3d  %8d %8d  |   %3d  %8d %8d ", r + 100, e(r + 100), t(r + 100), r + 150, e(r + 150),
                t(r + 150));
    std::printf("  |   %3d  %8d %8d \n", r + 200, e(r + 200), t(r + 200));
    // Printing and summing share the loop, so the sums are complete only after all 50 rows; the
    // averages have to stay behind it.
    erat_sums.add_line(erat, r);
    tlb_sums.add_line(tlb, r);
  }
  print_translation_averages("LTW: over_250_cycles: %llu  time %llu \n", " erat_average_translate_time = %f \n",
                             " erat_average_translate_time_miss = %f \n", erat, erat_sums);
  print_translation_averages("TLB miss: over_250_cycles: %llu  time %llu \n", " tlb_average_translate_time = %f \n",
                             " tlb_average_translate_time_miss = %f \n", tlb, tlb_sums);
  std::fputs("\n", stdout);
  if (explain)
    put_lines({"\nWhere: Time      = number of cycles from reqeyust to data valid time",
               "       Erat_miss = counts the duration of each erat miss (Time == 0 means hit)",
               "       TLB_miss  = counts the duration of each TLB miss",
               "\nand:   erat_average_translate_time      = average time to pass translation (includes both hits and "
               "misses)",
               "       erat_average_translate_time_miss = average time to pass translation if missed erat\n",
               "\nand:   tlb_average_translate_time       = average time to do a table walk translation (includes both "
               "guarded and misses)",
               "       tlb_average_translate_time_miss  = average time to do a table walk if missed erat (excludes "
               "guarded instant hits)\n"});
}

// Buckets 0 .. 244 print in five columns of 49; 245 .. 248 never print.
void print_fetch_translation_waits(const model::stat_& st) {
  std::puts(" Ifetch_translate_wait_times_(till_valid)\n");
  std::puts("ITW: Time Erat_miss |   Time  Erat_miss |  Time  Erat_miss |   Time  Erat_miss |   Time  Erat_miss");
  auto w = [&st](int i) { return low32(st.IFETCH_TRAN_WAIT[i].count); };
  // The columns lie 49 buckets apart: the last row, r = 48, shows 48, 97, 146, 195 and 244.
  for (int r = 0; r < 49; ++r) {
    std::printf("ITW: %3d  %8d  |    %3d  %8d", r, w(r), r + 49, w(r + 49));
    std::printf("  |   %3d  %8d  |    %3d  %8d", r + 98, w(r + 98), r + 147, w(r + 147));
    std::printf("  |   %3d  %8d \n", r + 196, w(r + 196));
  }
  // In this table the overflow count is entry 249 and its time entry 250, not 251 and 252 as for
  // loads, so the load constants do not fit here.
  std::printf("ITW: over_249_cycles: tot %d  time %d\n", w(249), w(250));
  std::fputs("\n\n", stdout);
}

void print_fetch_flush_spacing(const model::stat_& st, bool explain) {
  std::puts(" Ifetch_flush_inter_times\n");
  std::puts("IFI: Time      count");
  for (int i = 0; i < 20; ++i) std::printf("IFI: %3d  %8d \n", i, low32(st.IFETCH_FLUSH[i].count));
  std::fputs("\n", stdout);
  if (explain)
    std::puts(
        "\nWhere: IFI X    Y = The number of times (Y) that X cycles elapsed between ifetch flushes (everything "
        "greater than 19 goes into 19)\n");
  std::fputs("\n", stdout);
}

}  // namespace

void print_unit_and_translation_waits(const model::stat_& st, int traces, bool explain) {
  print_fx_unit_waits(st, traces, explain);
  if (kernel::run_parameters.zor_confidential > 0) std::puts(kConfidentialBanner);
  print_load_translation_waits(st, explain);
  print_fetch_translation_waits(st);
  print_fetch_flush_spacing(st, explain);
}

// driver::stat_object is dereferenced at once, so it must point to the statistics before this
// runs. The switch is read once, which keeps the explanations on or off for the whole section.
void print_header_wait(Report& report) {
  const model::stat_& st = *driver::stat_object;
  const bool explain = kernel::run_parameters.explain_stats > 0;
  print_unit_and_translation_waits(st, report.traces, explain);
  print_miss_waits(st, explain);
  print_concurrency_and_stalls(st, report.traces, explain);
}

}  // namespace stats
