// The load intake of one load port into core queue 9, with the bypass
// straight into the L1.5 dispatch, and the bypass test of the next cycle.
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/interface/latch.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace nest_interface;

constexpr std::int64_t kCancel = 100;
constexpr std::int64_t kCancelWithDirectory = 101;

// The prefetch level of a load by its kind; -1 for a kind no rule handles.
std::int64_t prefetch_level(std::int64_t demand) {
  switch (demand) {
    case 1:
    case 11:
      return 0;
    case 0:
      return 1;
    case 2:
      return 3;
    case 3:
      return 4;
    case 4:
      return 5;
    default:
      return -1;
  }
}

// Whether the load at `b` of queue 9 from port p may bypass the queue; may
// delay the load when one request already waits.
bool may_bypass(gps& g, stat_& st, const Lsu0_req_tag& s, Request_tag& r, std::int64_t b, std::int64_t p) {
  const std::int64_t t = now();
  bool h = g.ciu_got_byp == 1 && r.PF == 0;
  if (b == 1 && t == g.ciu_request_time) {
    h = false;
    r.ready_time = t + 5;
  }
  if (g.ciu_byp_flip_setp == 1 && g.lsu_requests == 1 && p != g.ciu_byp_flip_setp_winner) h = false;
  if constexpr (kFourThreads)
    if (s.cmd < kCancel && (g.pre_selected_bypass != t || (g.lsu_requests == 2 && p != g.ciu_byp_flip))) h = false;
  if (s.demand == 11) {
    if (h) count(st.RUVAN_GPS_MISC[27]);
    h = false;
  }
  return h;
}

Task<> load_intake(Ctx c) {
  Nest n(c);
  gps& g = *n.g;
  auto* d = c.data<gpsctrlx>();
  const std::int64_t p = d->from;
  Lsu0_req_tag& s = load_port(*n.ci, p);
  if (s.cmd == 0) co_return;
  if (s.cmd == kCancel) ++g.cancel_load_cnt;
  if (s.cmd < kCancel) g.cancel_load_cnt = 0;
  const std::int64_t t = now();
  Core_queue_tag& q = g.core_queue[kLoadQueue];
  const std::int64_t b = q.request_num;
  if (b >= kQueueRoom) {
    std::fprintf(stderr, " overflow request_slots a %d b %d  t %f \n", kLoadQueue, w(b), pass_time());
    stop();
  }
  Request_tag& r = enter_request(g, kLoadQueue, b, s);
  r.cmd = s.cmd;
  r.imfo = s.imfo;
  r.sub_cmd = r.mark_lru = 0;
  r.ready_time = t + (cancel_burst(g, t) ? 3 : 1);
  d->o = r.request_id;
  r.PF = prefetch_level(s.demand);
  if (r.PF < 0) co_await fail(15, here());
  if (s.demand != 1) r.ready_time = t + 3;
  if (r.PF != 0) r.sub_cmd = 1;

  d->h = may_bypass(g, *n.st, s, r, b, p) ? 1 : 0;
  d->a = kLoadQueue;
  if (d->h == 1 && s.cmd != kCancelWithDirectory) {
    g.dispatch_L1_5[0] = r;
    g.dispatch_L1_5_ciu_queue = kLoadQueue;
    g.dispatch_L1_5_interleave = (r.addr >> 7) & 1;
  }
  if (d->h == 0 && s.cmd < kCancel && g.ciu_got_byp == 0 &&
      co_await test(methods::gps::check_auto_generate_gpsctrlx, c.object)) {
    d->f = 0;
    d->x = r.addr;
    d->y = r.lmqid;
    co_await call(methods::L1Dcache::auto_generate_coming_gpsctrlx, g.dcache);
  }

  const std::int64_t all = all_threads_row();
  if (s.cmd < kCancel) {
    ++q.request_num;
  } else {
    d->f = r.iid;
    d->g = r.thread_id;
    count(n.st->DC_GPS[d->g][0][19]);
    count(n.st->DC_GPS[all][0][19]);
    if (d->h == 1 && s.cmd == kCancel) {
      ++q.request_num;
      count(n.st->DC_GPS[d->g][1][19]);
      count(n.st->DC_GPS[all][1][19]);
    } else {
      if (d->h == 1) spawn(methods::gps::burn_L1_5_directory_gpsctrlx, c.object);
      r.cmd = 0;
    }
  }
  d->o = r.request_id;
  if (s.cmd < kCancel || d->h == 1) ++g.gps_scroll_id;
  d->x = r.thread_id;
  count(n.st->OC_to_nest[d->x][1][0]);
  s.cmd = 0;
}

// Whether loads may bypass the core queues in the next (even) cycle: only
// while queues 7 to 10 are empty, no dispatch is pending, an RC machine is
// free and no burst of load cancels is under way. The four-thread build
// tests this cycle itself.
bool bypass_test(Ctx c) {
  const gps& g = *c.self<gps>();
  const std::int64_t t = now();
  const std::int64_t next = kFourThreads ? t : t + 1;
  if (g.L1_5_rcq_num >= kNest.busy_l15_machines || cancel_burst(g, t) || next % 2 != 0 ||
      static_cast<std::uint64_t>(next) < static_cast<std::uint64_t>(g.ciu_request_time))
    return false;
  std::int64_t waiting = g.dispatch_L1_5[0].cmd != 0 ? 1 : 0;
  for (int queue = kSuspendedQueue; queue <= kFetchQueue; ++queue) waiting += g.core_queue[queue].request_num;
  return waiting == 0;
}

const bool defined = define_method<&load_intake>(methods::gps::lsu_request_gpsctrlx) &&
                     define_method<&bypass_test>(methods::gps::check_bypass_gpsctrlx);

}  // namespace
}  // namespace model
