/*
 * Supplies two constant tables for a report to walk: counter events, each with a label, a kind, a
 * function that reads its value and an explanation, and line sources, each pairing an index with a
 * code and a text. Nothing is computed until a row's function is called with a stat_, so a value
 * is that of the moment of the call. Four small builders fix which of a row's two function
 * pointers is set; the other is null, so a reader must choose by the row's PmuLine kind. Completed
 * instructions also depend on the reset base in report_state.
 */
#include "stats/pmu_events.hpp"

#include <cstdint>

#include "stats/report_format.hpp"
#include "stats/report_state.hpp"

namespace stats {
namespace {

using S = model::stat_;
using enum PmuLine;

// Sums of counters are formed in 32-bit integer arithmetic.
template <typename... Counters>
int sum32(Counters... counters) {
  // Each counter is cut to its low 32 bits before the addition, the sum wraps modulo 2^32, and the
  // result is then read as a signed int: 4294967295 and 2 give 1. Adding as unsigned matters
  // because overflow of a signed int is undefined. The fold has no starting value, so a call
  // without arguments does not compile.
  return static_cast<int>((static_cast<std::uint32_t>(counters) + ...));
}

// The division is done in floating point so that the fraction survives: a total of 7 over 2
// samples gives 3.5. The number of samples is not tested, so an average without samples comes out
// as not-a-number, or as infinity if its total is nonzero. The accumulated cycles go first and the
// number of samples second.
float ratio_of(std::int64_t total, std::int64_t number) { return as_float(total) / as_float(number); }

// For rows whose label and explanation both hold one "%d" for the thread number, which is also
// what the count function receives as z. For thread 2 the first row's label becomes
// PMU.PPC_COMPLETE_T2. The ratio pointer is left null.
constexpr PmuEvent per_thread(const char* label, int (*count)(const S&, int), const char* explanation) {
  return {label, threads, count, nullptr, explanation};
}
// Built like per_thread, with the same "%d" rule, but marked active_threads. The demand-load rows
// that read DC_GPS through load_src use it. Moving a row between the two builders changes the kind
// that selects its threads, not how its value is formed.
constexpr PmuEvent active_only(const char* label, int (*count)(const S&, int), const char* explanation) {
  return {label, active_threads, count, nullptr, explanation};
}
// For counts that are not split by thread. The functions take the thread number unnamed and ignore
// it; the parameter stays so that these rows can share the count pointer's type with the
// per-thread rows. Label and explanation hold no "%d".
constexpr PmuEvent one_line(const char* label, int (*count)(const S&, int), const char* explanation) {
  return {label, once, count, nullptr, explanation};
}
// The parameter named ratio hides the enumerator that "using enum" brings in, so the kind has to
// be written PmuLine::ratio; a plain ratio there would name the function pointer. These rows leave
// count null, and their function takes no thread.
constexpr PmuEvent average(const char* label, float (*ratio)(const S&), const char* explanation) {
  return {label, PmuLine::ratio, nullptr, ratio, explanation};
}

// Shared by the four demand-load latency rows, so a change of wording reaches all of them. It
// holds no "%d", because the averages are not split by thread.
constexpr const char* kLoadLatency = "# average number of cycles from request to critical sector valid";
// Shared by the four instruction-fetch latency rows. These are described as ending at the first
// sector, the load latencies at the critical one, so the two sets do not measure the same
// interval.
constexpr const char* kFetchLatency = "# average number of cycles from request to first sector valid";

// Completed instructions count from the last reset, in 64 bits.
int completed(const S& s, int z) {
  // The reset base comes from the shared report state and not from s, so the result is meaningful
  // only for the stat_ that the base was taken from.
  const ReportState& r = report_state();
  // The subtraction is done on the full counts and only the difference is cut: 5000000000 with a
  // base of 4999999000 gives 1000. While reports_since_reset is 0 the whole number counts.
  // print_pmu_cmpl_stack forms its INST figure by the same rule, so a change here belongs there
  // too.
  return low32(s.print_trace[z].number - (r.reports_since_reset > 0 ? r.reset_thread_base[z] : 0));
}

// Demand-load line sources of a thread: 5 L2, 1 L3, 4 L3.1, 7 memory.
std::int64_t load_src(const S& s, int z, int source) { return s.DC_GPS[z][0][source].count; }
std::int64_t icache(const S& s, int z, int j) { return s.POWER_ICACHE_STATS[z][j].count; }
float load_latency(const S& s, int i) {
  return ratio_of(s.total_load_miss_wait_time[i].count, s.total_load_miss[i].count);
}
// For this and load_latency, i is 12 for L2, 13 for L3, 14 for L3.1 and 15 for memory. That
// numbering differs from the 5, 1, 4 and 7 of load_src and from the 15 to 18 of icache, where 15
// means L2, so an index must not be carried from one helper to another. The counters have no
// thread index, which is why the latencies appear as averages and not per thread.
float fetch_latency(const S& s, int i) { return ratio_of(s.total_if_miss_w_time[i].count, s.total_if_miss[i].count); }

// The span below exposes the rows in this order. The lambdas capture nothing, so they convert to
// the plain function pointers a row holds and the table can be constexpr; a lambda with a capture
// would not compile here. A new row needs the builder that suits its texts: "%d" in both label and
// explanation for the two threaded builders, none for one_line and average. Rows that add several
// counters use sum32, while single counts go through low32, so the integer values are all 32 bits
// wide.
constexpr PmuEvent kEvents[] = {
    per_thread("PMU.PPC_COMPLETE_T%d", completed, "# number powerPC ops (architected) completed for thread %d"),
    per_thread("PMU.1PLUS_PPC_COMPLETE_T%d", [](const S& s, int z) { return low32(s.PMU_CMPL_ANY[z].count); },
               "# number of cycles in which any powerPC op (architected) completes for thread %d"),
    per_thread("PMU.PPC_DISPATCHED_T%d", [](const S& s, int z) { return low32(s.PMU_ARCH_DSP[z].count); },
               "# number of powerPC ops (architected) dispatched for thread %d"),
    per_thread("PMU.1PLUS_PPC_DISPATCHED_T%d", [](const S& s, int z) { return low32(s.PMU_ARCH_DSP_CYC[z].count); },
               "# number cycles in which any powerPC op (architected) dispatched for thread %d"),
    per_thread("PMU.IERAT.RELOAD_T%d", [](const S& s, int z) { return low32(s.POWER_IERAT_UPDATE[z].count); },
               "# number of iERAT reloads for thread %d"),
    per_thread("PMU.DERAT.RELOAD_T%d", [](const S& s, int z) { return low32(s.POWER_DERAT_UPDATE[z].count); },
               "# number of dERAT reloads for thread %d"),
    per_thread("PMU.LSU.DERAT_PENDING_T%d", [](const S& s, int z) { return low32(s.PMU_DERAT_PENDING[z].count); },
               "# number of cycles when a D ERAT update is pending thread %d"),
    per_thread("PMU.LSU.DCMiss_T%d", [](const S& s, int z) { return low32(s.PMU_DCACHE_MISS[z].count); },
               "# data cache miss (all loads that pass tranalstion but miss the cache) thread %d"),
    per_thread("PMU.LSU.DCMiss_REQ_T%d", [](const S& s, int z) { return low32(s.PMU_DCACHE_MISS_REQ[z].count); },
               "# data cache miss requests (includes all misses that; get a LMQ or hit a LMQ entry) thread %d"),
    active_only("PMU.DEMAND_LOAD_WRITE_L1D_T%d",
                [](const S& s, int z) {
                  // Adds the four sources L2, L3, L3.1 and memory. The later miss rows leave out
                  // the nearer ones: a miss of L2 is 1, 4 and 7, a miss of L3 is 4 and 7. With 100
                  // lines from L2, 30 from L3, 5 from L3.1 and 15 from memory, the three rows give
                  // 150, 50 and 20. They read the same counters as the rows for single sources, so
                  // a change in the source numbers has to be made in all of these rows together.
                  return sum32(load_src(s, z, 5), load_src(s, z, 1), load_src(s, z, 4), load_src(s, z, 7));
                },
                "# number of demand loads that that miss L1 and wrote a cache line into the L1 for thread %d"),
    active_only("PMU.DEMAND_LOAD_WRITE_SRC_L2_T%d", [](const S& s, int z) { return low32(load_src(s, z, 5)); },
                "# number of demand loads that that miss L1 and wrote a cache line into the L1 from L2 for thread %d"),
    average("PMU.DEMAND_LOAD_LATENCY_L2", [](const S& s) { return load_latency(s, 12); }, kLoadLatency),
    active_only("PMU.DEMAND_LOAD_WRITE_SRC_L3_T%d", [](const S& s, int z) { return low32(load_src(s, z, 1)); },
                "# number of demand loads that that miss L1 and wrote a cache line into the L1 from L3 for thread %d"),
    average("PMU.DEMAND_LOAD_LATENCY_L3", [](const S& s) { return load_latency(s, 13); }, kLoadLatency),
    active_only("PMU.DEMAND_LOAD_WRITE_SRC_L3.1_T%d", [](const S& s, int z) { return low32(load_src(s, z, 4)); },
                "# number of demand loads that that miss L1 and wrote a cache line into the L1 from L3.1 for thread "
                "%d"),
    average("PMU.DEMAND_LOAD_LATENCY_L3.1", [](const S& s) { return load_latency(s, 14); }, kLoadLatency),
    active_only("PMU.DEMAND_LOAD_WRITE_SRC_MEM_T%d", [](const S& s, int z) { return low32(load_src(s, z, 7)); },
                "# number of demand loads that that miss L1 and wrote a cache line into the L1 from MEM for thread "
                "%d"),
    average("PMU.DEMAND_LOAD_LATENCY_MEM", [](const S& s) { return load_latency(s, 15); }, kLoadLatency),
    average("PMU.LMQ_LIFETIME", [](const S& s) { return ratio_of(s.ALL_PMU[7].count, s.ALL_PMU[6].count); },
            "# average number of cycles from request to release of lmq"),
    average("PMU.LRQ_LIFETIME", [](const S& s) { return ratio_of(s.PMU_LRQ_tot, s.PMU_LRQ_num); },
            "# average number of cycles from allocate to release of real LRQs"),
    average("PMU.SRQ_LIFETIME", [](const S& s) { return ratio_of(s.PMU_SRQ_tot, s.PMU_SRQ_num); },
            "# average number of cycles from allocate to release of real SRQs"),
    one_line("PMU.LOAD_STORE_FORWARD", [](const S& s, int) { return low32(s.PMU_LOAD_ST_FOR); },
             "# number of load store forwards"),
    active_only("PMU.DEMAND_LOAD_MISS_L2_T%d",
                [](const S& s, int z) { return sum32(load_src(s, z, 1), load_src(s, z, 4), load_src(s, z, 7)); },
                "# number of demand loads that miss the L2 for thread %d"),
    active_only("PMU.DEMAND_LOAD_MISS_L3_T%d",
                [](const S& s, int z) { return sum32(load_src(s, z, 4), load_src(s, z, 7)); },
                "# number of demand loads that miss the L3 for thread %d"),
    per_thread("PMU.STORE_SENT_NEST_T%d",
               [](const S& s, int z) { return sum32(s.PMU_STORE_SEND[z][0].count, s.PMU_STORE_SEND[z][1].count); },
               "# number of store's who sent their data to the nest thread %d"),
    per_thread("PMU.STORE_MISS_L1_T%d", [](const S& s, int z) { return low32(s.PMU_STORE_SEND[z][0].count); },
               "# number of store's that missed the L1 thread %d"),
    per_thread("PMU.ISU.MISPRED_FLUSH_T%d", [](const S& s, int z) { return low32(s.POWER_FLUSH[z][5].count); },
               "# branch mipredict flush thread %d"),
    per_thread("PMU.ISU.MISPRED_BHT_FLUSH_T%d", [](const S& s, int z) { return low32(s.POWER_FLUSH[z][6].count); },
               "# branch mipredict bht flush thread %d"),
    per_thread("PMU.ISU.MISPRED_LNK_FLUSH_T%d", [](const S& s, int z) { return low32(s.POWER_FLUSH[z][7].count); },
               "# branch mipredict link stack flush thread %d"),
    per_thread("PMU.ISU.MISPRED_CNT_FLUSH_T%d", [](const S& s, int z) { return low32(s.POWER_FLUSH[z][8].count); },
               "# branch mipredict cnt cache flush thread %d"),
    per_thread("PMU.ISU.ANY_FLUSH_T%d", [](const S& s, int z) { return low32(s.any_flush_tr[z].count); },
               "# any flush thread %d"),
    per_thread("PMU.ITLB_UPDATE_T%d", [](const S& s, int z) { return low32(s.PMU_ITLB_UPDATE[z][0].count); },
               "# number of iTLB updated thread %d"),
    per_thread("PMU.ITLB_UPDATE_SRC_L2_T%d", [](const S& s, int z) { return low32(s.PMU_ITLB_UPDATE[z][1].count); },
               "# number of iTLB updated from L2 thread %d"),
    per_thread("PMU.ITLB_UPDATE_SRC_L3_T%d", [](const S& s, int z) { return low32(s.PMU_ITLB_UPDATE[z][2].count); },
               "# number of iTLB updated from L3 thread %d"),
    per_thread("PMU.ITLB_UPDATE_SRC_L3.1_T%d", [](const S& s, int z) { return low32(s.PMU_ITLB_UPDATE[z][3].count); },
               "# number of iTLB updated from L3.1 thread %d"),
    per_thread("PMU.ITLB_UPDATE_SRC_MEM_T%d", [](const S& s, int z) { return low32(s.PMU_ITLB_UPDATE[z][4].count); },
               "# number of iTLB updated from MEM thread %d"),
    per_thread("PMU.ITLB_UPDATE_PREFETCH_T%d", [](const S& s, int z) { return low32(s.PMU_ITLB_UPDATE[z][5].count); },
               "# number of iTLB prefetched thread %d"),
    per_thread("PMU.DTLB_UPDATE_T%d", [](const S& s, int z) { return low32(s.PMU_DTLB_UPDATE[z][0].count); },
               "# number of dTLB updated thread %d"),
    per_thread("PMU.DTLB_UPDATE_SRC_L2_T%d", [](const S& s, int z) { return low32(s.PMU_DTLB_UPDATE[z][1].count); },
               "# number of dTLB updated from L2 thread %d"),
    per_thread("PMU.DTLB_UPDATE_SRC_L3_T%d", [](const S& s, int z) { return low32(s.PMU_DTLB_UPDATE[z][2].count); },
               "# number of dTLB updated from L3 thread %d"),
    per_thread("PMU.DTLB_UPDATE_SRC_L3.1_T%d", [](const S& s, int z) { return low32(s.PMU_DTLB_UPDATE[z][3].count); },
               "# number of dTLB updated from L3.1 thread %d"),
    per_thread("PMU.DTLB_UPDATE_SRC_MEM_T%d", [](const S& s, int z) { return low32(s.PMU_DTLB_UPDATE[z][4].count); },
               "# number of dTLB updated from MEM thread %d"),
    per_thread("PMU.DTLB_UPDATE_PREFETCH_T%d", [](const S& s, int z) { return low32(s.PMU_DTLB_UPDATE[z][5].count); },
               "# number of dTLB prefetched thread %d"),
    per_thread("PMU.PIPELINE_EMPTY_T%d", [](const S& s, int z) { return low32(s.PMU_PIPELINE_EMPTY[z].count); },
               "# number cycle in which no itags used and no GCT slots used for thread %d"),
    per_thread("PMU.GCT_EMPTY_T%d", [](const S& s, int z) { return low32(s.PMU_GCT_EMPTY[z].count); },
               "# number cycle in which GCT slots used for thread %d (note for 2 cycles after empty->used we still "
               "count as empty"),
    per_thread("PMU.ICACHE_MISS_T%d", [](const S& s, int z) { return low32(icache(s, z, 2)); },
               "# number icache misses thread %d"),
    per_thread("PMU.DEMAND_ICACHE_WRITE_SRC_L2_T%d", [](const S& s, int z) { return low32(icache(s, z, 15)); },
               "# number demand icache line write from L2 thread %d"),
    one_line("PMU.EMPATH.L3noFINISH", [](const S& s, int) { return low32(s.POWER_EMPATCH_FIN); },
             "# number of cycles with an L3 miss outstanding and no finishes in a any unit"),
    one_line("PMU.EMPATH.L3noBUSY", [](const S& s, int) { return low32(s.POWER_EMPATCH_BUSY); },
             "# number of cycles with an L3 miss outstanding and no finishes in a any unit or fx/fp busy"),
    average("PMU.DEMAND_ICACHE_LATENCY_L2", [](const S& s) { return fetch_latency(s, 12); }, kFetchLatency),
    per_thread("PMU.DEMAND_ICACHE_WRITE_SRC_L3_T%d", [](const S& s, int z) { return low32(icache(s, z, 16)); },
               "# number demand icache line write from L3 thread %d"),
    average("PMU.DEMAND_ICACHE_LATENCY_L3", [](const S& s) { return fetch_latency(s, 13); }, kFetchLatency),
    per_thread("PMU.DEMAND_ICACHE_WRITE_SRC_L3.1_T%d", [](const S& s, int z) { return low32(icache(s, z, 17)); },
               "# number demand icache line write from L3.1 thread %d"),
    average("PMU.DEMAND_ICACHE_LATENCY_L3.1", [](const S& s) { return fetch_latency(s, 14); }, kFetchLatency),
    per_thread("PMU.DEMAND_ICACHE_WRITE_SRC_MEM_T%d", [](const S& s, int z) { return low32(icache(s, z, 18)); },
               "# number demand icache line write from mem thread %d"),
    average("PMU.DEMAND_ICACHE_LATENCY_MEM", [](const S& s) { return fetch_latency(s, 15); }, kFetchLatency),
    per_thread("PMU.DEMAND_ICACHE_WRITE_MISS_L2_T%d",
               [](const S& s, int z) { return sum32(icache(s, z, 16), icache(s, z, 17), icache(s, z, 18)); },
               "# number demand icache line write that missed L2 thread %d"),
    per_thread("PMU.DEMAND_ICACHE_WRITE_MISS_L3_T%d",
               [](const S& s, int z) { return sum32(icache(s, z, 17), icache(s, z, 18)); },
               "# number demand icache line write that missed L3 thread %d"),
    one_line("PMU.L2_DISPATCH_I", [](const S& s, int) { return low32(s.L1_5_PMU[0][0][0].count); },
             "# number of L2 dispatches for i-requests "),
    one_line("PMU.L2_DISPATCH_I_FAIL", [](const S& s, int) { return low32(s.L1_5_PMU[0][0][1].count); },
             "# number of L2 dispatches for i-requests that fail"),
    one_line("PMU.L2_DISPATCH_I_PASS", [](const S& s, int) { return low32(s.L1_5_PMU[0][0][2].count); },
             "# number of L2 dispatches for i-requests that succeed"),
    one_line("PMU.L2_DISPATCH_D", [](const S& s, int) { return low32(s.L1_5_PMU[0][1][0].count); },
             "# number of L2 dispatches for d-requests "),
    one_line("PMU.L2_DISPATCH_D_FAIL", [](const S& s, int) { return low32(s.L1_5_PMU[0][1][1].count); },
             "# number of L2 dispatches for d-requests that fail"),
    one_line("PMU.L2_DISPATCH_D_FAIL_LHS", [](const S& s, int) { return low32(s.L1_5_PMU[0][1][3].count); },
             "# number of L2 dispatches for d-requests that fail due to load hit store"),
    one_line("PMU.L2_DISPATCH_D_PASS", [](const S& s, int) { return low32(s.L1_5_PMU[0][1][2].count); },
             "# number of L2 dispatches for d-requests that succeed"),
    one_line("PMU.L2_DISPATCH_STORE", [](const S& s, int) { return low32(s.L1_5_PMU[0][2][0].count); },
             "# number of L2 dispatches for store requests "),
    one_line("PMU.L2_DISPATCH_STORE_FAIL", [](const S& s, int) { return low32(s.L1_5_PMU[0][2][1].count); },
             "# number of L2 dispatches for store requests that fail"),
    one_line("PMU.L2_DISPATCH_STORE_FAIL_CG", [](const S& s, int) { return low32(s.L1_5_PMU[0][2][3].count); },
             "# number of L2 dispatches for store requests that fail cg busy"),
    one_line("PMU.L2_DISPATCH_STORE_PASS", [](const S& s, int) { return low32(s.L1_5_PMU[0][2][2].count); },
             "# number of L2 dispatches for store requests that succeed"),
    one_line("PMU.RELOAD_BUS_I_COMING", [](const S& s, int) { return low32(s.ALL_PMU[0].count); },
             "# number of cycles reload coming for i-requests"),
    one_line("PMU.RELOAD_BUS_D_COMING", [](const S& s, int) { return low32(s.ALL_PMU[1].count); },
             "# number of cycles reload coming for d-requests"),
    one_line("PMU.RELOAD_BUS_I_VALID", [](const S& s, int) { return low32(s.ALL_PMU[2].count); },
             "# number of cycles reload valid for i-requests"),
    one_line("PMU.RELOAD_BUS_D_VALID", [](const S& s, int) { return low32(s.ALL_PMU[3].count); },
             "# number of cycles reload valid for d-requests"),
    one_line("PMU.RC_NOT_ALL_USED", [](const S& s, int) { return low32(s.ALL_PMU[4].count); },
             "# number of cycles not all rc machines used"),
    one_line("PMU.RC_ALL_USED", [](const S& s, int) { return low32(s.ALL_PMU[5].count); },
             "# number of cycles all rc machines used"),
    one_line("PMU.LSU0_LOAD_FINISH", [](const S& s, int) { return low32(s.FINISH_SUB[2][0][1].count); },
             "# number of loads finished on LSU0"),
    one_line("PMU.LSU1_LOAD_FINISH", [](const S& s, int) { return low32(s.FINISH_SUB[2][1][1].count); },
             "# number of loads finished on LSU1"),
    one_line("PMU.LSU2_LOAD_FINISH", [](const S& s, int) { return low32(s.FINISH_SUB[2][2][1].count); },
             "# number of loads finished on LSU2"),
    one_line("PMU.LSU3_LOAD_FINISH", [](const S& s, int) { return low32(s.FINISH_SUB[2][3][1].count); },
             "# number of loads finished on LSU3"),
};

// Sources 1, 4, 5 and 7 are the ones load_src reads for L3, L3.1, L2 and memory. From 8 on, the
// code is the index in six binary digits, so 24 goes with 011000; below that it is not, as 4 goes
// with 001001 and 1 and 5 carry names, so the code cannot be worked out from the index. The
// indexes have gaps, so a row's position is not its source number. Each explanation ends in "for",
// which leaves the rest of the phrase to the printer.
constexpr LineSource kLineSources[] = {
    {1, "L3_CORE", "# number of lines returned from L3 of core for"},
    {4, "001001", "# number of lines returned on chip early L3 itvn for"},
    {5, "L2_CORE", "# number of lines returned from L2 of core for"},
    {7, "001011", "# number of lines returned on chip memory for"},
    {8, "001000", "# number of lines returned on chip early L2 itvn for"},
    {10, "001010", "# number of lines returned on chip early L4 hit for"},
    {12, "001100", "# number of lines returned on chip late L2 itvn for"},
    {13, "001101", "# number of lines returned on chip late L3 itvn for"},
    {14, "001110", "# number of lines returned on chip late L4 hit for"},
    {24, "011000", "# number of lines returned off chip on-node early L2 itvn for"},
    {25, "011001", "# number of lines returned off chip on-node early L3 itvn for"},
    {26, "011010", "# number of lines returned off chip on-node early L4 hit for"},
    {27, "011011", "# number of lines returned off chip on-node memory for"},
    {28, "011100", "# number of lines returned off chip on-node late L2 itvn for"},
    {29, "011101", "# number of lines returned off chip on-node late L3 itvn for"},
    {30, "011110", "# number of lines returned off chip on-node late L4 hit for"},
    {40, "101000", "# number of lines returned off node early L2 itvn for"},
    {41, "101001", "# number of lines returned off node early L3 itvn for"},
    {42, "101010", "# number of lines returned off node early L4 itvn for"},
    {43, "101011", "# number of lines returned off node memory for"},
    {44, "101100", "# number of lines returned off node late L2 itvn for"},
    {45, "101101", "# number of lines returned off node late L3 itvn for"},
    {46, "101110", "# number of lines returned off node late L4 itvn for"},
};

}  // namespace

// The span holds only a pointer and a length; the rows stay in the static array above, which lasts
// for the whole run. The length follows the array, so adding a row needs no count changed. A const
// at namespace scope is private to its file unless an extern declaration comes first, so other
// files depend on the header included above for access to this name.
const std::span<const PmuEvent> pmu_events{kEvents};
// Exposed in the same way, with the rows in ascending order of index.
const std::span<const LineSource> line_sources{kLineSources};

}  // namespace stats
