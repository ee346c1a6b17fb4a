// New entries of the L1.5 store queue: the choice of a free entry, spread
// round-robin over the four group numbers (within a group, the index parity
// of the store's interleave), and the new group a store, sync,
// store-conditional or data-cache-block-zero opens, with the store-prefetch
// copy of a new store line.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/store_queue/store_queue.hpp"

namespace model::store_queue {
namespace {

using namespace kernel;
namespace gm = methods::gps;

// A sync's entry may be taken eight cycles after it arrived.
inline constexpr std::int64_t kSyncDelay = 8;

void get_stq(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const std::int64_t parity = interleave(d->a);
  std::int64_t group = g->next_stq_grup;
  for (int n = 0; n < kStoreGroups; ++n) {
    const int k = first_entry(*g, [&](const Request_tag& e) {
      return e.cmd == 0 && e.number == group && (kFourThreads || (e.number1 & 1) == parity);
    });
    if (k >= 0) {
      d->y = k;
      g->next_stq_grup = (group + 1) % kStoreGroups;
      return;
    }
    group = (group + 1) % kStoreGroups;
  }
  nest::stop(" cant get stq ? id %d t %f ", nest::w(d->o), pass_time());
}

// The store-prefetch gate: open while store prefetching is on; shut, it opens
// again once the restart cycle has passed while store prefetches are in
// flight. 1 open, 0 shut, -1 for a switch value no rule handles.
int prefetch_gate(gps& g, std::int64_t t) {
  switch (g.store_L2_prefetch_on) {
    case 1: return 1;
    case 0:
      if (g.store_L2_prefetching == 0 || u(g.store_L2_prefetch_restart) >= u(t)) return 0;
      g.store_L2_prefetch_on = 1;
      return 1;
    default: return -1;
  }
}

// The store-prefetch copy of a new store line, unless a closed group of the
// line is already on its way through the L1.5.
void copy_for_prefetch(gps& g, std::int64_t y, std::int64_t t) {
  const Request_tag& e = g.L1_5_store_q[y];
  if (first_entry(g, [&](const Request_tag& o) {
        return o.cmd != 0 && o.state >= 3 && same_line(o.addr, o.Haddr, e.addr, e.Haddr);
      }) >= 0)
    return;
  Request_tag& pre = g.L1_5_store_q_pre[y];
  pre = e;
  l15::StoreCopyMark::took(g, y);
  pre.master = 3;
  pre.imfo = 0;
  pre.state = 5;
  pre.ready_time = t;
  pre.birth_t = t;
}

// A store-conditional looks for a queued sync of its thread (every thread
// with sync_optimize 0); -1 for a sync_optimize no rule handles.
int sync_queued(const gps& g, std::int64_t thread) {
  if (g.sync_optimize != 0 && g.sync_optimize != 1) return -1;
  return first_entry(g, [&](const Request_tag& e) {
           return e.cmd != 0 && e.sub_cmd > 5 && (g.sync_optimize == 0 || e.thread_id == thread);
         }) >= 0
             ? 1
             : 0;
}

// A store-conditional's entry: with the fast path on it waits for stage 3's
// fast path, also behind a queued sync when fast_stwcx_vs_sync allows it.
// False for a switch value no rule handles.
bool mark_store_conditional(gps& g, Request_tag& e) {
  e.master = 2;
  e.state = 4;
  if (g.stwcx_fast_path == 0) return true;
  const int sync = sync_queued(g, e.thread_id);
  if (sync < 0) return false;
  if (sync == 1) {
    auto& pass = stat_of(g).stwcx_pass;
    ++pass[e.thread_id][9].count;
    ++pass[all_threads_row()][9].count;
    if (g.fast_stwcx_vs_sync == 0) return true;
    if (g.fast_stwcx_vs_sync != 1) return false;
    e.reply |= 8;
  }
  e.reply |= 2;
  e.ready_time = kNever;
  return true;
}

Task<> allocate_new_line_stq(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const L1_5_store_req_tag& port = core_of(*g).L1_5_store_req;
  const std::int64_t t = nest::now();
  d->a = port.addr;
  co_await call(gm::get_stq_gpsctrlx, c.object);
  const std::int64_t y = d->y;
  Request_tag& e = start_entry(*g, y, port, t);
  e.iid = port.iid;
  e.thread_id = port.thread_id;
  e.state = 0;
  e.stq_id = y + 1;
  e.master = 1;
  e.reply = 1;
  e.request_id = port.from_ciu != 0 ? port.from_ciu : g->gps_scroll_id;
  if (e.sub_cmd > 5) {
    e.ready_time = t + kSyncDelay;
    e.birth_t = 0;
  }
  e.ciu_queue = e.dcbz = 0;
  ++stat_of(*g).RUVAN_GPS_REJ[0][7].count;

  if (e.sub_cmd >= 4) {
    const int gate = prefetch_gate(*g, t);
    if (gate < 0) co_await fail(15, here());
    if (gate == 1 && e.sub_cmd <= 5) copy_for_prefetch(*g, y, t);
    co_return;
  }
  e.ready_time = t + 1;
  if (e.sub_cmd == 3) {
    e.dcbz = 1;
    e.state = 5;
  } else if (!mark_store_conditional(*g, e)) {
    co_await fail(15, here());
  }
  clear_byte_map(*g, y);
  d->g = port.addr;
  d->h = port.addr_end;
  co_await call(gm::update_store_byte_map_gpsctrlx, c.object);
}

const bool defined = define_method<&get_stq>(gm::get_stq_gpsctrlx) &&
                     define_method<&allocate_new_line_stq>(gm::allocate_new_line_stq_gpsctrlx);

}  // namespace
}  // namespace model::store_queue
