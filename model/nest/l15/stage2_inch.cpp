// A stage 2 that moves stage-1 work straight into stage 3, tested against the
// array slots two cycles ahead instead of the stage-2 timers, and the
// other-interleave test; kept for experiments, the driver runs the timed
// stage 2.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/host_stores.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/stage_filters.hpp"
#include "support/random/random_streams.hpp"

namespace model::l15 {
namespace {

using namespace kernel;

inline constexpr int kScanOrders = static_cast<int>(std::extent_v<decltype(gps::stage2_seq)>);
inline constexpr std::int64_t kWaitAfterRefusal = 4;

// A refused store read waits in its store-queue group, or in the prefetch
// copy that names its store-queue entry; false when its group is gone.
bool mark_store_waiting(gps& g, const Request_tag& store, Cycle now) {
  if (store.master < 3) {
    for (Request_tag& e : g.L1_5_store_q)
      if (e.cmd != 0 && e.master != 0 && e.request_id == store.request_id) {
        e.state = 5;
        e.ready_time = s(now) + kWaitAfterRefusal;
        return true;
      }
    return false;
  }
  for (int k = 0; k < kStoreQueue; ++k) {
    Request_tag& p = g.L1_5_store_q_pre[k];
    if (p.master != 3 || p.cmd == 0 || p.request_id != store.request_id) continue;
    if (k != store.stq_id - 1)
      nest::stop(" stq pre id %d mismatch stq_id was %d noe %d t %f \n", static_cast<int>(store.request_id),
                static_cast<int>(store.stq_id - 1), k, kernel::pass_time());
    p.state = 5;
    p.ready_time = s(now) + kWaitAfterRefusal;
    return true;
  }
  std::fprintf(stderr, " cant find stq pre id %d t %f \n", static_cast<int>(store.request_id), kernel::pass_time());
  return true;
}

Task<> select_stage2_inch(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Cycle now = cycle();
  const Cycle t2 = now + 2;
  d->a = (interleave_free_at(*g, 0, t2) ? 1 : 0) + (interleave_free_at(*g, 1, t2) ? 2 : 0);
  d->cc = g->L1_5_rcq_num > kRcMachines - 1 ? 0 : 1;
  d->h = static_cast<std::int64_t>(select_random(kScanOrders));
  g->stage1_start = d->h;
  for (d->j = 0; d->j < 4; ++d->j) {
    d->i = g->stage2_seq[g->stage1_start][d->j].choice;
    if (d->i < 0 || d->i > 3) co_await fail(15, here());
    Request_tag& slot = g->stage1_L1_5[d->i];
    if (slot.cmd == 0 || u(slot.ready_time) > now) continue;
    d->d = is_read(slot.cmd) ? 0 : 1;
    d->o = slot.request_id;
    if (co_await test(methods::gps::check_stage2_filter_inch_gpsctrlx, c.object)) {
      copy_shared(g->stage3_L1_5[d->d], slot);
      if (slot.cmd == 14)
        slot.ready_time = kNever;
      else
        slot.cmd = 0;
    } else if (slot.cmd == 4) {
      if (!mark_store_waiting(*g, slot, now)) co_await fail(15, here());
      slot.cmd = 0;
    }
  }
}

// May stage-1 slot i go straight to stage-3 slot d: a free stage-3 slot, no
// stage-3 work of the same interleave, the store-read test, and both
// interleaves' array slots free for it at t + 2.
bool check_stage2_filter_inch(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  if (d->i < 0 || d->i > 3 || d->d < 0 || d->d > 1) {
    kernel::fail_body(15, here().value);
    return false;
  }
  const Cycle t2 = cycle() + 2;
  const Request_tag& slot = g->stage1_L1_5[d->i];
  const std::int64_t u_slot = interleave(slot.addr);
  if (!stage_slot_free(g->stage3_L1_5, d->d, u_slot)) return false;
  if (slot.cmd == 4 && !store_read_may_go(*g, *d, slot)) return false;
  if (!mask_has(d->a, u_slot)) return false;
  const L1_5_cache_t_tag (&far)[2] = g->L1_5_cache_t[1 - u_slot];
  if (d->d == 1) return u(far[1].ready_time) <= t2;
  return u(far[0].ready_time) <= t2 && u(far[0].ready_time_disp) <= t2;
}

// Stage-2 slot d is free, the other stage-2 slot holds nothing of the
// interleave of stage-1 slot i, and the other interleave's read slot (write
// slot for a write) is free at t + 2.
bool check_other_interleave(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  if (d->i < 0 || d->i > 3 || d->d < 0 || d->d > 1) {
    kernel::fail_body(15, here().value);
    return false;
  }
  const Cycle t2 = cycle() + 2;
  const std::int64_t u_slot = interleave(g->stage1_L1_5[d->i].addr);
  if (!stage_slot_free(g->stage2_L1_5, d->d, u_slot)) return false;
  return u(g->L1_5_cache_t[1 - u_slot][d->d == 1 ? 1 : 0].ready_time) <= t2;
}

const bool defined =
    define_method<&select_stage2_inch>(methods::gps::L1_5_select_stage2_inch_gpsctrlx) &&
    define_method<&check_stage2_filter_inch>(methods::gps::check_stage2_filter_inch_gpsctrlx) &&
    define_method<&check_other_interleave>(methods::gps::check_other_interleave_gpsctrlx);

}  // namespace
}  // namespace model::l15
