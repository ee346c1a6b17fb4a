// The dispatch of a core-interface request into the L1.5: it books the read
// slot of its interleave and the next request times, takes a store-prefetch
// machine for an L2 prefetch, looks the line up and hands the request with
// its hit or miss to the directory stage of the next cycle; a hit (or a miss
// that goes on) books the reload bus for its data.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/host_stores.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/l15.hpp"

namespace model::l15 {
namespace {

using namespace kernel;

inline constexpr std::int64_t kLoadCancel = 100;
inline constexpr std::int64_t kSlotBooking = kFourThreads ? 4 : 2;

bool prefetching_load(const Request_tag& r) { return r.cmd == 3 && r.sub_cmd == 1; }

// The hit-history counts of a load that hits a line with history bits.
void count_hit_history(gps& g, const Request_tag& r, std::int64_t xxx) {
  if ((xxx & kXxxUnreferenced) == 0) return;
  auto& misc = stat_of(g).MISC;
  const int base = r.PF != 0 ? 45 : 40;
  ++misc[base].count;
  if ((xxx & kXxxPrefetched) != 0) ++misc[base + 1].count;
  if ((xxx & kXxxPrefetchAlloc) != 0) ++misc[base + 2].count;
  if ((xxx & kXxxPrefetchAlloc) != 0 && (xxx & kXxxPrefetched) != 0) ++misc[base + 3].count;
}

// A prefetching load that misses still counts as a hit while its line is
// being reloaded: in stage 3 or in the write slot of its interleave.
bool line_being_reloaded(const gps& g, const Request_tag& r, Cycle now) {
  const Request_tag& staged = g.stage3_L1_5[1];
  if (staged.cmd == 9 && same_line(staged.addr, staged.Haddr, r.addr, r.Haddr)) return true;
  const L1_5_cache_t_tag& write = g.L1_5_cache_t[g.dispatch_L1_5_interleave][1];
  return u(write.ready_time) > now && write.seq3.cmd == 9 && same_line(write.seq3.addr, write.seq3.Haddr, r.addr, r.Haddr);
}

void count_prefetch_source(gps& g, const Request_tag& r, int kind) {
  auto& dc = stat_of(g).DC_GPS;
  ++dc[r.thread_id][kind][5].count;
  ++dc[all_threads_row()][kind][5].count;
}

Task<> dispatch_ciu(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Cycle now = cycle();
  if (g->dispatch_L1_5_interleave < 0 || g->dispatch_L1_5_interleave > 1 || g->dispatch_L1_5_ciu_queue < 0 ||
      g->dispatch_L1_5_ciu_queue >= kCoreQueues)
    co_await fail(15, here());
  const Request_tag& req = g->dispatch_L1_5[0];
  L1_5_cache_t_tag& slot = g->L1_5_cache_t[g->dispatch_L1_5_interleave][0];
  auto book = [&] {
    slot.cmdx = req.cmd;
    copy_shared(slot.seq3, req);
    slot.ready_time = s(now) + kSlotBooking;
  };
  switch (req.cmd) {
    case kLoadCancel: {
      slot.ready_time = s(now) + 2;
      slot.ready_time_disp = s(now) + kSlotBooking;
      slot.cmdx = kLoadCancel;
      copy_shared(slot.seq3, req);
      const int j = queue_entry_of(*g, static_cast<int>(g->dispatch_L1_5_ciu_queue), req.request_id);
      if (j < 0) co_await fail(15, here());
      d->i = g->dispatch_L1_5_ciu_queue;
      d->j = j;
      co_await call(methods::gps::delete_req_j_from_q_i_gpsctrlx, c.object);
      ++stat_of(*g).POWER_GPS[19].count;
      co_return;
    }
    case 1:
    case 2:
      book();
      if constexpr (!kFourThreads) {
        slot.ready_time_disp = s(now) + 2;
        g->ciu_request_time = s(now) + 2;
        g->ciu_request_time_iside = s(now) + 4;
      }
      break;
    case 3:
    case 6:
    case 7:
      if (!prefetching_load(req)) book();
      if constexpr (!kFourThreads) {
        slot.ready_time_disp = s(now) + 2;
        g->ciu_request_time = s(now) + 2;
      }
      break;
    case 5:
      if constexpr (!kFourThreads) g->L2pref_request_time = s(now) + 2;
      break;
    default: break;
  }

  Request_tag& r = g->car34[0];
  copy_shared(r, req);
  r.state = 0;
  r.ciu_queue = g->dispatch_L1_5_ciu_queue;
  if (r.cmd == 5) {
    ++stat_of(*g).POWER_DPF[4].count;
    int k = 0;
    while (k < kPrefetchMachines && g->pf2[k].cmd != 0) ++k;
    if (k == kPrefetchMachines) co_await fail(15, here());
    copy_shared(g->pf2[k], req);
    r.get_rc = k;
    std::int64_t& side = kFourThreads ? g->pf2_num : interleave(r.addr) == 1 ? g->pf2_num_o : g->pf2_num_e;
    if (side == 0)
      nest::stop(" negative number of pf2 ! id %d addr %8x t %f ", static_cast<int>(r.request_id),
                static_cast<unsigned>(r.addr), pass_time());
    if (!kFourThreads) g->pf2_num -= 1;
    side -= 1;
  }

  r.partial_hit = 0;
  const int way = l15_way_of(*g, r.addr, r.Haddr);
  bool hit = way >= 0;
  if (hit) {
    L1_5_dir_tag& e = g->L1_5_dir[set_of(r.addr)][way];
    if (r.cmd == 3) count_hit_history(*g, r, e.xxx);
    e.xxx &= kXxxCount;
  } else if (prefetching_load(r)) {
    hit = line_being_reloaded(*g, r, now);
  }

  if (hit) {
    r.state = 1;
    if (r.cmd == 5) {
      count_prefetch_source(*g, r, 2);
      if (r.sub_cmd == 4) {
        count_prefetch_source(*g, r, 4);
        co_await call(methods::gps::store_L2_prefetch_clear_gpsctrlx, c.object);
        co_return;
      }
      switch (r.L3_far) {
        case 0:
        case 3: break;
        case 1: count_prefetch_source(*g, r, 4); break;
        default: nest::stop("5 L3_far %d t %f ", static_cast<int>(r.L3_far), pass_time());
      }
      co_return;
    }
    if (r.cmd == 2 && r.sub_cmd == 1) co_return;
  } else {
    r.state = 2;
    if (r.cmd == 5) {
      if (co_await test(methods::gps::prefetch_addr_compare_gpsctrlx, c.object)) r.state = 1;
      co_return;
    }
    if (r.cmd == 3 && r.PF != 0) co_return;
  }
  co_await call(methods::gps::set_L1_5_reload_bus_gpsctrlx, c.object);
}

// A store read with a prefetch request needs a store-prefetch machine of its
// interleave; without one its prefetch copy waits 4 cycles.
bool get_store_pf_machine(Ctx c) {
  auto* g = c.self<gps>();
  const Cycle now = cycle();
  const Request_tag& req = g->dispatch_L1_5[0];
  const std::int64_t free = kFourThreads ? g->pf2_num : interleave(req.addr) == 1 ? g->pf2_num_o : g->pf2_num_e;
  if (free != 0) return true;
  int k = 0;
  while (k < kStoreQueue && !(g->L1_5_store_q_pre[k].master == 3 && g->L1_5_store_q_pre[k].cmd != 0 &&
                              g->L1_5_store_q_pre[k].request_id == req.request_id))
    ++k;
  if (k == kStoreQueue) {
    kernel::fail_body(15, here().value);
    return false;
  }
  Request_tag& pre = g->L1_5_store_q_pre[k];
  pre.state = 5;
  pre.ready_time = s(now) + 4;
  if (k != req.stq_id - 1)
    nest::stop("1stq pre id %d mismatch stq_id was %d noe %d t %f \n", static_cast<int>(req.request_id),
              static_cast<int>(req.stq_id - 1), k, pass_time());
  return false;
}

const bool defined = define_method<&dispatch_ciu>(methods::gps::L1_5_dispatch_ciu_gpsctrlx) &&
                     define_method<&get_store_pf_machine>(methods::gps::get_store_pf_machine_gpsctrlx);

}  // namespace
}  // namespace model::l15
