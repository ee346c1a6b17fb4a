// A store from a store port into the L1.5 store queue: the arrival closes
// what the store may not join (an open group of the other store kind on its
// line; every open entry of its thread, or of all threads, for a sync), then
// the store is merged into an open entry of its block, merged late into a
// closed one, joins its line's open group as a member, or opens a group.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/store_queue/store_queue.hpp"
#include "support/cmpl_trace/cmpl_trace.hpp"

namespace model::store_queue {
namespace {

using namespace kernel;
namespace gm = methods::gps;

// Late merging into a closed entry ends for good within this many cycles of
// the directory stage's signal.
inline constexpr Cycle kLateMergeCycles = 5;
// The signal mark that ends late merging.
inline constexpr std::int64_t kNoLateMerge = 2;

L1_5_store_req_tag& port_of(const gps& g) { return core_of(g).L1_5_store_req; }

// An open group of store kind `kind` on the store's line is closed before the
// store is placed.
void close_other_kind(gps& g, const L1_5_store_req_tag& port, std::int64_t kind, std::int64_t t) {
  const int k = first_entry(
      g, [&](const Request_tag& e) { return e.cmd != 0 && open(e) && same_line(e.addr, e.Haddr, port.addr, port.Haddr); });
  if (k < 0 || g.L1_5_store_q[k].sub_cmd != kind) return;
  Request_tag& first = g.L1_5_store_q[k];
  first.state = 5;
  first.ready_time = t + 1;
  for (Request_tag& e : g.L1_5_store_q)
    if (e.request_id == first.request_id && e.state < 3) e.state = 5;
}

// A sync closes every open entry of its thread, or of every thread.
bool close_for_sync(gps& g, std::int64_t thread, std::int64_t t) {
  if (g.sync_optimize != 0 && g.sync_optimize != 1) return false;
  for (Request_tag& e : g.L1_5_store_q)
    if (e.cmd != 0 && e.state < 3 && (g.sync_optimize == 0 || e.thread_id == thread)) {
      e.state = 5;
      e.ready_time = t;
    }
  return true;
}

Task<> receive_store(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  L1_5_store_req_tag& port = port_of(*g);
  const std::int64_t t = nest::now();
  if (port.cmd == 0) co_return;
  d->a = port.addr;
  d->b = port.Haddr;
  switch (port.cmd) {
    case 2:
    case 3: break;
    case 4: close_other_kind(*g, port, 5, t); break;
    case 5: close_other_kind(*g, port, 4, t); break;
    case 6:
    case 7:
      if (!close_for_sync(*g, port.thread_id, t)) co_await fail(15, here());
      break;
    default: co_await fail(15, here());
  }
  co_await call(gm::allocate_stq_gpsctrlx, c.object);
  if (port.from_ciu == 0) ++g->gps_scroll_id;
  port.cmd = 0;
}

// The store's bytes in entry `entry`'s map; `fresh` clears the map first.
Task<> mark_bytes(Ctx c, std::int64_t entry, bool fresh) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  if (fresh) clear_byte_map(*g, entry);
  d->y = entry;
  d->g = port_of(*g).addr;
  d->h = port_of(*g).addr_end;
  co_await call(gm::update_store_byte_map_gpsctrlx, c.object);
}

// The credit return of a placed store: `give_back` 0 returns the store's
// credit two cycles later, 1 keeps it with the new entry the store took.
void start_credit_return(Ctx c, std::int64_t give_back, std::int64_t entry) {
  auto* d = c.data<gpsctrlx>();
  d->c = give_back;
  d->x = entry;
  spawn(gm::decrement_gather_station_L1_5_gpsctrlx, c.object);
}

// A merge or join: the counts and the completion-trace line with the
// entry's store.
void count_gathered(gps& g, const L1_5_store_req_tag& port, const Request_tag& e, int power) {
  auto& st = stat_of(g);
  ++st.RUVAN_GPS_REJ[1][7].count;
  ++st.POWER_GPS[power].count;
  if (st.cmpl_trace_stores_mode != 0)
    write_cmpl_trace_st_merge(nest::w(port.iid), nest::w(port.thread_id), nest::w(e.iid), nest::w(e.thread_id),
                              pass_time());
}

// The POWER_GPS counts of a store's doubleword halves.
void count_halves(gps& g, const L1_5_store_req_tag& port) {
  auto& power = stat_of(g).POWER_GPS;
  const std::int64_t halves = ((port.addr >> 3) & 1) + ((port.addr_end >> 3) & 1);
  if (halves != 2) ++power[24].count;
  if (halves != 0) ++power[25].count;
}

// A closed entry takes a late store only while its group merged a store
// before, the directory stage's signal is at least five cycles old and no
// open entry of the thread (a store's or a sync's) waits on the line. A store too close to the signal
// ends late merging for the group.
bool merge_late(gps& g, const L1_5_store_req_tag& port, int x, std::int64_t t) {
  Request_tag& closed = g.L1_5_store_q[x];
  const std::int64_t group = closed.request_id;
  const std::int64_t signal = closed.signal_t;
  const Cycle since = u(t) - u(signal);
  bool merged_before = false;
  for (Request_tag& e : g.L1_5_store_q) {
    if (e.cmd == 0 || e.request_id != group) continue;
    if (since < kLateMergeCycles) e.signal_t = kNoLateMerge;
    merged_before = merged_before || e.count != 0;
  }
  // Any open entry of the thread on the line holds the store back, a sync's
  // too.
  const bool open_group = first_entry(g, [&](const Request_tag& e) {
                            return e.cmd != 0 && e.thread_id == port.thread_id && open(e) &&
                                   same_line(e.addr, e.Haddr, port.addr, port.Haddr);
                          }) >= 0;
  return merged_before && signal != kNoLateMerge && since >= kLateMergeCycles && !open_group;
}

Task<> allocate_stq(Ctx c) {
  auto* g = c.self<gps>();
  const L1_5_store_req_tag& port = port_of(*g);
  const std::int64_t t = nest::now();
  if (port.cmd == 2 || port.cmd == 3) {
    co_await call(gm::allocate_new_line_stq_gpsctrlx, c.object);
    co_return;
  }
  if (port.cmd == 4 || port.cmd == 5) count_halves(*g, port);
  auto of_thread_in_block = [&](const Request_tag& e) {
    return store_of_thread(e, port.thread_id) && same_block(e, port.addr, port.Haddr);
  };

  if (const int x = first_entry(*g, [&](const Request_tag& e) { return of_thread_in_block(e) && open(e); }); x >= 0) {
    Request_tag& e = g->L1_5_store_q[x];
    refresh_group(*g, e, t);
    ++e.count;
    ++e.sector[sector_of(port.addr)].ok;
    start_credit_return(c, 0, x);
    count_gathered(*g, port, e, 11);
    co_await kernel::call<&mark_bytes>(c.object, std::int64_t{x}, false);
    co_return;
  }

  if (!kFourThreads && port.cmd == 4) {
    const int x = first_entry(*g, [&](const Request_tag& e) { return of_thread_in_block(e) && !open(e); });
    if (x >= 0 && merge_late(*g, port, x, t)) {
      start_credit_return(c, 0, x);
      count_gathered(*g, port, g->L1_5_store_q[x], 11);
      co_await kernel::call<&mark_bytes>(c.object, std::int64_t{x}, false);
      co_return;
    }
  }

  const int x = first_entry(*g, [&](const Request_tag& e) {
    return store_of_thread(e, port.thread_id) && open(e) && same_line(e.addr, e.Haddr, port.addr, port.Haddr);
  });
  if (x < 0) {
    co_await call(gm::allocate_new_line_stq_gpsctrlx, c.object);
    co_await kernel::call<&mark_bytes>(c.object, c.data<gpsctrlx>()->y, true);
    co_return;
  }
  refresh_group(*g, g->L1_5_store_q[x], t);
  co_await call(gm::get_stq_gpsctrlx, c.object);
  const std::int64_t y = c.data<gpsctrlx>()->y;
  const Request_tag& group = g->L1_5_store_q[x];
  Request_tag& e = start_entry(*g, y, port, t);
  e.state = 1;
  e.master = 0;
  e.request_id = group.request_id;
  e.stq_id = group.stq_id;
  e.iid = group.iid;
  e.thread_id = group.thread_id;
  start_credit_return(c, 1, y);
  count_gathered(*g, port, e, 12);
  co_await kernel::call<&mark_bytes>(c.object, y, true);
}

const bool defined = define_method<&receive_store>(gm::receive_store_gpsctrlx) &&
                     define_method<&allocate_stq>(gm::allocate_stq_gpsctrlx);

}  // namespace
}  // namespace model::store_queue
