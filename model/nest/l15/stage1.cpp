// Stage 1 of the L1.5: four slots, one per kind of work. Reloads and store
// writes, castouts and store-read finishes come from the RC request queue,
// oldest ready first; the store slot takes a rejected store or a stage-0 slot.
#include "kernel/method.hpp"
#include "model/common/host_stores.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/interface/driver_callees.hpp"
#include "model/nest/l15/l15.hpp"
#include "support/random/random_streams.hpp"

namespace model::l15 {
namespace {

using namespace kernel;

inline constexpr int kCastoutGrantRow = 6;

// The ready rc_queue entry of the kind with the smallest ready time, the
// higher index on equal times; -1 when none is ready. Every kind has a
// command, so the empty entries above the held ones are not looked at.
template <class Kind>
int oldest_ready(const gps& g, Cycle now, Kind kind) {
  int best = -1;
  for (int k = 0, held = rc_queue_held(g); k < held; ++k) {
    const Request_tag& e = g.rc_queue[k];
    if (kind(e.cmd) && u(e.ready_time) <= now && (best < 0 || u(e.ready_time) <= u(g.rc_queue[best].ready_time)))
      best = k;
  }
  return best;
}

void take(gps& g, gpsctrlx& d, int slot, int k) {
  copy_shared(g.stage1_L1_5[slot], g.rc_queue[k]);
  g.rc_queue[k].ready_time = kNever;
  d.o = g.rc_queue[k].request_id;
  d.x = k;
}

}  // namespace

void select_stage1(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Cycle now = cycle();
  for (d->i = 0; d->i < 4; ++d->i) {
    const int slot = static_cast<int>(d->i);
    if (g->stage1_L1_5[slot].cmd != 0) continue;
    switch (slot) {
      case 0:
        if (const int k = oldest_ready(*g, now, [](std::int64_t cmd) { return cmd == 9 || cmd == 10; }); k >= 0)
          take(*g, *d, slot, k);
        break;
      case 1:
        if (const int k = oldest_ready(*g, now, [](std::int64_t cmd) { return cmd == 8; }); k >= 0) {
          Request_tag& e = g->rc_queue[k];
          const std::int64_t ready = e.ready_time;
          take(*g, *d, slot, k);
          e.state = ready;
          record_grant(stat_of(*g), kCastoutGrantRow, now - u(e.maintenance_start));
          g->stage1_L1_5[slot].maintenance_start = s(now);
        }
        break;
      case 2:
        if (g->flush_all_t == 0 || now <= u(g->flush_all_t)) {
          run_now<methods::gps::select_stage1_store_gpsctrlx>(c.object);
          if (kernel::failed()) return;
        }
        break;
      default:
        if (const int k = oldest_ready(*g, now, [](std::int64_t cmd) { return cmd == 14; }); k >= 0)
          take(*g, *d, slot, k);
    }
  }
}

namespace {

// The store slot: a rejected store first; else a stage-0 slot from a random
// start, preferring one of the interleave that slot 0's request leaves free.
bool select_stage1_store(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  if (test_now<methods::gps::check_rejected_stores_gpsctrlx>(c.object)) return true;
  if (kernel::failed()) return false;
  d->g = kStoreGroups;
  d->h = static_cast<std::int64_t>(select_random(kStoreGroups));
  g->stage0_start = d->h;
  if constexpr (!kFourThreads) {
    if (g->stage1_L1_5[0].cmd != 0) {
      d->e = interleave(g->stage1_L1_5[0].addr);
      for (int k = 0; k < kStoreGroups; ++k)
        if (g->stage0_L1_5[k].cmd != 0 && interleave(g->stage0_L1_5[k].addr) != d->e) {
          g->stage0_start = k;
          break;
        }
    }
  }
  const int slot = static_cast<int>(d->i);
  if (slot < 0 || slot > 3) {
    kernel::fail_body(15, here().value);
    return false;
  }
  for (int n = 0; n < kStoreGroups; ++n) {
    d->k = (n + g->stage0_start) & 3;
    Request_tag& held = g->stage0_L1_5[d->k];
    if (held.cmd == 0) continue;
    copy_shared(g->stage1_L1_5[slot], held);
    g->last_stage0_winner = d->k;
    d->o = held.request_id;
    held.cmd = 0;
    return true;
  }
  return false;
}

const bool defined = define_method<&select_stage1>(methods::gps::L1_5_select_stage1_gpsctrlx) &&
                     define_method<&select_stage1_store>(methods::gps::select_stage1_store_gpsctrlx);

}  // namespace
}  // namespace model::l15
