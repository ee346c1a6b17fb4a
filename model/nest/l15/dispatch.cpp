// The dispatch of the request in dispatch_L1_5[0] by its class: a core
// request first takes back the L1.5 work it collides with, then goes to the
// CIU dispatch; the L1.5's own work (store reads, castouts, reloads, store
// writes, store-read finishes) goes to the dispatch of its array slot. A
// store read that carries its store's prefetch becomes an L2 prefetch.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/l15.hpp"

namespace model::l15 {
namespace {

using namespace kernel;
namespace gm = methods::gps;

inline constexpr std::int64_t kLoadCancel = 100;
inline constexpr std::int64_t kStorePrefetchMaster = 3;  // a store read that carries its prefetch
inline constexpr std::int64_t kPrefetchQueue = 13, kStorePrefetch = 4;
inline constexpr int kBurnedDirectoryCycle = 8;  // the L1_5_dir_acc column of a bypassed load cancel

void count_directory_access(gps& g, std::int64_t column) {
  g.accessed_L1_5_dir_t = nest::now();
  ++stat_of(g).L1_5_dir_acc[0][column].count;
}

// The store read's prefetch goes to the L2 as a prefetch of its own when a
// store-prefetch machine is free; false when it waits for one.
Task<bool> store_read_to_prefetch(Ctx c) {
  auto* g = c.self<gps>();
  if (!co_await test(gm::get_store_pf_machine_gpsctrlx, c.object)) co_return false;
  Request_tag& r = g->dispatch_L1_5[0];
  r.cmd = 5;
  r.ciu_queue = kPrefetchQueue;
  r.sub_cmd = kStorePrefetch;
  const std::int64_t k = r.stq_id - 1;
  if (k < 0 || k >= kStoreQueue) co_await fail(15, here());
  Request_tag& pre = g->L1_5_store_q_pre[k];
  if (pre.cmd == 0 || pre.request_id != r.request_id)
    std::fprintf(stderr, " fail dispatch store L3 pref not stq_id %d id %d t instead %d %d %f ", nest::w(r.request_id),
                 nest::w(k), nest::w(pre.request_id), nest::w(pre.cmd), pass_time());
  pre.cmd = 0;
  count_directory_access(*g, 5);
  co_return true;
}

// The dispatch of the L1.5's own work into an array slot.
MethodId slot_dispatch(std::int64_t cmd) {
  switch (cmd) {
    case 8: return gm::L1_5_dispatch_castout_gpsctrlx;
    case 9: return gm::L1_5_dispatch_reload_gpsctrlx;
    case 10: return gm::L1_5_dispatch_store_write_gpsctrlx;
    default: return gm::L1_5_dispatch_store_read_finish_gpsctrlx;
  }
}

Task<> dispatch(Ctx c) {
  auto* g = c.self<gps>();
  const std::int64_t t = nest::now();
  if (g->dispatch_L1_5_interleave < 0 || g->dispatch_L1_5_interleave > 1) co_await fail(15, here());
  Request_tag& r = g->dispatch_L1_5[0];
  if (g->dispatch_L1_5_ciu_queue != 0) {
    if (r.cmd == 5) {
      g->L2pref_request_time = t + 4;
      g->L1_5_cache_t[g->dispatch_L1_5_interleave][0].ready_time_disp = t + 2;
    } else {
      g->ciu_request_time = t + 4;
    }
    g->store_request_time = t + 2;
    co_await call(gm::interrupt_L1_5_gpsctrlx, c.object);
  }
  r.dispatched_t = t;
  switch (r.cmd) {
    case 1:
    case 2:
    case 3:
    case 6:
    case 7:
    case kLoadCancel:
      ++stat_of(*g).POWER_GPS[26].count;
      count_directory_access(*g, r.cmd == kLoadCancel ? 0 : r.cmd);
      co_await call(gm::L1_5_dispatch_ciu_gpsctrlx, c.object);
      break;
    case 5:
      count_directory_access(*g, 5);
      co_await call(gm::L1_5_dispatch_ciu_gpsctrlx, c.object);
      break;
    case 4:
      if (r.master == kStorePrefetchMaster) {
        if (co_await kernel::call<&store_read_to_prefetch>(c.object))
          co_await call(gm::L1_5_dispatch_ciu_gpsctrlx, c.object);
        break;
      }
      ++stat_of(*g).POWER_GPS[26].count;
      count_directory_access(*g, 4);
      g->ciu_request_time = g->store_request_time = t + 2;
      co_await call(gm::L1_5_dispatch_store_read_gpsctrlx, c.object);
      break;
    case 8:
    case 9:
    case 10:
    case 14:
      g->store_starved_cyc = 0;
      co_await call(slot_dispatch(r.cmd), c.object);
      break;
    default: nest::stop(" c %d o %d t %f ", nest::w(r.cmd), nest::w(r.request_id), pass_time());
  }
}

// A load cancel that takes the bypass still costs a directory cycle unless
// the directory was accessed in this cycle anyway.
void burn_directory(Ctx c) {
  auto* g = c.self<gps>();
  if (g->accessed_L1_5_dir_t != nest::now()) ++stat_of(*g).L1_5_dir_acc[0][kBurnedDirectoryCycle].count;
}

const bool defined = define_method<&dispatch>(gm::L1_5_dispatch_gpsctrlx) &&
                     define_method<&burn_directory>(gm::burn_L1_5_directory_gpsctrlx);

}  // namespace
}  // namespace model::l15
