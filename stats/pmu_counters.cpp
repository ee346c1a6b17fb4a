// The performance-monitor counter block, its reset and the PMU-style CPI
// stack of one thread.
#include <cstdio>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/report.hpp"
#include "stats/report_format.hpp"
#include "stats/report_state.hpp"

namespace {

// The rows of a thread's PMU block below the common lines, by counter slot.
struct PmuRow {
  const char* label;
  // Index into one thread's row of PMU. Slots 0, 10 and 11 have no entry below because
  // print_pmu_counters prints them once, from thread 0's row.
  int slot;
};
constexpr PmuRow kThreadRows[] = {
    {"PPC dispatched:", 1},    {"PPC completed:", 2},     {"dispatch reject:", 3},
    {"load checks L1 dir", 4}, {"load misses L1", 5},     {"store checks L1 dir", 6},
    {"derat miss side 0", 7},  {"derat miss side 1", 8},  {"branch mispredict flush", 9},
};

// A bucket of the PMU CPI stack; a null text is a break line.
struct CpiBucket {
  const char* text;
  int bucket;
};
// The printer tests for the null text and writes a blank line, so the bucket 0 given here is not
// read, although bucket 0 is a real counter named in the table below.
constexpr CpiBucket kBreak{nullptr, 0};
// Rows print in this order, which is not bucket order. Buckets without a row, such as 13 to 19,
// still count towards the cycle total, so the printed rows can add up to less than the CPI in the
// heading.
constexpr CpiBucket kCpiBuckets[] = {
    {" GCT EMPTY : to ibuffer write", 4},
    {" GCT EMPTY : icache miss, src L2,L3 to ibuffer write", 0},
    {" GCT EMPTY : icache miss, src > L3  to ibuffer write", 1},
    {" GCT EMPTY : icache miss, src L2,L3 ibuffer write to dispatch", 2},
    {" GCT EMPTY : icache miss, src > L3  ibuffer write to dispatch", 3},
    {" GCT EMPTY : br mispred to ibuffer write", 9},
    {" GCT EMPTY : br mispred,icache miss,  src L2,L3 to ibuffer write", 5},
    {" GCT EMPTY : br mispred,icache miss,  src > L3  to ibuffer write", 6},
    {" GCT EMPTY : br mispred,icache miss,  src L2,L3 ibuffer write to dispatch", 7},
    {" GCT EMPTY : br mispred,icache miss,  src > L3  ibuffer write to dispatch", 8},
    kBreak,
    {" STALL     : isu   completion", 12},
    {" STALL     : group completion", 11},
    {" STALL     : group completion stall", 10},
    kBreak,
    {" STALL     : normal load finish", 20},
    {" STALL     : load reject erat", 21},
    {" STALL     : load reject lmq full", 22},
    {" STALL     : load reject lhs", 23},
    {" STALL     : load reject other", 24},
    {" STALL     : load miss src L2/L3", 25},
    {" STALL     : load miss src L2/L3 w. suspend", 26},
    {" STALL     : load miss > L3", 27},
    {" STALL     : load miss early MC", 28},
    {" STALL     : load store forward", 29},
    {" STALL     : store agen erat miss", 30},
    {" STALL     : store agen reject other", 31},
    {" STALL     : normal store finish", 32},
    {" STALL     : stwcx", 33},
    {" STALL     : sync", 34},
    kBreak,
    {" STALL     : fxu", 40},
    {" STALL     : fpu", 50},
    {" STALL     : vmx", 60},
    {" STALL     : bru", 70},
    {" STALL     : bru mispred", 71},
    {" STALL     : cru", 80},
};
constexpr int kCpiSummed = 81;  // buckets 0..80 make up the thread's cycles
constexpr const char* kRule =  // 96 hyphens
    "------------------------------------------------"
    "------------------------------------------------";

}  // namespace

void print_pmu_counters(double time) {
  const auto& pmu = driver::stat_object->PMU;
  std::printf("\nPMU counters common to both threads at %9.0f:\n", time);
  std::printf("cycles counted:                         %8d\n", stats::low32(pmu[0][0].count));
  std::printf("GCT full (all gcts used)                %8d\n", stats::low32(pmu[0][10].count));
  std::printf("GCT full (no gcts free )                %8d\n", stats::low32(pmu[0][11].count));
  for (int t = 0; t < kernel::run_parameters.number_of_traces; ++t) {
    std::printf("\nPMU counters for thread %d at          %9.0f:\n", t, time);
    for (const PmuRow& r : kThreadRows) std::printf("%-40s%8d\n", r.label, stats::low32(pmu[t][r.slot].count));
  }
  std::fputs("\n", stdout);
  // Pushes the block out of the stdio buffer, so it is not lost if the run later ends abnormally.
  std::fflush(stdout);
}

// Clears the whole row of each running thread, and with thread 0's row the slots printed as common
// to both threads. Rows of higher threads, and PMU_CPI, which feeds the CPI stack, keep their
// counts.
void reset_pmu_counters() {
  auto& pmu = driver::stat_object->PMU;
  for (int t = 0; t < kernel::run_parameters.number_of_traces; ++t)
    for (model::Count_tag& k : pmu[t]) k.count = 0;
}

void print_pmu_cmpl_stack(int thread) {
  const model::stat_& st = *driver::stat_object;
  const stats::ReportState& s = stats::report_state();
  const auto& cpi = st.PMU_CPI[thread];
  std::uint32_t cycles = 0;
  // Each count is cut to its low 32 bits and the sum wraps modulo 2^32; the unsigned type makes
  // that wrap defined.
  for (int j = 0; j < kCpiSummed; ++j) cycles += static_cast<std::uint32_t>(cpi[j].count);
  const std::int64_t done = st.print_trace[thread].number;
  // The thread's base is taken off only when reports_since_reset is positive: a number of 5000
  // with base 2000 then counts as 3000, and otherwise as 5000.
  const std::int64_t base = s.reports_since_reset > 0 ? s.reset_thread_base[thread] : 0;
  // Converted before subtracting, while the INST figure is the exact 64-bit difference, so past
  // 2^24 the two can differ by rounding. With no instructions inst is 0, and the divisions below
  // give infinity, or not-a-number where the bucket is 0 too.
  const float inst = s.reports_since_reset > 0 ? stats::as_float(done) - stats::as_float(base) : stats::as_float(done);
  const int cycles32 = static_cast<int>(cycles);
  std::fputs(" \n", stdout);
  std::printf(" PMU CPI STACK .. TRACE %d    CYCLES %8d  INST %8d  CPI %8.5f \n", thread, cycles32,
              stats::low32(done - base), static_cast<double>(static_cast<float>(cycles32) / inst));
  std::printf(" %s\n", kRule);
  for (const CpiBucket& b : kCpiBuckets) {
    if (!b.text) {
      std::fputs(" \n", stdout);
      continue;
    }
    const std::int64_t n = cpi[b.bucket].count;
    // Each bucket's share of the CPI is its cycles over the same inst as in the heading: with 1500
    // cycles and 3000 instructions the heading shows 0.50000, and a bucket of 300 cycles shows
    // 0.10000.
    std::printf("%-78s%8.5f  %8d \n", b.text, static_cast<double>(stats::as_float(n) / inst), stats::low32(n));
  }
  std::fputs(" \n \n", stdout);
}
