// The L2 directory read of one dispatched request: the completions of the
// cache arrays, the cancelled requests, the checks against the read/claim
// machines working on the line or its class, the lookup, and the hits of L2
// prefetches and of demand requests. Misses and castout queries go on in
// hit_miss.cpp.
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l2/dir_lookup.hpp"
#include "model/nest/l2/l2_queues.hpp"

namespace model::nest {
namespace {

using namespace kernel;
namespace ids = methods::gps;

constexpr std::int64_t kCastinQuery = 4, kL2Prefetch = 5;
constexpr std::int64_t kReloadingPrefetch = 2;  // `cast_out` of the prefetch that reloads into the L2
constexpr std::int64_t kStorePrefetch = 4;      // its `sub_cmd`
constexpr std::int64_t kCancelledRc = 100;

// A load-type request: a load, or a store from the core-interface queue.
constexpr bool is_load_type(const Request_tag& r) { return r.cmd == 6 || (r.cmd == 3 && r.ciu_queue != 0); }

// The first busy machine working on the request's line; -1 when none.
std::int64_t machine_on_line(gps& g, std::int64_t addr, std::int64_t haddr) {
  for (std::int64_t y = 0; y < size_of(l2_machines(g)); ++y) {
    const Request_tag& m = l2_machines(g)[y];
    if (m.cmd != 0 && same_l2_line(m.addr, m.Haddr, addr, haddr)) return y;
  }
  return -1;
}

// Whether a machine in the class blocks the request: castout queries wait
// for castins and prefetches being installed, prefetches still to be sent
// for castins, demand requests for other demand requests.
bool class_busy(gps& g, const Request_tag& rec, std::int64_t cg) {
  for (const Request_tag& m : l2_machines(g)) {
    if (m.hashed_cg != cg) continue;
    if (rec.cmd == kCastinQuery && (m.cmd == kCastinQuery || (m.cmd == kL2Prefetch && m.state != 4))) return true;
    if (rec.cmd == kL2Prefetch && rec.state == 6 && m.cmd == kCastinQuery) return true;
    if (rec.cmd != kCastinQuery && rec.cmd != kL2Prefetch && m.cmd != 0 && m.cmd != kCastinQuery &&
        m.cmd != kL2Prefetch)
      return true;
  }
  return false;
}

// Two demand requests on one line: the machine lists, then the stop a cycle
// later.
Task<> stop_on_collision(Ctx c, std::int64_t cmd, std::int64_t y) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const Request_tag& m = l2_machines(g)[y];
  std::fprintf(stderr, "fa id %d rc %d cmd %d hits id %d cmd %d t %f ", w(d.o), w(y), w(cmd), w(m.request_id),
               w(m.cmd), pass_time());
  d.n = 0;
  co_await call(ids::look_at_rcs_gpsctrlx, c.object);
  co_await call(ids::look_at_L1_5_rcs_gpsctrlx, c.object);
  stat_of(g).fuck = 1;
  co_await wait_for(1);
  stop();
}

// A machine works on the request's line (way y of the machine list).
Task<std::int64_t> line_collision(Ctx c, std::int64_t y) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const Request_tag& rec = g.L2_dir_read[d.i];
  const Request_tag& m = l2_machines(g)[y];
  d.y = y;
  if (rec.cmd == kL2Prefetch) {
    d.f = 0;
    spawn(ids::drop_pf2_machine_gpsctrlx, c.object);
    if (rec.sub_cmd == kStorePrefetch) {
      d.o = rec.request_id;
      co_await call(ids::store_L2_prefetch_clear_gpsctrlx, c.object);
    }
    co_return 4;
  }
  if (m.cmd == kL2Prefetch) {
    if (rec.cmd != kCastinQuery) co_return 3;
    std::fprintf(stderr, " fa ci query id %d hits L2p %d t %f ", w(d.o), w(m.request_id), pass_time());
  } else if (m.cmd == kCastinQuery) {
    if (rec.cmd == kCastinQuery) {
      std::fprintf(stderr, "fa ci query id %d hits ci %d t %f ", w(d.o), w(m.request_id), pass_time());
      co_return 3;
    }
    if (!is_demand_fetch(rec.cmd)) co_await unhandled_value();
    co_return 3;
  }
  co_await kernel::call<&stop_on_collision>(c.object, rec.cmd, y);
  co_return 0;
}

// A completion of the cache arrays releases its machine.
Task<std::int64_t> array_completion(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const Request_tag& rec = g.L2_dir_read[d.i];
  if constexpr (kFourThreads)
    stop(" bren write q? id %d cmd %d loc %d addr %8x t %f ", w(rec.request_id), w(rec.cmd), w(rec.location),
         hex(rec.addr), pass_time());
  d.a = rec.addr;
  d.cc = rec.cmd;
  d.h = rec.location;
  d.o = rec.request_id;
  g.L2_cac_test[0] = rec;
  d.n = 0;
  d.x = -1;
  for (std::int64_t x = 0; x < size_of(l2_machines(g)) && d.x < 0; ++x)
    if (l2_machines(g)[x].cmd == d.cc && l2_machines(g)[x].request_id == d.o) d.x = x;
  if (d.x < 0) co_await kernel::call<&stop_without_machine>(c.object, " cac couldnt find rc id %d t %f ");
  spawn(ids::rd_release_gpsctrlx, c.object);
  co_return 4;
}

// An L2 prefetch for a line the L2 holds is not needed.
Task<std::int64_t> prefetch_hit(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  stat_& st = stat_of(g);
  const Request_tag& rec = g.L2_dir_read[d.i];
  d.o = rec.request_id;
  if (rec.cast_out == kReloadingPrefetch)
    stop(" L2 prefetch id %d hits on directory before reload, install id ? %d t %f ", w(d.o),
         w(g.L2_dir[g.a_cg][d.y].install_id), pass_time());
  d.f = 0;
  spawn(ids::drop_pf2_machine_gpsctrlx, c.object);
  d.h = rec.thread_id;
  // Served from the L2 (data source 1) as an L2 prefetch, and by its class.
  const auto count = [&](int kind) {
    ++st.DC_GPS[d.h][kind][1].count;
    ++st.DC_GPS[all_threads_row()][kind][1].count;
  };
  count(2);
  if (rec.L3_far == 1) {
    count(4);
  } else if (rec.L3_far == 3) {
    count(5);
  } else if (rec.L3_far != 0) {
    d.a = rec.L3_far;
    stop("1 L3_far %d t %f ", w(d.a), pass_time());
  }
  if (rec.sub_cmd == kStorePrefetch) {
    count(4);
    co_await call(ids::store_L2_prefetch_clear_gpsctrlx, c.object);
  } else {
    ++st.OC_to_nest[d.h][2][kNestHitL2].count;
  }
  co_return 1;
}

// A demand hit on way y: a machine and a place in a cache-array queue (a
// dcbz invalidates the line instead), the line made the most recent, and the
// load's report to the L1 data cache.
Task<std::int64_t> demand_hit(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  stat_& st = stat_of(g);
  const std::int64_t t = now();
  Request_tag& rec = g.L2_dir_read[d.i];
  L2_dir_tag& line = g.L2_dir[g.a_cg][d.y];
  d.x = free_l2_machine(g);
  if (d.x < 0) {
    co_await call(ids::look_at_rcs_gpsctrlx, c.object);
    stop(" out of rcs hit t %f ", pass_time());
  }
  Request_tag& machine = l2_machines(g)[d.x];
  machine = rec;
  machine.state = 0;
  machine.get_rc = d.x;
  machine.ready_time = t;
  machine.modified = line.modified;
  machine.replace = d.y;
  rec.line_state = line.line_state;
  rec.cac_bank = dir_bank_of(rec.addr);
  if (rec.cmd == 3 && rec.dcbz != 0) {
    line.tstamp = line.valid = line.modified = line.class_2 = 0;
    line.line_state = kDcbzInvalidated;
    g.L2_cac_test[0] = rec;
    co_await kernel::call<&release_after_update>(c.object);
    d.y = rec.thread_id;
    ++st.OC_to_nest[d.y][0][kNestHitL2].count;
    co_return 1;
  }
  const bool demand = rec.location == kDemandQueue && rec.clone != 1;
  if (rec.clone == 1) d.o = rec.request_id;
  const std::int64_t q = demand ? kCacDemand : kCacHitTransit;
  Request_tag& queued = append_to_cac_queue(g, q, rec);
  d.h = g.L2_cac_queue[q].request_num - 1;
  if (demand) {
    queued.ready_time = t + 2;
    queued.count = 0;
    ++st.L2_cac_busy[1][0].count;
    st.L2_cac_busy[1][17].count += t - rec.ready_time;
  } else {
    queued.ready_time = t + 4;
    count_dir_read(g, kHitTransitQueued);
  }
  line.tstamp = t;
  d.g = make_most_recent(g, g.a_cg, d.y);
  line.install_id = kNoInstallId;
  line.class_2 = 0;
  d.m = machine.thread_id;
  if (rec.cmd == 3 && rec.ciu_queue == 0) {
    ++st.OC_to_nest[d.m][0][kNestHitL2].count;
    count_dir_read(g, kL2ServedStores);
  }
  if (is_load_type(rec)) {
    ++st.OC_to_nest[d.m][1][kNestHitL2].count;
    if (!report_to_lmq(c, line.line_state == kPrefetchedLine ? 8 : 2, machine.lmqid)) co_await unhandled_value();
  }
  if (rec.cmd == 7) ++st.OC_to_nest[d.m][2][kNestHitL2].count;
  if (rec.cmd == 1 || rec.cmd == 2) ++st.OC_to_nest[d.m][3][kNestHitL2].count;
  count_dir_read(g, kL2Hits);
  co_return 1;
}

// With an infinite L2 the line is taken as present: found in its class, or
// installed now in the way the victim choice gives.
Task<> infinite_hit(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const std::int64_t way = dir_way_of(g, g.a_cg, d.a, d.b);
  if (way >= 0) {
    d.y = way;
    co_return;
  }
  co_await call(ids::L2_select_replacement_line_gpsctrlx, c.object);
  if (d.y < 0 || d.y >= kDirWays) co_await unhandled_value();
  L2_dir_tag& e = g.L2_dir[g.a_cg][d.y];
  e.valid = 1;
  e.modified = 0;
  e.addrx = d.a;
  e.Haddrx = d.b;
  e.re_use = e.l_flags = e.class_2 = 0;
  e.line_state = kInfiniteInstall;
}

// In `i` (the read slot); the result codes of the dispatch.
Task<std::int64_t> L2_read_dir(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  if (d.i < 0 || d.i >= size_of(g.L2_dir_read)) co_await unhandled_value();
  Request_tag& rec = g.L2_dir_read[d.i];
  if (rec.location == kWriteQueueEven || rec.location == kWriteQueueOdd)
    co_return co_await kernel::call<&array_completion>(c.object);
  if (rec.L1_5_rc_id >= kCancelledRc) co_return 5;
  d.o = rec.request_id;
  d.a = rec.addr;
  d.b = rec.Haddr;
  d.n = rec.slice;
  if (d.n != 0) stop(" slice %d id %d t %f ", w(d.n), w(d.o), pass_time());
  if constexpr (kFourThreads) {
    g.a_cg = dir_class_of(d.a, d.b);
  } else {
    g.lo_a = d.a;
    g.hi_a = d.b;
    co_await call(ids::hash_L2_cg_gpsctrlx, c.object);
  }
  if (g.a_cg < 0 || g.a_cg >= kDirClasses) co_await unhandled_value();
  rec.hashed_cg = g.a_cg;

  if (!(rec.cmd == kL2Prefetch && rec.cast_out == kReloadingPrefetch)) {
    if (const std::int64_t y = machine_on_line(g, d.a, d.b); y >= 0)
      co_return co_await kernel::call<&line_collision>(c.object, y);
  }
  d.r = g.a_cg;
  if (class_busy(g, rec, g.a_cg)) co_return 2;

  d.o = rec.request_id;
  d.a = rec.addr;
  d.b = rec.Haddr;
  g.a_cg = rec.hashed_cg;
  rec.partial_hit = 0;
  const bool infinite = stat_of(g).inf_L2 != 0;
  d.y = infinite ? 0 : dir_way_of(g, g.a_cg, d.a, d.b);
  d.cc = d.y >= 0 ? 1 : 0;
  if (d.cc == 0) co_return co_await kernel::call<&dir_read_miss>(c.object);
  if (infinite) co_await kernel::call<&infinite_hit>(c.object);
  if (rec.cmd == kCastinQuery) co_return co_await kernel::call<&castout_query_hit>(c.object, d.y);
  if (rec.cmd == kL2Prefetch) co_return co_await kernel::call<&prefetch_hit>(c.object);
  co_return co_await kernel::call<&demand_hit>(c.object);
}

const bool defined = define_method<&L2_read_dir>(ids::L2_read_dir_gpsctrlx);

}  // namespace
}  // namespace model::nest
