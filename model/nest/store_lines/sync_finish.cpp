// A sync finishes in the L1.5 once no older store is left: six cycles after
// the first pass that may finish it, its entry is emptied, its two credits
// (one in the four-thread build) go back to the core, every store becomes
// eligible again and a heavyweight sync waits for its acknowledgement in the
// sync queue. Beside stage 0's own drain, four alternative drains take the
// older stores into a stage-1 slot before finishing the sync.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/store_queue/store_queue.hpp"

namespace model::store_lines {
namespace {

using namespace kernel;
using namespace store_queue;
namespace gm = methods::gps;

inline constexpr std::int64_t kFinishDelay = 6;
inline constexpr std::int64_t kHeavyweight = 7;
inline constexpr std::int64_t kSyncCredits = kFourThreads ? 1 : 2;
// The threads the fourth drain tries beside the sync's own.
inline constexpr std::int64_t kOtherThreadsTried = 4;

void sync_finish(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const std::int64_t t = nest::now();
  if (d->x < 0 || d->x >= kStoreQueue) {
    kernel::fail_body(15, here().value);
    return;
  }
  Request_tag& sync = g->L1_5_store_q[d->x];
  d->o = sync.request_id;
  if (u(t) <= u(sync.ready_time)) return;
  if (sync.birth_t == 0) sync.birth_t = t + kFinishDelay;
  if (u(sync.birth_t) >= u(t)) return;
  if (sync.sub_cmd == kHeavyweight)
    append_request(g->sync_queue, g->sync_request_num, sync, "the sync queue").ready_time = t;
  sync.cmd = sync.master = sync.birth_t = sync.state = sync.request_id = 0;
  BusyStoreMark::freed(*g, d->x);
  for (Ok_tag& sector : sync.sector) sector.ok = 0;
  g->L1_5_store_q_num -= kSyncCredits;
  g->L1_5_store_q_reld += kSyncCredits;
  ++g->L1_5_store_q_reld_o;
  ++g->L1_5_store_q_reld_e;
  for (Request_tag& e : g->L1_5_store_q) e.elig = 1;
}

// The alternative drains. A store older than the sync (`a`) of thread
// `thread` (any thread for -1); `other` counts the other threads' instead.
bool older(const Request_tag& e, std::int64_t sync_id, std::int64_t thread, bool other = false) {
  return e.cmd != 0 && u(e.request_id) < u(sync_id) &&
         (thread < 0 || (other ? e.thread_id != thread : e.thread_id == thread));
}
bool ready(const Request_tag& e, std::int64_t t) { return e.state > 3 && e.state != 10 && u(e.ready_time) < u(t); }

// An RC machine holding an older store read of the thread (any for -1); -1
// when none.
int older_store_read(const gps& g, std::int64_t sync_id, std::int64_t thread) {
  for (int m = 0; m < kRcMachines; ++m) {
    const Request_tag& r = g.rc_L1_5[m];
    if (r.cmd == 4 && u(r.request_id) < u(sync_id) && (thread < 0 || r.thread_id == thread)) return m;
  }
  return -1;
}

// Store-queue entry k goes into stage-1 slot `i`, its index into `y` or `x`,
// and its sectors are counted.
Task<> take_store(Ctx c, int k, bool into_y) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  if (d->i < 0 || d->i >= nest::size_of(g->stage1_L1_5)) co_await fail(15, here());
  g->stage1_L1_5[d->i] = g->L1_5_store_q[k];
  (into_y ? d->y : d->x) = k;
  co_await call(gm::count_store_sectors_gpsctrlx, c.object);
}

// The drains' first step: while the thread (-1: every thread) has a store
// older than the sync, its first ready one is taken and the pass ends (true).
Task<bool> took_older_store(Ctx c, std::int64_t id, std::int64_t thread, bool into_y) {
  auto* g = c.self<gps>();
  const std::int64_t t = nest::now();
  if (first_entry(*g, [&](const Request_tag& e) { return older(e, id, thread); }) < 0) co_return false;
  const int k = first_entry(*g, [&](const Request_tag& e) { return older(e, id, thread) && ready(e, t); });
  if (k >= 0) co_await kernel::call<&take_store>(c.object, k, into_y);
  co_return true;
}

// The first drain (thread -1: all threads) and the second (the sync's thread).
Task<> drain_older(Ctx c, std::int64_t thread) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const std::int64_t id = d->a;
  if (co_await kernel::test<&took_older_store>(c.object, id, thread, false)) co_return;
  if (const int m = older_store_read(*g, id, thread); m >= 0) {
    d->y = m;
    co_return;
  }
  co_await call(gm::sync_finish_gpsctrlx, c.object);
}

// The sync's request id and thread into `a` and `b`.
void sync_words(const gps& g, gpsctrlx& d) {
  d.a = g.L1_5_store_q[d.x].request_id;
  d.b = g.L1_5_store_q[d.x].thread_id;
}

Task<> sync_opt0(Ctx c) { co_await kernel::call<&drain_older>(c.object, std::int64_t{-1}); }

Task<> sync_opt1(Ctx c) {
  auto* d = c.data<gpsctrlx>();
  if (d->x < 0 || d->x >= kStoreQueue) co_await fail(15, here());
  sync_words(*c.self<gps>(), *d);
  co_await kernel::call<&drain_older>(c.object, d->b);
}

// As the second drain, but once the sync's thread has no older store left,
// an older ready store of another thread is taken in the same pass.
Task<> sync_opt2(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const std::int64_t t = nest::now();
  if (d->x < 0 || d->x >= kStoreQueue) co_await fail(15, here());
  sync_words(*g, *d);
  const std::int64_t id = d->a, thread = d->b;
  if (co_await kernel::test<&took_older_store>(c.object, id, thread, true)) co_return;
  const int k = first_entry(*g, [&](const Request_tag& e) { return older(e, id, thread, true) && ready(e, t); });
  if (k >= 0) co_await kernel::call<&take_store>(c.object, k, true);
  if (const int m = older_store_read(*g, id, thread); m >= 0) {
    d->y = m;
    co_return;
  }
  co_await call(gm::sync_finish_gpsctrlx, c.object);
}

// Thread c's best store for the fourth drain: entries ready before now (and
// older than the thread's own queued sync), those in state 2 or 4 before
// those in state 0 or 5, the earliest ready time first (the later entry on
// ties); -1 when none.
int best_store_of(gps& g, gpsctrlx& d, std::int64_t thread, std::int64_t t) {
  int own_sync = -1;
  for (int k = 0; k < kStoreQueue; ++k) {
    const Request_tag& e = g.L1_5_store_q[k];
    if (e.cmd != 0 && e.sub_cmd > 5 && e.thread_id == thread &&
        (own_sync < 0 || u(e.request_id) <= u(g.L1_5_store_q[own_sync].request_id)))
      own_sync = k;
  }
  if (own_sync >= 0) {
    d.y = own_sync;
    d.cc = g.L1_5_store_q[own_sync].request_id;
  }
  int best = -1;
  bool best_preferred = false;
  for (int k = 0; k < kStoreQueue; ++k) {
    const Request_tag& e = g.L1_5_store_q[k];
    if (e.cmd == 0 || e.thread_id != thread || u(e.ready_time) >= u(t)) continue;
    if (own_sync >= 0 && u(e.request_id) >= u(d.cc)) continue;
    const bool preferred = e.state == 2 || e.state == 4;
    if (!preferred && e.state != 0 && e.state != 5) continue;
    if (best >= 0 && (best_preferred && !preferred)) continue;
    if (best >= 0 && best_preferred == preferred && u(e.ready_time) > u(g.L1_5_store_q[best].ready_time)) continue;
    best = k;
    best_preferred = preferred;
  }
  return best;
}

Task<> sync_opt3(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const std::int64_t t = nest::now();
  if (d->x < 0 || d->x >= kStoreQueue || d->i < 0 || d->i >= nest::size_of(g->stage1_L1_5))
    co_await fail(15, here());
  sync_words(*g, *d);
  const std::int64_t id = d->a, thread = d->b;
  d->h = 1;
  if (co_await kernel::test<&took_older_store>(c.object, id, thread, true)) {
    d->h = 0;
    co_return;
  }
  for (d->c = 0; d->c < kOtherThreadsTried && g->stage1_L1_5[d->i].cmd == 0; ++d->c) {
    if (d->c == thread) continue;
    const int k = best_store_of(*g, *d, d->c, t);
    if (k >= 0) co_await kernel::call<&take_store>(c.object, k, true);
  }
  if (const int m = older_store_read(*g, id, thread); m >= 0) {
    d->y = m;
    co_return;
  }
  co_await call(gm::sync_finish_gpsctrlx, c.object);
}

const bool defined = define_method<&sync_finish>(gm::sync_finish_gpsctrlx) &&
                     define_method<&sync_opt0>(gm::sync_opt0_gpsctrlx) &&
                     define_method<&sync_opt1>(gm::sync_opt1_gpsctrlx) &&
                     define_method<&sync_opt2>(gm::sync_opt2_gpsctrlx) &&
                     define_method<&sync_opt3>(gm::sync_opt3_gpsctrlx);

}  // namespace
}  // namespace model::store_lines
