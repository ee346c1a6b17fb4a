// Sampling, last part: the rename map, miss work, branch queue, PMU counting,
// processor-utilisation split, the power vector, occupancy of the queues and
// tables, issue windows and pools. The thread priority words, which nothing
// reads, are not kept.
// The rows that only the detailed report reads are left alone in a run
// without an access code (Sampled::detail), the walks behind them too.
#pragma once

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "model/common/rolled_clear.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/front/fetch_stats/fx_rename_count.hpp"
#include "model/front/fetch_stats/issue_windows.hpp"
#include "model/front/fetch_stats/sampling.hpp"
#include "model/front/fetch_stats/steady_rows.hpp"
#include "model/front/fetch_stats/thread_use_runs.hpp"
#include "model/front/fetch_stats/umapper_count.hpp"
#include "model/lsu/prefetch/stream_writes.hpp"
#include "model/mapper/dispatch/gct_sets.hpp"
#include "model/mapper/issue/fx_queue.hpp"
#include "model/nest/l1d_receive/lmq_empty.hpp"
#include "model/nest/translation/emq_mark.hpp"
#include "stats/pending_samples.hpp"
#include "support/power/power_vectors.hpp"

namespace model::fetch_stats {

namespace {

constexpr std::int64_t kGprRenameBase = 72;
// The rename pools' thread groups (one with one thread).
constexpr std::int64_t kRenameGroups = std::extent_v<decltype(mapper::gpr_used)>;
static_assert(std::extent_v<decltype(mapper::fpr_used)> == kRenameGroups &&
              std::extent_v<decltype(mapper::vmx_used)> == kRenameGroups &&
              std::extent_v<decltype(mapper::gpr_issue_rtag)> == kRenameGroups &&
              std::extent_v<decltype(mapper::fpr_issue_rtag)> == kRenameGroups);

// The per-thread histograms' rows: one per thread and the total.
constexpr std::int64_t kThreadRows = std::extent_v<decltype(stat_::LMQ)>;
static_assert(std::extent_v<decltype(stat_::LMQ_L15_miss)> == kThreadRows &&
              std::extent_v<decltype(stat_::LMQ_L2_miss)> == kThreadRows &&
              std::extent_v<decltype(stat_::PRQ)> == kThreadRows);

bool pmu_counting(const Sampled& s) {
  return s.st.pmu_start_time != 0 && static_cast<std::uint64_t>(s.now) >= static_cast<std::uint64_t>(s.st.pmu_start_time);
}

// Returns the finishes of every thread this cycle: they add to the miss work
// of the calling unit's misses, in the occupancy's walk of the miss queue.
std::int64_t sample_rename_map_and_branches(Sampled& s) {
  stat_& st = s.st;
  if (s.detail) [[unlikely]]
    below(st.UMAP, held_umapper_entries(s.map, s.now), 1024);
  std::int64_t finished = 0;
  for (const Count_tag& f : st.any_finish_tr) finished += f.count;
  clear(st.any_finish_tr, st.uniq_issue);
  if (s.bru.cosk_ght_powered_off != 0) ++st.BHT_ACC[2].count;
  if (s.power) [[unlikely]] {
    capped(st.POWER_BIQ_ALLOC, st.biq_allocate, 2);
    capped(st.POWER_BRS_PER_FETCH, st.brs_per_fetch_grup, 8);
  }
  st.biq_allocate = st.brs_per_fetch_grup = 0;
  if (s.detail) [[unlikely]] {
    const std::int64_t renames =
        kGprRenameBase + st.GPR_POST_FIN + held_fx_renames(s.map, issue::queue_floor(s.map), s.now);
    if (renames <= 99) sample(st.GPR_RENAMES, renames);
  }
  return finished;
}

// One walk of the completion table for what the PMU and the occupancy
// histograms read of it.
struct CmplCensus {
  bool free_entry = false;       // an entry not valid and ready
  bool full_of_singles = false;  // every entry valid, each a single group
  std::int64_t valid = 0, single = 0, pairs = 0, triples = 0;  // the detailed report's counts
};

// Out of line: only a run with an access code takes it each cycle.
[[gnu::noinline]] CmplCensus take_cmpl_census(const Sampled& s) {
  CmplCensus c;
  for (const Cmpl_tag& e : s.map.cmpl) {
    c.free_entry = c.free_entry || (e.valid != 1 && e.ready_time <= s.now);
    if (e.valid == 0) continue;
    ++c.valid;
    if (e.grup_cnt < 2) ++c.single;
    else if (e.grup_cnt == 2) ++c.pairs;
    else if (e.grup_cnt == 3) ++c.triples;
  }
  c.full_of_singles = c.valid == static_cast<std::int64_t>(std::size(s.map.cmpl)) && c.single == c.valid;
  return c;
}

// The entry where the PMU census last found a free entry, which the next
// census tests first. Any entry of the table will do: it only spares a look
// at the kept sets.
constinit std::size_t pmu_census_stop = GctSets::kEntries - 1;

// The PMU's two flags alone. An entry not valid (0) whose ready cycle has
// come sets the first and clears the second, and stays so until it is taken.
// The census tests first the entry where it last found one, most often such
// an entry: entries are taken from the first free one, so the last free entry
// of the table stays free longest. Otherwise it reads the table's kept sets
// (GctSets): the second flag is that every entry is a valid single group, and
// of the entries not valid only the ready times are read, from the last down.
CmplCensus pmu_flags(const Sampled& s) {
  const Cmpl_tag& stop = s.map.cmpl[pmu_census_stop];
  if (stop.valid == 0 && stop.ready_time <= s.now) return {.free_entry = true};
  const GctSets::Sets& sets = GctSets::of(s.map);
  CmplCensus c{.full_of_singles = sets.not_single == 0};
  for (std::uint32_t left = sets.not_valid; left != 0;) {
    const int k = std::bit_width(left) - 1;
    left &= ~(std::uint32_t{1} << k);
    if (s.map.cmpl[k].ready_time <= s.now) {
      pmu_census_stop = static_cast<std::size_t>(k);
      c.free_entry = true;
      break;
    }
  }
  return c;
}

CmplCensus take_pmu_census(const Sampled& s) {
  const CmplCensus c = pmu_flags(s);
#ifndef NDEBUG
  const CmplCensus walked = take_cmpl_census(s);
  assert(c.free_entry == walked.free_entry && c.full_of_singles == walked.full_of_singles);
#endif
  return c;
}

// The per-cycle counters the PMU rows sum, side by side: cleared as one span.
constexpr Field kPmuCounters[] = {
    CORVANE_FIELD(stat_, dispatched_ppc),
    CORVANE_FIELD(stat_, completed_ppc),
    CORVANE_FIELD(stat_, dispatch_reject),
    CORVANE_FIELD(stat_, load_checks_L1),
    CORVANE_FIELD(stat_, load_miss_L1),
    CORVANE_FIELD(stat_, store_checks_L1),
};

void count_pmu(Sampled& s, const CmplCensus& cmpl) {
  stat_& st = s.st;
  if (pmu_counting(s)) {
    ++st.PMU[0][0].count;
    if (!cmpl.free_entry) ++st.PMU[0][11].count;
    for (int t = 0; t < fetch::kBuild.threads; ++t) {
      st.PMU[t][1].count += st.dispatched_ppc[t].count;
      st.PMU[t][2].count += st.completed_ppc[t].count;
      st.PMU[t][3].count += st.dispatch_reject[t].count;
      st.PMU[t][4].count += st.load_checks_L1[t].count;
      st.PMU[t][5].count += st.load_miss_L1[t].count;
      st.PMU[t][6].count += st.store_checks_L1[t].count;
    }
  }
  clear_fields<kPmuCounters>(st);
}

// Dispatch cycles go to the dispatching thread; idle cycles alternate between
// threads 0 and 1 in PURR50 and go to the last dispatching thread (thread
// number + 1) in PURRlast, none while that names no thread.
void split_utilisation(stat_& st) {
  const std::int64_t d = st.thread_dispatched;
  if (d > 0) {
    ++st.PURR50[d - 1].count;
    ++st.PURRlast[d - 1].count;
  } else {
    ++st.PURR50[st.last_thread_counted].count;
    if (st.last_thread_dispatched > 0) ++st.PURRlast[st.last_thread_dispatched - 1].count;
    st.last_thread_counted = st.last_thread_counted == 0 ? 1 : 0;
  }
  st.thread_dispatched = 0;
  st.dispatched_flushed_cr[0].count = st.dispatched_flushed_cr[1].count = 0;
}

// The vector reads rows whose samples may be booked: they are added first.
void write_power_vector(const Sampled& s) {
  if (s.st.power_scroll2 == 0 || !cycle_within(s.st.scroll_begin2, s.st.scroll_end2)) return;
  stats::add_pending_samples();
  write_power_scroll();
}

// A per-thread occupancy histogram of the threads in use with the total over
// them (n samples of each). The threads in use are at most the build's (the
// start stops on more): with that bound the one-thread build's walk is one
// test, not a loop.
template <std::size_t Rows, std::size_t N, class Value>
void per_thread(int traces, Count_tag (&h)[Rows][N], std::int64_t bound, Value value, std::int64_t n = 1) {
  std::int64_t total = 0;
  const int threads = std::min(traces, fetch::kBuild.threads);
  for (int t = 0; t < threads; ++t) {
    const std::int64_t v = value(t);
    below(h[t], v, bound, n);
    total += v;
  }
  below(h[traces], total, bound, n);
}

// The prefetch machines and streams, the translation misses, and each
// thread's miss-queue entries missing the L1.5 and the L2 and its prefetch
// streams: values that stay the same for long stretches (all the time while
// nothing misses), sampled as steady rows. A run uses at most the build's
// threads, each with a place of its own (the total is worked out when the
// run is added). Their places in the values:
constexpr std::size_t kThreadPlaces = fetch::kBuild.threads;
static_assert(kThreadPlaces < kThreadRows, "the histograms' total row follows the threads'");
enum MissValue : std::size_t {
  kTraces,          // the threads in use
  kMachines,        // L1 prefetch machines counting
  kOfType1,         // of them of prefetch type 1
  kOfType2,         // of type 2
  kStreams,         // valid prefetch streams
  kErats,           // ERAT-miss queue entries held
  kGpsPrefetches,   // prefetches queued for the nest
  kL15Misses,       // by thread, kThreadPlaces places
  kL2Misses = kL15Misses + kThreadPlaces,
  kPrqStreams = kL2Misses + kThreadPlaces,
  kMissValues = kPrqStreams + kThreadPlaces
};
using MissValues = std::int64_t[kMissValues];

void add_prefetches_and_misses(stat_& st, const MissValues& v, std::int64_t n) {
  const int traces = static_cast<int>(v[kTraces]);
  sample(st.PREF_MACH[2], v[kMachines], n);
  sample(st.PREF_MACH[0], v[kOfType1], n);
  sample(st.PREF_MACH[1], v[kOfType2], n);
  sample(st.DCP, v[kStreams], n);
  sample(st.EMQ, v[kErats], n);
  capped(st.PREFETCH_GPS_CLQ, v[kGpsPrefetches], 9, n);
  per_thread(traces, st.LMQ_L15_miss, 50, [&](int t) { return v[kL15Misses + t]; }, n);
  per_thread(traces, st.LMQ_L2_miss, 50, [&](int t) { return v[kL2Misses + t]; }, n);
  per_thread(traces, st.PRQ, 50, [&](int t) { return v[kPrqStreams + t]; }, n);
  std::int64_t streams = 0;
  for (int t = 0; t < traces; ++t) streams += v[kPrqStreams + t];
  below(st.FDCP, streams, 20, n);
}

// The XER and non-renamed pools, the vector rename pools and the vector issue
// queues: steady outside vector code.
enum PoolValue : std::size_t {
  kXer,
  kNon,
  kVmxStore,
  kVmxPermute,
  kVmxSimple,
  kVmxComplex,
  kVmxFloat,
  kVmxPools,  // by rename group, kRenameGroups places
  kPoolValues = kVmxPools + kRenameGroups
};
using PoolValues = std::int64_t[kPoolValues];

void add_pools(stat_& st, const PoolValues& v, std::int64_t n) {
  below(st.XER, v[kXer], 100, n);
  below(st.NON, v[kNon], 100, n);
  for (std::int64_t g = 0; g < kRenameGroups; ++g) below(st.VMX[g], v[kVmxPools + g], 200, n);
  const std::int64_t store = v[kVmxStore], permute = v[kVmxPermute], simple = v[kVmxSimple];
  const std::int64_t complex = v[kVmxComplex], flt = v[kVmxFloat];
  below(st.VMX_iss_st, store, 32, n);
  below(st.VMX_iss_pr, permute, 32, n);
  below(st.VMX_iss_sm, simple, 32, n);
  below(st.VMX_iss_cx, complex, 32, n);
  below(st.VMX_iss_ft, flt, 32, n);
  below(st.VMX_iss_sh, store + simple + complex + flt, 32, n);
  below(st.VMX_iss_sg, permute, 32, n);
}

constinit SteadyRows<kMissValues> prefetches_and_misses{&add_prefetches_and_misses};
constinit SteadyRows<kPoolValues> pools{&add_pools};

// The four- and eight-thread builds sample each thread's completion-table,
// LRQ and SRQ use as runs, in one walk of the threads; the others sample
// each cycle's uses: with one or two threads the runs spare too few lines to
// pay for the walk's call and code.
constexpr bool kThreadUseRuns = kThreadPlaces >= 4;
constinit ThreadUseRuns<kThreadPlaces> thread_use_runs;

void add_steady_runs() {
  prefetches_and_misses.add_run();
  pools.add_run();
  if constexpr (kThreadUseRuns) thread_use_runs.add_runs();
}

const bool kept = stats::keeps_pending_samples(&add_steady_runs);

// The finishes of the cycle add to the miss work of the calling unit's misses.
bool takes_miss_work(const Sampled& s, const LMQ_tag& q) { return q.using_ != 0 && q.trace_lmq == s.self; }

// The miss work alone, where the miss queue's occupancy is not sampled: only
// the entries the receive agent's mark holds may be in use.
void add_miss_work(Sampled& s, std::int64_t finished) {
  if (finished == 0) return;
  constexpr std::size_t kEntries = std::extent_v<decltype(L1Dcache::LMQ)>;
  static_assert(kEntries <= 32);
  const std::uint32_t all = static_cast<std::uint32_t>((std::uint64_t{1} << kEntries) - 1);
  for (std::uint32_t may = nest_return::LmqInUse::maybe(&s.dc) & all; may != 0; may &= may - 1) {
    LMQ_tag& q = s.dc.LMQ[std::countr_zero(may)];
    if (takes_miss_work(s, q)) q.miss_work += finished;
  }
}

// Without an access code only the rows the summary reads are sampled.
void sample_thread_occupancy(Sampled& s, const CmplCensus& cmpl, std::int64_t finished, MissValues& misses) {
  stat_& st = s.st;
  const mapper& map = s.map;
  L1Dcache& dc = s.dc;
  if constexpr (kThreadUseRuns) {
    const ThreadUses total = thread_use_runs.sample(st, s.traces, [&](int t) {
      return ThreadUses{map.flush[t].gct_used, map.flush[t].lrq_used, dc.complete[t].srq_used};
    });
    add_thread_uses(st, s.traces, total);
  } else {
    per_thread(s.traces, st.CMPL, 1024, [&](int t) { return map.flush[t].gct_used; });
    per_thread(s.traces, st.LRQ, 200, [&](int t) { return map.flush[t].lrq_used; });
    per_thread(s.traces, st.SRQ, 200, [&](int t) { return dc.complete[t].srq_used; });
  }
  count_when(st.PMU[0][10], pmu_counting(s) & cmpl.full_of_singles);
  if (!s.detail) [[likely]]
    return add_miss_work(s, finished);

  per_thread(s.traces, st.EAT, 50, [&](int t) {
    std::int64_t n = 0;
    for (const Eat_tag& e : map.complete[t].eat) n += e.iid != 0;
    return n;
  });
  std::int64_t stores = 0;
  for (int t = 0; t < s.traces; ++t) stores += dc.core_store_q[t].request_num;
  ++st.store_queue[stores < 50 ? stores : 50].count;
  ++st.store_queue[51].count;
  st.store_queue[52].count += stores;
  below(st.CMPL_PHY[0], cmpl.valid, 1024);
  below(st.CMPL_PHY[1], cmpl.single, 1024);
  below(st.CMPL_PHY[2], cmpl.pairs, 1024);
  below(st.CMPL_PHY[3], cmpl.triples, 1024);
  per_thread(s.traces, st.LRQR, 200, [&](int t) { return map.flush[t].r_lrq_used; });
  per_thread(s.traces, st.SRQR, 200, [&](int t) { return dc.complete[t].r_srq_used; });
  // The miss queue's entries of each thread in use: held, missing the L1.5,
  // missing the L2; one walk for the three and the miss work.
  std::int64_t held[kThreadRows] = {};
  std::int64_t* const l15_misses = &misses[kL15Misses];
  std::int64_t* const l2_misses = &misses[kL2Misses];
  for (LMQ_tag& q : dc.LMQ) {
    if (q.using_ == 0 && q.dealloc_time < s.now) continue;  // counts in none of the three, no miss work
    if (finished != 0 && takes_miss_work(s, q)) q.miss_work += finished;
    if (q.trace_lmq < 0 || q.trace_lmq >= s.traces) continue;
    const std::int64_t t = q.trace_lmq;
    held[t] += q.using_ != 0 || q.dealloc_time >= s.now;
    l15_misses[t] += q.using_ != 0 && q.nest_status > 3 && q.nest_status != 7;
    l2_misses[t] += q.using_ != 0 && q.L2_miss_pending != 0;
  }
  per_thread(s.traces, st.LMQ, 50, [&](int t) { return held[t]; });
}

// The valid prefetch streams of each thread in use, counted in one walk,
// unrolled in full (most streams are valid once the run has warmed up), only
// after a write of a stream's valid mark or thread (prefetch::StreamWrites),
// or for another cache or count of threads; the count is kept between. With
// at least one thread in use a thread number below 0 fails the unsigned test
// too.
struct StreamCount {
  std::int32_t serial = 0;  // the cache's creation serial; serials start at 1
  std::uint64_t traces = 0;
  std::int64_t of_thread[kThreadPlaces] = {};
};
constinit StreamCount stream_count;

// Out of line: most cycles keep the count, and the walk's code would lie
// between the lines of the cycle's path.
[[gnu::noinline]] void recount_prefetch_streams(const L1Dcache& dc, std::uint64_t traces) {
  StreamCount& c = stream_count;
  c = {serial_of(&dc), traces, {}};
#pragma clang loop unroll(full)
  for (const Tessel_prq_tag& p : dc.tessel_prq)
    if (p.valid != 0 && static_cast<std::uint64_t>(p.last_trace) < traces) ++c.of_thread[p.last_trace];
}

void count_prefetch_streams(const Sampled& s, MissValues& misses) {
  const StreamCount& c = stream_count;
  const auto traces = static_cast<std::uint64_t>(s.traces);
  const bool written = prefetch::StreamWrites::take();
  if (written || c.serial != serial_of(&s.dc) || c.traces != traces) recount_prefetch_streams(s.dc, traces);
  std::copy(std::begin(c.of_thread), std::end(c.of_thread), &misses[kPrqStreams]);
}

// The prefetch machines and streams, the two threads' completion-table and
// FX issue queue use side by side, the issue total and the rename pool.
void sample_detailed_queues(Sampled& s, MissValues& misses) {
  stat_& st = s.st;
  const mapper& map = s.map;
  for (const L1_prefetch_machine_tag& m : s.dc.L1_prefetch_machine) {
    if (m.count == 0) continue;
    ++misses[kMachines];
    misses[kOfType1] += m.prefetch_type == 1;
    misses[kOfType2] += m.prefetch_type == 2;
  }
  const std::int64_t gct0 = map.flush[0].gct_used, gct1 = map.flush[1].gct_used;
  if (gct0 < 49 && gct1 < 49 && gct0 >= 0 && gct1 >= 0) ++st.CMPL_CMPL[gct0][gct1].count;
  const std::int64_t fxq0 = map.flush[0].fx_issue_q, fxq1 = map.flush[1].fx_issue_q;
  if (fxq0 < 49 && fxq1 < 49 && fxq0 >= 0 && fxq1 >= 0) ++st.FXIS_FXIS[fxq0][fxq1].count;
  below(st.CUM_ISSUE, st.cum_issue, 20);
  sample(st.REN, st.lj_rename_pool);
  for (const PS_tag& p : s.dc.PS) misses[kStreams] += p.valid != 0;
}

// The first issue rename tag of each group: held by an operation or up to its
// ready cycle.
void sample_issue_rtags(Sampled& s) {
  const auto held = [&](const Gpr_issue_rtag_tag& r) { return r.iid != 0 || r.ready_time > s.now; };
  for (std::int64_t g = 0; g < kRenameGroups; ++g) {
    ++s.st.GPR_ISSUER[g][held(s.map.gpr_issue_rtag[g][0]) ? 1 : 0].count;
    ++s.st.FPR_ISSUER[g][held(s.map.fpr_issue_rtag[g][0]) ? 1 : 0].count;
  }
}

void sample_queues_and_pools(Sampled& s, MissValues& misses) {
  stat_& st = s.st;
  const mapper& map = s.map;
  misses[kTraces] = s.traces;
  if (s.power) [[unlikely]]
    sample_issue_windows(st, s.now);
  if (s.detail) [[unlikely]]
    sample_detailed_queues(s, misses);
  st.cum_issue = 0;
  for (int k = 0; k < 5; ++k) sample(st.BIQ[k][s.traces], s.bru.shared_biqs[k].count);
  misses[kGpsPrefetches] = st.dq_prefetch_count;
  if (!translation::NoEmqEntry::known(&s.dc))
    for (const Emq_tag& e : s.dc.emq) misses[kErats] += e.iid != 0;
  prefetches_and_misses.sample(st, misses);
  below(st.CR, map.cr_used, 100);
  below(st.FPSCR, map.fpscr_used, 100);
  below(st.LKCT, map.lkct_used, 50);
  PoolValues pool = {map.xer_used,
                     map.non_used,
                     map.vmx_issue_store_used,
                     map.vmx_issue_permute_used,
                     map.vmx_issue_simple_used,
                     map.vmx_issue_complex_used,
                     map.vmx_issue_float_used};
  for (std::int64_t g = 0; g < kRenameGroups; ++g) {
    below(st.GPR[g], map.gpr_used[g].count, 200);
    below(st.FPR[g], map.fpr_used[g].count, 200);
    pool[kVmxPools + g] = map.vmx_used[g].count;
  }
  if (s.detail) [[unlikely]]
    sample_issue_rtags(s);
  pools.sample(st, pool);
  below(st.AOPS, st.aops, 200);
  below(st.OPS, st.ops, 200);
}

[[gnu::always_inline]] inline void sample_occupancy(Sampled& s) {
  const std::int64_t finished = sample_rename_map_and_branches(s);
  // The census serves the detailed report and the PMU.
  const CmplCensus cmpl = s.detail         ? take_cmpl_census(s)
                          : pmu_counting(s) ? take_pmu_census(s)
                                            : CmplCensus{};
  count_pmu(s, cmpl);
  split_utilisation(s.st);
  write_power_vector(s);
  MissValues misses = {};
  sample_thread_occupancy(s, cmpl, finished, misses);
  count_prefetch_streams(s, misses);
  sample_queues_and_pools(s, misses);
}

}  // namespace

}  // namespace model::fetch_stats
