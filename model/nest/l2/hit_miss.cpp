// What the L2 directory read does on a miss and for a castout query of an
// L1.5 castout: the read/claim machine, the early miss notice to the arrays,
// the report to the L1 data cache, the hand-over to a castin machine and the
// request to the L3. Also the hit/miss signal to the L1.5 and the partial
// hit.
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l2/dir_lookup.hpp"
#include "model/nest/l2/l2_queues.hpp"
#include "model/nest/l3/directory_sleep.hpp"

namespace model::nest {

using namespace kernel;
namespace ids = methods::gps;

namespace {

constexpr std::int64_t kMissNotice = 10;
constexpr std::int64_t kL3ReadLatency = 74;

// The request types of `OC_to_nest`.
enum NestType : std::int64_t { kStore = 0, kLoad = 1, kDataPrefetch = 2, kFetch = 3, kUncounted = -1 };

// A machine for the request: the first free one, a copy of it in state
// `state`, ready now; `x` names it. All busy: the machine list and the stop.
Task<> take_machine(Ctx c, std::int64_t state, const char* out_of_machines) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  d.x = free_l2_machine(g);
  if (d.x < 0) {
    d.n = 0;
    co_await call(ids::look_at_rcs_gpsctrlx, c.object);
    stop(out_of_machines, pass_time());
  }
  Request_tag& machine = l2_machines(g)[d.x];
  machine = g.L2_dir_read[d.i];
  machine.state = state;
  machine.get_rc = d.x;
  machine.ready_time = now();
}

// The castout goes into the L2: the castin machine that carries the query's
// id `o` takes the new id of read/claim machine `x`, and the L1.5 hears that
// a castin machine takes its castout.
std::int64_t hand_to_castin(Ctx c, bool missed) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const Request_tag& machine = l2_machines(g)[d.x];
  d.a = machine.addr;
  d.g = (d.a >> 7) & (kCastinGroups - 1);
  d.y = -1;
  for (std::int64_t y = 0; y < size_of(g.L2_ci_co_mach[d.g]) && d.y < 0; ++y) {
    const Request_tag& ci = g.L2_ci_co_mach[d.g][y];
    if (ci.cmd != 0 && ci.cast_out == 1 && ci.request_id == d.o) d.y = y;
  }
  if (d.y < 0) {
    if (!missed) stop(" couldnt find ci_co id %d g %d a %8x t %f ", w(d.o), w(d.g), hex(d.a), pass_time());
    std::fprintf(stderr, " miss couldnt find ci_co id %d g %d a %8x t %f ", w(d.o), w(d.g), hex(d.a), pass_time());
    stat_of(g).fuck = 1;
    stop(" ci query id %d addr %8x miss t new id %d rc num %d  %f ", w(d.o), hex(d.a), w(machine.request_id), w(d.x),
         pass_time());
  }
  g.L2_ci_co_mach[d.g][d.y].request_id = g.gps_scroll_id;
  ++g.gps_scroll_id;
  d.bb = d.x;
  d.cc = machine.request_id;
  d.x = g.L2_dir_read[d.i].L1_5_rc_id;
  d.h = 0;
  spawn(ids::reply_to_castout_query_gpsctrlx, c.object);
  return 0;
}

// The query answered from the directory: no castin machine is needed.
void answer_from_directory(Ctx c) {
  gpsctrlx& d = *c.data<gpsctrlx>();
  d.h = 1;
  d.x = c.self<gps>()->L2_dir_read[d.i].L1_5_rc_id;
  spawn(ids::reply_to_castout_query_gpsctrlx, c.object);
}

// A castout query that missed: answered at once for a line the L1.5 holds
// in a prefetch state, else a read/claim machine with its victim and a
// castin machine.
Task<std::int64_t> castout_query_miss(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const Request_tag& rec = g.L2_dir_read[d.i];
  const bool prefetch_state = !kFourThreads && rec.PF > 3;
  if (prefetch_state && rec.line_state != 2) {
    answer_from_directory(c);
    co_return 1;
  }
  co_await kernel::call<&take_machine>(c.object, 4, " out of rcs miss t %f ");
  co_await call(ids::L2_select_replacement_line_gpsctrlx, c.object);
  Request_tag& machine = l2_machines(g)[d.x];
  if (prefetch_state)
    machine.cast_out = 0;
  else
    co_await call(ids::L2_castout_decision_gpsctrlx, c.object);
  g.L2_dir_read[d.i].cast_out = machine.cast_out;
  machine.state = machine.cast_out == 0 ? 1 : 2;
  machine.request_id = g.gps_scroll_id;
  co_return co_await kernel::call<&hand_to_castin>(c.object, true);
}

// The request type a miss counts as, and whether it sends the arrays an
// early notice; runtime error 15 for a command outside 1 to 7.
struct MissKind {
  NestType type;
  bool early;
};
bool miss_kind(const Request_tag& r, MissKind& kind) {
  switch (r.cmd) {
    case 1:
    case 2: kind = {kFetch, true}; return true;
    case 3: kind = r.ciu_queue == 0 ? MissKind{kStore, false} : MissKind{kLoad, true}; return true;
    case 4: kind = {kUncounted, false}; return true;
    case 5: kind = {r.sub_cmd == 4 ? kUncounted : kDataPrefetch, false}; return true;
    case 6: kind = {kLoad, true}; return true;
    case 7: kind = {kDataPrefetch, true}; return true;
    default: return false;
  }
}

// The early miss notice: a command-10 copy in cache-array queue 3.
void post_miss_notice(gps& g, gpsctrlx& d, const Request_tag& rec) {
  Request_tag& notice = append_to_cac_queue(g, kCacDemand, rec);
  d.h = g.L2_cac_queue[kCacDemand].request_num - 1;
  notice.ready_time = now() + 2;
  notice.cmd = kMissNotice;
  notice.cac_bank = dir_bank_of(rec.addr);
  d.a = rec.addr;
}

}  // namespace

Task<std::int64_t> castout_query_hit(Ctx c, std::int64_t way) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const Request_tag& rec = g.L2_dir_read[d.i];
  L2_dir_tag& line = g.L2_dir[g.a_cg][way];
  d.x = rec.L1_5_rc_id;
  d.r = rec.line_state;
  d.e = line.class_2;
  if (line.line_state < kFirstKeptState && d.r != 2) {
    answer_from_directory(c);
    d.s = line.line_state;
    if (d.e == 0 && d.s == kDemotedByQuery && (d.r == 7 || d.r == 8)) {
      line.class_2 = 1;
      line.tstamp = 0;
    } else {
      line.class_2 = 0;
      line.tstamp = now();
      d.g = make_most_recent(g, g.a_cg, way);
    }
    line.line_state = d.r;
    if (line.line_state == kNoLineState && stat_of(g).inf_L2 == 0) {
      d.o = rec.request_id;
      stop(" id %d co query transfers state 0? t %f ", w(d.o), pass_time());
    }
    co_return 1;
  }
  co_await kernel::call<&take_machine>(c.object, 1, " out of rcs ci t %f ");
  Request_tag& machine = l2_machines(g)[d.x];
  machine.replace = way;
  machine.cast_out = 0;
  machine.request_id = g.gps_scroll_id;
  co_return co_await kernel::call<&hand_to_castin>(c.object, false);
}

Task<std::int64_t> dir_read_miss(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const Request_tag& rec = g.L2_dir_read[d.i];
  if (rec.cmd == 3 && rec.dcbz != 0) co_return 0;
  MissKind kind{};
  if (!miss_kind(rec, kind)) co_await unhandled_value();
  d.y = rec.thread_id;
  if (kind.type != kUncounted) ++stat_of(g).OC_to_nest[d.y][kind.type][kNestMissL2].count;
  d.g = kind.early ? 3 : 0;
  if (kind.early) post_miss_notice(g, d, rec);
  if (rec.cmd == 4) co_return co_await kernel::call<&castout_query_miss>(c.object);
  if (rec.cmd == 5 && rec.cast_out == 2) {
    d.o = rec.request_id;
    d.x = -1;
    for (std::int64_t x = 0; x < size_of(l2_machines(g)) && d.x < 0; ++x)
      if (l2_machines(g)[x].request_id == d.o && l2_machines(g)[x].cmd == 5) d.x = x;
    if (d.x < 0) stop(" L2 prefetch couldnt refind rc t %f ", pass_time());
    co_await call(ids::L2_select_replacement_line_gpsctrlx, c.object);
    co_await call(ids::L2_castout_decision_gpsctrlx, c.object);
    co_return 0;
  }
  co_await kernel::call<&take_machine>(c.object, 4, " out of rcs miss t %f ");
  const Request_tag& machine = l2_machines(g)[d.x];
  // A load or store from the core-interface queue hears of its miss.
  const bool from_core_interface = (machine.cmd == 3 || machine.cmd == 6) && machine.ciu_queue != 0;
  if (from_core_interface && !report_to_lmq(c, 5, machine.lmqid)) co_await unhandled_value();
  spawn(ids::send_Bren_request_to_L3_gpsctrlx, c.object);
  co_return 0;
}

namespace {

// Two cycles after the miss, a copy of machine `x` enters the L3 read queue
// of slice `n`, ready 74 cycles later. While the queue is full the request
// waits, a cycle at a time.
Task<std::int64_t> send_Bren_request_to_L3(Ctx c) {
  co_await wait_until(2, [g = c.self<gps>(), d = c.data<gpsctrlx>()] {
    const L3_slice_tag& s = g->L3_slice[d->n & 1];
    return s.read_L3_num < size_of(s.read_L3);
  });
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  if (d.x < 0 || d.x >= size_of(l2_machines(g))) co_await unhandled_value();
  L3_slice_tag& s = g.L3_slice[d.n & 1];
  Request_tag& e = s.read_L3[s.read_L3_num++];
  e = l2_machines(g)[d.x];
  e.ready_time = now() + kL3ReadLatency;
  wake_l3_directories();
  co_return 1;
}

// Posts the outcome `c` of a directory read (0 miss, 1 hit, 2 and 3 retry)
// with line state `s` for L1.5 machine `x`, in the first cycle after this
// one whose signal slot is free.
Task<std::int64_t> L2_signal_hit_miss(Ctx c) {
  co_await wait_for(1);
  while (core_of(*c.self<gps>()).L2_L1_5_valid == 1) co_await wait_for(1);
  core& k = core_of(*c.self<gps>());
  const gpsctrlx& d = *c.data<gpsctrlx>();
  if (k.L2_L1_5_valid != 0) co_await unhandled_value();
  k.L2_L1_5_valid = 1;
  k.L2_L1_5_rc_id = d.x;
  k.L2_L1_5_hit = d.c;
  k.L2_L1_5_line_state = d.s;
  co_return 1;
}

// Four cycles on, L1.5 machine of request `o` records `zz` as its partial
// hit.
Task<std::int64_t> partial_hit_to_L1_5(Ctx c) {
  co_await wait_for(4);
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  d.g = machine_with_id(g.rc_L1_5, d.o);
  if (d.g < 0) {
    std::fprintf(stderr, " partial_hit_to_L1_5 couldnt find rc id %d t %f ", w(d.o), pass_time());
    co_await call(ids::look_at_L1_5_rcs_gpsctrlx, c.object);
    stop();
  }
  Request_tag& rc = g.rc_L1_5[d.g];
  if (rc.partial_hit != 0) {
    d.h = rc.partial_hit;
    std::fprintf(stderr, " partial_hit_to_L1_5 at L3 zz %d id %d finds rc already at %d  %f ", w(d.zz), w(d.o),
                 w(d.h), pass_time());
  }
  rc.partial_hit = d.zz;
  co_return 1;
}

const bool defined = define_method<&send_Bren_request_to_L3>(ids::send_Bren_request_to_L3_gpsctrlx) &&
                     define_method<&L2_signal_hit_miss>(ids::L2_signal_hit_miss_gpsctrlx) &&
                     define_method<&partial_hit_to_L1_5>(ids::partial_hit_to_L1_5_gpsctrlx);

}  // namespace
}  // namespace model::nest
