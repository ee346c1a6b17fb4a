// The even-cycle selection of the L1.5 dispatch: the one core request (or the
// bypass request already in the dispatch record) handed to an RC machine
// this cycle, behind the gates of free machines, request times, the reload-bus
// throttle and the blocked-cycle ring.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/dispatch_gates.hpp"
#include "support/random/random_streams.hpp"

namespace model::l15 {
namespace {

using namespace kernel;

inline constexpr std::int64_t kBypassDispatch = 1000;
inline constexpr std::int64_t kFirstReadyReason = 8;  // L1_5_DISP_REJ reasons
inline constexpr std::int64_t kCiuReason = 9;
inline constexpr std::int64_t kCountedCommands = 10;  // commands 0 to 9 are counted
inline constexpr int kReturnBusRing = static_cast<int>(std::extent_v<decltype(gps::di_side_busy), 1>);
inline constexpr int kInstructionCluster = 2;

// The hold after a blocked cycle.
inline constexpr std::int64_t kBlockedHold = kFourThreads ? 4 : 2;
inline constexpr std::int64_t kRequeueDelay = 4;

bool ready_now(Cycle t, std::int64_t ready_time) { return t >= u(ready_time); }

// Step 1 to 3: the pipeline's occupancy count and the cycles blocked for core
// requests by a waiting store-conditional or, at random, by stage-3 work.
void block_for_pipeline(gps& g, Cycle t) {
  bool stage1_busy = false;
  for (const Request_tag& e : g.stage1_L1_5) stage1_busy = stage1_busy || e.cmd != 0;
  if (g.stage2_L1_5[0].cmd != 0 || stage1_busy) ++g.store_starved_cyc;
  const Request_tag& s0 = g.stage3_L1_5[0];
  if (g.stwcx_fast_path != 0 && s0.cmd == 4 && s0.state == 4 && s0.master == 2 && (s0.reply & 2) != 0)
    block_dispatch(g, t);
  if (g.condition_block_ciu != 0 && (s0.cmd != 0 || g.stage3_L1_5[1].cmd != 0)) {
    if (select_random(4) <= 2) {
      block_dispatch(g, t);
      if ((s0.cmd != 0 ? s0 : g.stage3_L1_5[1]).op_count > 2) block_dispatch(g, t + 2);
    }
  }
}

void count_refusal(gps& g, const Request_tag& r, std::int64_t reason) {
  if (r.cmd < 0 || r.cmd >= kCountedCommands) return;
  auto& rej = stat_of(g).L1_5_DISP_REJ;
  ++rej[r.thread_id][reason][r.cmd].count;
  ++rej[all_threads_row()][reason][r.cmd].count;
}

// A candidate of queue `queue` that passed every gate, with the throttle's
// answer: refused, it blocks the cycle. In a blocked cycle it is pushed back
// and the next dispatch held; otherwise it goes to the dispatch record
// (true). `ciu` tells the CIU rule of queue 7 from the first-ready rule.
bool dispatch_candidate(gps& g, Request_tag& r, std::int64_t queue, Cycle t, bool go, bool ciu) {
  if (!go) {
    count_refusal(g, r, ciu ? kCiuReason : kFirstReadyReason);
    block_dispatch(g, t);
  }
  if (dispatch_blocked(g, t)) {
    r.ready_time = s(t) + kRequeueDelay;
    if (!ciu) g.dispatch_L1_5[0] = r;
    (!ciu && r.cmd == 5 ? g.L2pref_request_time : g.ciu_request_time) = s(t) + kBlockedHold;
    g.dispatch_L1_5[0].cmd = 0;
    return false;
  }
  if (!ciu) r.L3_far = 0;
  g.dispatch_L1_5[0] = r;
  g.dispatch_L1_5_ciu_queue = queue;
  g.dispatch_L1_5_interleave = interleave(r.addr);
  if constexpr (!kFourThreads) r.ready_time = s(t) + kRequeueDelay;
  return true;
}

}  // namespace

bool select_dispatch(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Cycle t = cycle();
  block_for_pipeline(*g, t);

  if (Request_tag& bypass = g->dispatch_L1_5[0]; bypass.cmd != 0) {
    if (!dispatch_blocked(*g, t)) {
      if (g->dispatch_L1_5_ciu_queue < 0 || g->dispatch_L1_5_ciu_queue >= kCoreQueues) {
        kernel::fail_body(15, here().value);
        return false;
      }
      d->cc = kBypassDispatch;
      d->o = bypass.request_id;
      if constexpr (kFourThreads) {
        d->h = bypass.ready_time;
      } else {
        const int queue = static_cast<int>(g->dispatch_L1_5_ciu_queue);
        const int j = queue_entry_of(*g, queue, bypass.request_id);
        if (j < 0)
          nest::stop(" fast path id %d cmd %d queue %d ready time %d couldnt find t %f \n",
                    static_cast<int>(bypass.request_id), static_cast<int>(bypass.cmd), queue,
                    static_cast<int>(bypass.ready_time), pass_time());
        g->core_queue[queue].request[j].ready_time = s(t) + kRequeueDelay;
      }
      return true;
    }
    bypass.cmd = 0;
    g->ciu_request_time = s(t) + kBlockedHold;
  }

  for (d->i = kFirstScannedQueue; d->i < kCoreQueues; ++d->i) {
    if (g->pre_selected_dispatch != 0 && g->pre_selected_dispatch != 1) {
      kernel::fail_body(15, here().value);
      return false;
    }
    d->c = g->L1_5_rcq_num > kRcMachines - 1 || g->pre_selected_dispatch == 0 ||
                   (g->flush_all_t != 0 && u(g->flush_all_t) < t)
               ? 0
               : 1;
    // An empty queue changes nothing the lines above read: the empty ones are
    // passed together.
    d->i = next_held_queue(*g, d->i);
    if (d->i == kCoreQueues) break;
    Core_queue_tag& q = g->core_queue[d->i];

    if (d->i == kSuspendQueue && d->c == 1 && t >= u(g->ciu_request_time)) {
      if (t < u(g->ciu_request_time_iside))
        for (Request_tag& e : q.request)
          if ((e.cmd == 1 || e.cmd == 2) && ready_now(t, e.ready_time)) e.ready_time = g->ciu_request_time_iside;
      const int j = ciu_candidate(q, [t](const Request_tag& e) { return ready_now(t, e.ready_time); });
      if (j < 0) continue;
      d->j = j;
      Request_tag& r = q.request[j];
      d->o = r.request_id;
      if (r.cmd == 5 ? !prefetch_machine_free(*g, *d, r) : !kFourThreads && !rc_machine_for(*g, *d, r)) continue;
      if (r.cmd != 5 && kFourThreads) d->cc = 1;
      const bool go = test_now<methods::gps::check_reload_bus_throttling_gpsctrlx>(c.object);
      return dispatch_candidate(*g, r, kSuspendQueue, t, go, true);
    }

    bool found = false;
    if constexpr (kFourThreads)
      d->j = 0;
    else
      found = test_now<methods::gps::check_ciu_queue_gpsctrlx>(c.object);
    if (!found) d->j = 0;
    Request_tag& r = q.request[d->j];
    d->o = r.request_id;
    d->x = kFourThreads || found ? r.ready_time : s(t) + 10;
    d->y = g->ciu_request_time;
    if (r.cmd == 5) {
      if (!prefetch_machine_free(*g, *d, r)) d->x = s(t) + 10;
      d->y = g->L2pref_request_time;
      if (g->flush_all_t == 0 || t <= u(g->flush_all_t)) d->c = 1;
    } else if constexpr (kFourThreads) {
      d->cc = 1;
    } else if (!rc_machine_for(*g, *d, r)) {
      d->x = s(t) + 10;
    }
    if ((r.cmd == 1 || r.cmd == 2) && u(g->ciu_request_time_iside) > u(g->ciu_request_time))
      d->y = g->ciu_request_time_iside;
    if (!(t >= u(d->x) && t >= u(d->y) && d->c == 1)) continue;
    const bool go = test_now<methods::gps::check_reload_bus_throttling_gpsctrlx>(c.object);
    return dispatch_candidate(*g, r, d->i, t, go, false);
  }
  return false;
}

namespace {

// The first ready request of queue i that the reload-bus throttle lets go
// (into `j`).
bool check_ciu_queue(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Cycle t = cycle();
  const Core_queue_tag& q = g->core_queue[d->i];
  for (d->j = 0; d->j < q.request_num && d->j < kQueueEntries; ++d->j) {
    const Request_tag& e = q.request[d->j];
    if (e.cmd != 0 && ready_now(t, e.ready_time) &&
        test_now<methods::gps::check_reload_bus_throttling_gpsctrlx>(c.object))
      return true;
  }
  return false;
}

// An instruction-side request waits while return bus 2 is reserved for this
// cycle.
bool check_reload_bus_throttling(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  if constexpr (kFourThreads) return true;
  const Cycle t = cycle();
  if (g->core_queue[d->i].request[d->j].cmd >= 3) return true;
  d->r = kInstructionCluster;
  return u(g->di_side_busy[kInstructionCluster][t % kReturnBusRing].xt) != t;
}

const bool defined = define_method<&select_dispatch>(methods::gps::L1_5_select_dispatch_gpsctrlx) &&
                     define_method<&check_ciu_queue>(methods::gps::check_ciu_queue_gpsctrlx) &&
                     define_method<&check_reload_bus_throttling>(methods::gps::check_reload_bus_throttling_gpsctrlx);

}  // namespace
}  // namespace model::l15
