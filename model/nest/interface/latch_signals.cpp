// The latch's service of the signal groups between the L1.5 and the L2 side
// of the nest: store-prefetch counts, FB reloads, the L3-miss notice, the L2
// directory answer, castouts, fetch requests and FB requests, and the
// throttle of prefetches into the nest.
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/interface/latch.hpp"

namespace model::nest_interface {

using namespace kernel;
namespace gm = methods::gps;

namespace {

// The store-prefetch machines released and the store prefetches finished
// or gone to memory.
void count_store_prefetches(gps& g, core& ci) {
  if (ci.L2_L1_5_prefetch_done != 0) {
    ++g.pf2_num;
    if (ci.L2_L1_5_prefetch_done == 1)
      ++g.pf2_num_o;
    else
      ++g.pf2_num_e;
    ci.L2_L1_5_prefetch_done = 0;
  }
  if (const std::int64_t v = ci.L2_L1_5_prefetch_done_stq_id; v != 0) {
    if (g.store_L2_prefetching == 0) {
      std::fprintf(stderr, " store_L2_prefetching going neg tr %d t %f \n", w(g.store_L2_prefetching), pass_time());
      stop();
    }
    if (g.store_L2_prefetching < v) {
      std::fprintf(stderr, " 1 store_L2_prefetching going neg level %d delta %d t %f \n",
                   w(g.store_L2_prefetching), w(v), pass_time());
      stop();
    }
    g.store_L2_prefetching -= v;
    ci.L2_L1_5_prefetch_done_stq_id = 0;
  }
  if (ci.L2_L1_5_stq_id_to_mem != 0) {
    ++g.store_L2_prefetching;
    ci.L2_L1_5_stq_id_to_mem = 0;
  }
  if (g.store_L2_prefetching == 0) g.store_L2_prefetch_on = 0;
}

// The entries of queue 11 from its count on are free: a request enters at
// the count and a removal clears the place it leaves. Only a parameter file
// can fill one there, so the first look at a nest's queue (by its creation
// serial) tests them, and the later looks walk the whole queue only when it
// found one.
struct PrefetchQueueLook {
  std::int32_t serial = 0;
  bool whole = true;
};
PrefetchQueueLook prefetch_queue_look;

std::int64_t entries_to_walk(gps& g, const Core_queue_tag& q) {
  constexpr std::int64_t kEntries = std::extent_v<decltype(q.request)>;
  const std::int32_t serial = header_of(&g)->serial;
  if (prefetch_queue_look.serial != serial) {
    bool free_above = q.request_num >= 0 && q.request_num <= kEntries;
    for (std::int64_t k = q.request_num; free_above && k < kEntries; ++k) free_above = q.request[k].cmd == 0;
    prefetch_queue_look = {serial, !free_above};
  }
  return prefetch_queue_look.whole ? kEntries : q.request_num;
}

// Queue 11 without its store prefetches to the L2 sets whether the core may
// send L3 prefetches.
void throttle_prefetches(Nest& n) {
  const Core_queue_tag& q = n.g->core_queue[kNestPrefetchQueue];
  std::int64_t to_l2 = 0;
  for (std::int64_t k = 0, end = entries_to_walk(*n.g, q); k < end; ++k)
    if (q.request[k].cmd != 0 && q.request[k].sub_cmd == 4) ++to_l2;
  if (q.request_num < to_l2) {
    std::fprintf(stderr, " store_l2_prefetch requests %d execeeds total t %f \n", w(to_l2), pass_time());
    stop();
  }
  n.st->dq_prefetch_count = q.request_num - to_l2;
  n.ci->L3_prefetch_ok = n.st->dq_prefetch_count < 4 ? 1 : 0;
}

// The L3-miss notice marks its RC machine and starts the FB request.
void take_l3_miss(Ctx c) {
  Nest n(c);
  auto* d = c.data<gpsctrlx>();
  d->x = n.ci->L2_L1_5M_rc_id;
  Request_tag& m = n.g->rc_L1_5[d->x];
  d->o = m.request_id;
  switch (m.missed_L15) {
    case 1:
      m.missed_L15 = 3;
      break;
    case 2:
      m.missed_L15 = 4;
      break;
    case 0:
      std::fprintf(stderr, " id %d rc %d L2_L1_valid miss 0? t %f \n", w(d->o), w(d->x), pass_time());
      stop();
    default:
      return fail_body(15, here().value);
  }
  d->cc = 0;
  spawn(gm::seltra_fb_request_gpsctrlx, c.object);
  n.ci->L2_L1_5M_valid = 0;
}

// The L2 directory answer acts only on a dcbz: a miss asks the FB, a hit
// reloads from the L2.
void take_l2_answer(Ctx c, Nest& n) {
  auto* d = c.data<gpsctrlx>();
  d->x = n.ci->L2_L1_5_rc_id;
  const Request_tag& m = n.g->rc_L1_5[d->x];
  d->o = m.request_id;
  d->g = m.thread_id;
  d->e = m.dcbz;
  d->h = n.ci->L2_L1_5_hit;
  d->s = n.ci->L2_L1_5_line_state;
  if (d->e != 0 && d->h == 0) {
    d->cc = 1;
    spawn(gm::seltra_fb_request_gpsctrlx, c.object);
  } else if (d->e != 0 && d->h == 1) {
    spawn(gm::dcbz_L2_reload_gpsctrlx, c.object);
  }
  n.ci->L2_L1_5_valid = 0;
}

// The receivers of FB commands 2 to 4; 5 and 6 wait for the memory fetch.
void take_fb_request(Ctx c) {
  core& ci = *Nest(c).ci;
  switch (ci.L1_5_FB_cmd) {
    case 2:
      spawn(gm::seltra_dcbz_receive_gpsctrlx, c.object);
      break;
    case 3:
      spawn(gm::seltra_background_kill_receive_gpsctrlx, c.object);
      break;
    case 4:
      spawn(gm::seltra_declaim_receive_gpsctrlx, c.object);
      break;
    case 5:
    case 6:
      return;
    default:
      return fail_body(15, here().value);
  }
  ci.L1_5_FB_valid = 0;
}

// The L3-miss notice, the L2 directory answer and the castout notice.
void serve_l2_notices(Ctx c) {
  Nest n(c);
  core& ci = *n.ci;
  if (ci.L2_L1_5M_valid != 0) {
    kernel::invoke<&take_l3_miss>(c.object);
    if (failed()) return;
  }
  if (ci.L2_L1_5_valid != 0) take_l2_answer(c, n);
  if (ci.L2_L1_5C_valid == 2) {
    c.data<gpsctrlx>()->x = ci.L2_L1_5C_rc_id;
    ci.L2_L1_5C_valid = 0;
  }
}

// The castout request, the FB request and the prefetch throttle.
void serve_core_requests(Ctx c) {
  Nest n(c);
  core& ci = *n.ci;
  if (ci.L1_5C_L2_valid != 0) {
    spawn(gm::seltra_receive_castout_request_Bren_gpsctrlx, c.object);
    ci.L1_5C_L2_valid = 0;
  }
  if (ci.L1_5_FB_valid != 0 && ci.L1_5_FB_cmd != 1) {
    kernel::invoke<&take_fb_request>(c.object);
    if (failed()) return;
  }
  throttle_prefetches(n);
}

}  // namespace

bool receivers_called(const core& ci) {
  return ci.FB_L1_5F_valid != 0 || ci.FB_L1_5_valid != 0 || ci.L1_5_L2_valid != 0;
}

Task<> serve_signal_groups(Ctx c) {
  Nest n(c);
  core& ci = *n.ci;
  count_store_prefetches(*n.g, ci);
  if (ci.FB_L1_5F_valid != 0) {
    co_await call(gm::seltra_fb_final_reload_receive_gpsctrlx, c.object);
    ci.FB_L1_5F_valid = 0;
  }
  if (ci.FB_L1_5_valid != 0) {
    co_await call(gm::seltra_fb_reload_receive_gpsctrlx, c.object);
    ci.FB_L1_5_valid = 0;
  }
  co_await kernel::call<&serve_l2_notices>(c.object);
  if (ci.L1_5_L2_valid != 0) {
    co_await call(gm::seltra_receive_L1_5_to_L2_fetch_request_gpsctrlx, c.object);
    ci.L1_5_L2_valid = 0;
  }
  co_await kernel::call<&serve_core_requests>(c.object);
}

void serve_plain_signal_groups(Ctx c) {
  Nest n(c);
  count_store_prefetches(*n.g, *n.ci);
  kernel::invoke<&serve_l2_notices>(c.object);
  if (failed()) return;
  kernel::invoke<&serve_core_requests>(c.object);
}

}  // namespace model::nest_interface
