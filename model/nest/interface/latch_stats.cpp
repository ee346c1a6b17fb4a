// The latch's occupancy samples: per core queue, L1.5 request queue, store
// queue and gathering records, the all-threads row and each thread's row;
// and the use of the L1.5 RC machines. The rows are read only by the detailed
// report and the PMU statistics, which print only with an access code:
// without one nothing is sampled.
#include <cstdint>

#include "model/common/block_walk.hpp"
#include "model/nest/any_set.hpp"
#include "model/nest/interface/latch.hpp"
#include "stats/pending_samples.hpp"
#include "stats/report_gates.hpp"

namespace model::nest_interface {
namespace {

constexpr int kMaxThreads = 8;

// Entries of one table counted per thread; threads outside the run's are
// not counted.
struct PerThread {
  std::int64_t threads;
  std::int64_t n[kMaxThreads] = {};

  void add(std::int64_t thread) {
    if (thread >= 0 && thread < threads) ++n[thread];
  }
  // Counts each thread's number in its row of histogram `kind`.
  void count_rows(stat_& st, int kind) const {
    for (std::int64_t j = 0; j < threads; ++j) count(bucket(st.CLQ_RUVAN[j][kind], n[j]));
  }
};

// The threads whose rows count.
std::int64_t counted_threads() {
  const std::int64_t all = all_threads_row();
  return all < kMaxThreads ? all : kMaxThreads;
}

PerThread per_thread() { return {counted_threads()}; }

// The samples of idle tables. An idle table's sample adds one to the same
// entries every cycle (the empty bucket of each of its rows), so the samples
// are counted here and added to the entries when a reader of the rows asks
// (stats::add_pending_samples) or the rows they count in change.
struct IdleSamples {
  stat_* st = nullptr;
  std::int64_t all = 0, threads = 0;  // the all-threads row and the thread rows counted
  std::int64_t core_queues = 0;       // every core queue empty
  std::int64_t rc_queue = 0;          // the L1.5 request queue empty
  std::int64_t store_queue = 0;       // the L1.5 store queue empty
  std::int64_t machines = 0;          // no RC machine with a command or a castout
};
constinit IdleSamples idle;

// Adds n to the empty bucket of kinds first to last, in the all-threads row
// and in each thread's row.
void add_empty(stat_& st, const IdleSamples& s, int first, int last, std::int64_t n) {
  for (int kind = first; kind <= last; ++kind) {
    st.CLQ_RUVAN[s.all][kind][0].count += n;
    for (std::int64_t j = 0; j < s.threads; ++j) st.CLQ_RUVAN[j][kind][0].count += n;
  }
}

void add_idle_samples() {
  IdleSamples& s = idle;
  if (s.st == nullptr) return;
  stat_& st = *s.st;
  add_empty(st, s, 0, 12, s.core_queues);
  add_empty(st, s, 13, 13, s.rc_queue);
  add_empty(st, s, 14, 14, s.store_queue);
  add_empty(st, s, 15, 18, s.rc_queue);
  for (int k = 0; k < 9; ++k) st.L15_RC[k][0].count += s.machines;
  st.ALL_PMU[4].count += s.machines;  // not every machine busy
  s.core_queues = s.rc_queue = s.store_queue = s.machines = 0;
}

const bool kept = stats::keeps_pending_samples(&add_idle_samples);

// The idle samples counting in the rows of st.
IdleSamples& idle_samples(stat_& st) {
  IdleSamples& s = idle;
  const std::int64_t all = all_threads_row(), threads = counted_threads();
  if (s.st != &st || s.all != all || s.threads != threads) {
    add_idle_samples();
    s.st = &st;
    s.all = all;
    s.threads = threads;
  }
  return s;
}

// Core queues 0 to 12. A queue keeps its requests at the indices below its
// request count; the entries above are empty.
void sample_core_queues(const gps& g, stat_& st) {
  bool empty = true;
  for (int queue = 0; queue <= 12; ++queue) empty &= g.core_queue[queue].request_num <= 0;
  if (empty) {
    ++idle_samples(st).core_queues;
    return;
  }
  const std::int64_t all = all_threads_row(), threads = counted_threads();
  for (int queue = 0; queue <= 12; ++queue) {
    const Core_queue_tag& q = g.core_queue[queue];
    count(bucket(st.CLQ_RUVAN[all][queue], q.request_num));
    if (q.request_num <= 0) {  // every thread's row counts none
      for (std::int64_t j = 0; j < threads; ++j) count(st.CLQ_RUVAN[j][queue][0]);
      continue;
    }
    PerThread p = per_thread();
    for (std::int64_t k = 0; k < q.request_num && k < kQueueRoom; ++k)
      if (q.request[k].cmd != 0) p.add(q.request[k].thread_id);
    p.count_rows(st, queue);
  }
}

// The L1.5 request queue: kind 13, and kinds 15 to 18 by command 8, 9, 10, 14.
void sample_rc_queue(const gps& g, stat_& st) {
  if (g.rc_request_num <= 0) {
    ++idle_samples(st).rc_queue;
    return;
  }
  constexpr std::int64_t kCommands[] = {8, 9, 10, 14};
  const std::int64_t all = all_threads_row();
  count(bucket(st.CLQ_RUVAN[all][13], g.rc_request_num));
  PerThread in_use = per_thread();
  PerThread by_cmd[4] = {per_thread(), per_thread(), per_thread(), per_thread()};
  std::int64_t totals[4] = {};
  // The queue holds its requests below its request count: a request is
  // appended there and a removal moves the later ones down and frees the
  // place left over, so the entries above are empty.
  const std::int64_t held = g.rc_request_num < size_of(g.rc_queue) ? g.rc_request_num : size_of(g.rc_queue);
  for (std::int64_t k = 0; k < held; ++k) {
    const Request_tag& r = g.rc_queue[k];
    if (r.cmd == 0) continue;
    in_use.add(r.thread_id);
    for (int k = 0; k < 4; ++k)
      if (r.cmd == kCommands[k]) {
        ++totals[k];
        by_cmd[k].add(r.thread_id);
      }
  }
  for (int k = 0; k < 4; ++k) count(bucket(st.CLQ_RUVAN[all][15 + k], totals[k]));
  in_use.count_rows(st, 13);
  for (int k = 0; k < 4; ++k) by_cmd[k].count_rows(st, 15 + k);
}

// The L1.5 store queue: kind 14. A queue without a count is mostly empty:
// the union tells. A queue in use is walked by blocks, which pass over the
// empty ones.
void sample_store_queue(const gps& g, stat_& st) {
  if (g.L1_5_store_q_num <= 0 && !any_set(g.L1_5_store_q, &Request_tag::cmd)) {
    ++idle_samples(st).store_queue;
    return;
  }
  count(bucket(st.CLQ_RUVAN[all_threads_row()][14], g.L1_5_store_q_num));
  PerThread stores = per_thread();
  visit_busy_blocks<8>(g.L1_5_store_q, &Request_tag::cmd, [&stores](const Request_tag& r) {
    if (r.cmd != 0) stores.add(r.thread_id);
  });
  stores.count_rows(st, 14);
}

// An RC machine with a store's command.
bool store_machine(const Request_tag& m) { return m.cmd != 0 && m.ciu_queue == 0; }

// The L1.5 RC machines in use, by the queue their request came from.
void sample_machines(const gps& g, stat_& st) {
  std::int64_t busy = 0, loads = 0, stores = 0, fetches = 0, prefetch_reads = 0, inst_prefetches = 0,
               suspended = 0, busy_castouts = 0, castouts = 0;
  // A machine without a command or a castout counts in no kind.
  if (!any_set(g.rc_L1_5, &Request_tag::cmd) && !any_set(g.rc_L1_5, &Request_tag::cast_out)) {
    ++idle_samples(st).machines;
  } else {
    for (const Request_tag& m : g.rc_L1_5) {
      if (m.cast_out != 0) ++castouts;
      if (m.cmd == 3 && m.PF != 0) ++prefetch_reads;
      stores += store_machine(m);
      if (m.cmd == 0) continue;
      ++busy;
      loads += m.ciu_queue == kLoadQueue;
      fetches += m.ciu_queue == kFetchQueue;
      inst_prefetches += m.ciu_queue == kInstPrefetchQueue;
      suspended += m.ciu_queue == kSuspendedQueue;
      busy_castouts += m.cast_out != 0;
    }
    const std::int64_t samples[] = {busy,      loads,         stores,  fetches, prefetch_reads, inst_prefetches,
                                    suspended, busy_castouts, castouts};
    for (int k = 0; k < 9; ++k) count(bucket(st.L15_RC[k], samples[k]));
    count(st.ALL_PMU[busy == size_of(g.rc_L1_5) ? 5 : 4]);
  }
}

// Nothing in the model writes the gathering records: they hold what the
// parameter file set. Their count by thread is taken at the first sample of
// a nest, and at one that does not follow the previous sample by one cycle
// (a new run), and kept for the samples that follow.
struct GatheringCount {
  const gps* nest = nullptr;
  std::int64_t sampled = 0;
  PerThread by_thread{0};
};
GatheringCount gathering_count;

const PerThread& gathering_by_thread(const gps& g, std::int64_t t) {
  GatheringCount& c = gathering_count;
  if (c.nest != &g || t != c.sampled + 1 || c.by_thread.threads != counted_threads()) {
    c.nest = &g;
    c.by_thread = per_thread();
    if (any_set(g.gather_request, &Request_tag::cmd))
      for (const Request_tag& r : g.gather_request)
        if (r.cmd != 0) c.by_thread.add(r.thread_id);
  }
  c.sampled = t;
  return c.by_thread;
}

}  // namespace

void sample_queues(Nest& n) {
  if (!stats::access_code_given()) return;
  sample_core_queues(*n.g, *n.st);
  count(bucket(n.st->L2_PRE_MACH, n.g->pf2_num));
  sample_rc_queue(*n.g, *n.st);
  sample_store_queue(*n.g, *n.st);
  sample_machines(*n.g, *n.st);
}

void sample_gathering(Nest& n) {
  if (!stats::access_code_given()) return;
  const gps& g = *n.g;
  count(bucket(n.st->CLQ_RUVAN[all_threads_row()][19], g.gather_request_num));
  gathering_by_thread(g, now()).count_rows(*n.st, 19);
}

}  // namespace model::nest_interface
