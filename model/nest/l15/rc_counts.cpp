// The operation count of an L1.5 RC machine: each finished operation lowers
// it, at once or after a delay; at 0 the machine is free and the requests
// suspended on its set wake up. A finished castout wakes the requests
// suspended on castouts. The directory stage counts each request's wait for
// dispatch by class.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/l15.hpp"

namespace model::l15 {
namespace {

using namespace kernel;

// States of a request in core queue 7 and of a store-queue entry.
inline constexpr std::int64_t kWaitsForMachine = 10, kWaitsForCastout = 11;
inline constexpr std::int64_t kStoreSelectable = 5;
inline constexpr std::int64_t kLoadQueue = 9;
inline constexpr std::int64_t kStorePrefetching = 4;  // the miss state counted as a store prefetch

// The request leaves its suspension, selectable `delay` cycles from now.
void wake(Request_tag& r, std::int64_t delay) {
  r.state = 0;
  r.ready_time = nest::now() + delay;
}

void free_machine(Request_tag& rc) {
  rc.cmd = rc.state = rc.l_flags = rc.re_use = rc.line_state = rc.beat = 0;
  rc.mark_lru = rc.dcbz = rc.PF = rc.signal_t = rc.partial_hit = 0;
  for (Sectors_tag& s : rc.sectors) s.req = s.rcvd = s.wr = 0;
}

// The machine's store-prefetch counts go back.
void end_store_prefetch(gps& g, gpsctrlx& d, Request_tag& rc) {
  if (rc.missed_L15 == kStorePrefetching) {
    d.h = rc.thread_id;
    std::int64_t& thread_count = g.store_L2_prefetching_tr[d.h].count;
    if (g.store_L2_prefetching == 0 || thread_count == 0)
      nest::stop(" store_L2_prefetching going neg tr %d t %f ", nest::w(d.h), pass_time());
    --g.store_L2_prefetching;
    --thread_count;
  }
  rc.missed_L15 = 0;
}

// Wakes the requests of core queue 7 that wait for a machine of the set of
// `addr`, the loads first, and every store-queue entry that waits for a
// machine; leaves the number of store-queue entries woken in `x`.
void wake_set(gps& g, gpsctrlx& d, std::int64_t addr) {
  d.a = addr;
  d.bb = kSuspendQueue;
  d.cc = kLoadQueue;
  auto waiting = [&](const Request_tag& r) {
    return r.cmd != 0 && r.state == kWaitsForMachine && set_of(r.addr) == set_of(addr);
  };
  for (Request_tag& r : g.core_queue[kSuspendQueue].request)
    if (waiting(r) && r.ciu_queue == kLoadQueue) wake(r, 5);
  for (Request_tag& r : g.core_queue[kSuspendQueue].request)
    if (waiting(r) && r.ciu_queue != kLoadQueue) wake(r, 3);
  d.x = 0;
  for (Request_tag& e : g.L1_5_store_q)
    if (e.cmd != 0 && e.state == kWaitsForMachine) {
      e.state = kStoreSelectable;
      ++d.x;
    }
}

Task<> decrement_op_count(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const int x = rc_machine_of(*g, d->o);
  if (x < 0) {
    co_await call(methods::gps::look_at_L1_5_rcs_gpsctrlx, c.object);
    nest::stop(" 6rc disappeared id %d t %f ", nest::w(d->o), pass_time());
  }
  d->x = x;
  Request_tag& rc = g->rc_L1_5[x];
  if (rc.op_count == 0) {
    co_await call(methods::gps::look_at_L1_5_rcs_gpsctrlx, c.object);
    std::fprintf(stderr, " rc op count 0: id %d op count 0 t %f ", nest::w(d->o), pass_time());
    co_return;
  }
  if (--rc.op_count > 0) co_return;
  free_machine(rc);
  if (g->L1_5_rcq_num <= 0) nest::stop(" L1_5_rcq_num going neg id %d t %f ", nest::w(d->o), pass_time());
  --g->L1_5_rcq_num;
  if (rc.missed_L15 == kStorePrefetching &&
      (rc.thread_id < 0 || rc.thread_id >= nest::size_of(g->store_L2_prefetching_tr)))
    co_await fail(15, here());
  end_store_prefetch(*g, *d, rc);
  wake_set(*g, *d, rc.addr);
}

Task<> delay_decrement(Ctx c) {
  const auto* d = c.data<gpsctrlx>();
  if (d->h < 0) co_await fail(15, here());
  if (d->h != 0) co_await wait_for(d->h);
  co_await call(methods::gps::decrement_rc_op_count_gpsctrlx, c.object);
}

void co_unsuspend(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  d->bb = kSuspendQueue;
  d->x = 0;
  for (Request_tag& r : g->core_queue[kSuspendQueue].request)
    if (r.cmd != 0 && r.state == kWaitsForCastout) {
      wake(r, 3);
      ++d->x;
    }
}

// The L1.5 grant histogram row of a core command; -1 for the others.
int grant_row(std::int64_t cmd) {
  constexpr int kRows[] = {-1, 3, 5, 2, 0, 4, 2, 1};
  return cmd >= 1 && cmd <= 7 ? kRows[cmd] : -1;
}

void record_dispatch_times(Ctx c) {
  auto* g = c.self<gps>();
  const Request_tag& r = g->car34[0];
  const Cycle now = cycle();
  const Cycle wait = now < u(r.ready_time) ? 0 : now - u(r.cmd == 4 ? r.ready_time : r.birth_t);
  if (const int row = grant_row(r.cmd); row >= 0) {
    record_grant(stat_of(*g), row, wait);
    return;
  }
  std::fprintf(stderr, " ciu_queue? id %d rt %d delta %d cmd %d t %f", nest::w(r.request_id), nest::w(r.ready_time),
               nest::w(s(wait)), nest::w(r.cmd), pass_time());
}

const bool defined = define_method<&decrement_op_count>(methods::gps::decrement_rc_op_count_gpsctrlx) &&
                     define_method<&delay_decrement>(methods::gps::delay_decrement_rc_op_count_gpsctrlx) &&
                     define_method<&co_unsuspend>(methods::gps::co_unsuspend_gpsctrlx) &&
                     define_method<&record_dispatch_times>(methods::gps::record_dispatch_times_gpsctrlx);

}  // namespace
}  // namespace model::l15
