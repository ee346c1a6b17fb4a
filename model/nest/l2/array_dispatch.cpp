// One L2 cycle of the array scheduling: the refresh periods of the banks, the
// demand reservations, and the choice of the one operation that starts in the
// data arrays (an overdue refresh, the demand head, a pending refresh, or a
// stage-1 slot), then an extra refresh, the stage-1 fill and the move of the
// other hits towards queue 0. Also the release of an L1.5 castout machine.
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/host_stores.hpp"
#include "model/inventory/built_steps.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l2/array_side.hpp"
#include "model/nest/l2/l2_banks.hpp"
#include "model/nest/l2/l2_queues.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {
namespace {

using namespace kernel;
namespace ids = methods::gps;

constexpr std::int64_t kCastin = 4;
constexpr std::int64_t kPrefetchInstall = 5;
constexpr std::int64_t kCastoutRead = 8;
constexpr std::int64_t kRefresh = 9;
constexpr std::int64_t kMissNotice = 10;
constexpr std::int64_t kWaitsForInstall = 100;  // state of a hit on a line still being installed

constexpr std::int64_t kRefreshPeriod = 320;
constexpr std::int64_t kRefreshDue = 30;
constexpr std::int64_t kCastoutsToL3Limit = 15;  // castout reads start while at most this many are in flight
constexpr std::int64_t kLatencyBuckets = 50;     // castin latency histogram; longer ones count in the last

bool started(const gps& g) { return g.dispatched_L2_cac != 0; }

// A demand request other than a miss notice.
bool demand_read(const Request_tag& r) { return r.cmd != 0 && r.cmd != kMissNotice; }

// Begins a refresh period: every bank not accessed in the last one gets a
// refresh in queue 4, due in 30 cycles.
void begin_refresh_period(gps& g, gpsctrlx& d, std::int64_t t) {
  L2_cac_queue_tag& refreshes = g.L2_cac_queue[kCacRefresh];
  if (refreshes.request_num != 0) {
    d.cc = refreshes.request_num;
    std::fprintf(stderr, " L2 read cac refresh num %d t %f \n", w(d.cc), pass_time());
    stop();
  }
  for (std::int64_t i = 0; i < size_of(g.L2_cac_bank); ++i) {
    if (g.L2_cac_bank[i].refresh != 1) continue;
    Request_tag& e = refreshes.request[refreshes.request_num++];
    e.cmd = kRefresh;
    e.addr = i * 128;
    e.ready_time = t + kRefreshDue;
    e.cac_bank = i;
  }
  g.L2_refresh_t = t + kRefreshPeriod;
  for (Refresh_tag& bank : g.L2_cac_bank) bank.refresh = 1;
}

// Demands waiting at positions 1 to 5 of queue 3 reserve their banks, one
// cycle later.
void reserve_demand_banks(Ctx c, gps& g, gpsctrlx& d) {
  L2_cac_queue_tag& demand = g.L2_cac_queue[kCacDemand];
  for (std::int64_t p = 1; p <= 5 && p < demand.request_num; ++p) {
    Request_tag& e = demand.request[p];
    if (e.count != 0 || e.cmd == kMissNotice) continue;
    e.count = 1;
    d.bb = e.cac_bank;
    d.a = e.addr;
    d.c = e.cmd;
    d.o = e.request_id;
    spawn(ids::increment_bank_reservation_gpsctrlx, c.object);
  }
}

// Gives back a write's or a demand's bank reservation one cycle later.
void drop_reservation(Ctx c, gpsctrlx& d, const Request_tag& op) {
  d.a = op.addr;
  d.o = op.request_id;
  d.cc = op.cmd;
  d.bb = op.cac_bank;
  spawn(ids::drop_bank_reservation_gpsctrlx, c.object);
}

// An operation starts in this L2 cycle and takes the read (or write) flow
// from this cycle on.
void mark_started(gps& g, std::int64_t& flow_t, std::int64_t t) {
  g.dispatched_L2_cac = 1;
  flow_t = t;
}

Task<> test_demand_request(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  stat_& st = stat_of(g);
  const std::int64_t t = now();
  L2_cac_queue_tag& demand = g.L2_cac_queue[kCacDemand];
  d.f = kCacDemand;
  // A miss notice that has not had the arrays within 2 cycles of its ready
  // time is dropped.
  while (demand.request[0].cmd == kMissNotice && demand.request[0].ready_time + 2 < t) {
    d.o = demand.request[0].request_id;
    co_await delete_cac_entry(c, kCacDemand, 0);
  }
  Request_tag& head = demand.request[0];
  if (head.cmd == 0) co_return;
  copy_shared(g.L2_cac_test[0], head);
  const bool notice = head.cmd == kMissNotice;
  if (!co_await test(ids::test_bank_gpsctrlx, c.object)) {
    if (!notice) st.L2_cac_busy[1][3 + g.L2_bank_conflict].count += 2;
    co_return;
  }
  if (!co_await test(ids::test_reload_bus_gpsctrlx, c.object)) {
    if (!notice) st.L2_cac_busy[1][3].count += 2;
    co_return;
  }
  d.o = head.request_id;
  d.cc = head.cmd;
  mark_started(g, g.L2_cache_flow_read_t, t);
  co_await delete_cac_entry(c, kCacDemand, 0);
  if (notice) co_return;  // a miss notice books neither banks nor bus
  co_await call(ids::set_bank_gpsctrlx, c.object);
  if (!kFourThreads && g.L2_cac_test[0].count != 0) drop_reservation(c, d, g.L2_cac_test[0]);
  co_await call(ids::set_reload_bus_gpsctrlx, c.object);
  co_await call(ids::update_L2_dir_gpsctrlx, c.object);
  co_await kernel::call<&release_after_update>(c.object);
}

void test_refresh_request(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  d.f = kCacRefresh;
  const Request_tag& head = g.L2_cac_queue[kCacRefresh].request[0];
  if (head.cmd == 0) return;
  copy_shared(g.L2_cac_test[0], head);
  if (!test_now<ids::test_bank_gpsctrlx>(c.object)) return;
  d.o = head.request_id;
  d.cc = head.cmd;
  delete_cac_entry_now(c, kCacRefresh, 0);
  g.dispatched_L2_cac = 1;  // a refresh from queue 4 takes neither flow
  run_now<ids::set_bank_gpsctrlx>(c.object);
}

// Starts the write in stage-1 slot `slot` when its bank and the write flow
// are free: books it, installs the line, queues its directory write and frees
// its castin or fill machine.
Task<> start_write(Ctx c, std::int64_t slot) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const std::int64_t t = now();
  if (!co_await test(ids::test_bank_gpsctrlx, c.object)) co_return;
  g.L2_cac_stage1[slot].cmd = 0;
  mark_started(g, g.L2_cache_flow_write_t, t);
  co_await call(ids::set_bank_gpsctrlx, c.object);
  const Request_tag& op = g.L2_cac_test[0];
  const std::int64_t addr = op.addr, id = op.request_id, cmd = op.cmd, signalled = op.maintenance_start;
  if (!kFourThreads) drop_reservation(c, d, op);
  co_await call(ids::update_L2_dir_gpsctrlx, c.object);
  co_await kernel::call<&release_after_update>(c.object);
  if (cmd == kCastin) {
    g.L1_5_bus_to_L2_busy = t;
    stat_& st = stat_of(g);
    std::int64_t latency = t - signalled;
    if (latency >= kLatencyBuckets) {
      st.L1_5_grant[12][kLatencyBuckets + 1].count += latency;
      latency = kLatencyBuckets;
    }
    ++st.L1_5_grant[12][latency].count;
  }
  d.a = addr;
  d.o = id;
  d.cc = cmd == kCastin ? 2 : 0;
  co_await call(ids::drop_ci_co_machine_gpsctrlx, c.object);
}

// Starts the read in stage-1 slot `slot` when its bank, the read flow and
// the reload bus are free.
Task<> start_read(Ctx c, std::int64_t slot) {
  gps& g = *c.self<gps>();
  if (!co_await test(ids::test_bank_gpsctrlx, c.object)) co_return;
  if (!co_await test(ids::test_reload_bus_gpsctrlx, c.object)) co_return;
  g.L2_cac_stage1[slot].cmd = 0;
  mark_started(g, g.L2_cache_flow_read_t, now());
  co_await call(ids::set_bank_gpsctrlx, c.object);
  co_await call(ids::set_reload_bus_gpsctrlx, c.object);
  if (g.L2_cac_test[0].state == kWaitsForInstall) {
    // The install it waited for updated the directory.
    spawn(ids::rd_release_gpsctrlx, c.object);
    co_return;
  }
  co_await call(ids::update_L2_dir_gpsctrlx, c.object);
  co_await kernel::call<&release_after_update>(c.object);
}

// Starts the castout read in stage-1 slot `slot` while few castouts to the
// L3 are in flight and its bank and the read flow are free.
Task<> start_castout_read(Ctx c, std::int64_t slot) {
  gps& g = *c.self<gps>();
  if (g.L2_slice[0].castout_L2_num > kCastoutsToL3Limit) co_return;
  if (!co_await test(ids::test_bank_gpsctrlx, c.object)) co_return;
  g.L2_cac_stage1[slot].cmd = 0;
  mark_started(g, g.L2_cache_flow_read_t, now());
  co_await call(ids::set_bank_gpsctrlx, c.object);
  co_await call(ids::send_castout_to_L3_gpsctrlx, c.object);
}

// Some stage-1 slot holds an operation: without one the pass starts nothing.
bool stage1_holds_work(const gps& g) {
  for (const Request_tag& e : g.L2_cac_stage1)
    if (e.cmd != 0) return true;
  return false;
}

// Visits the stage-1 slots from (t / 2) mod 3 until an operation starts.
Task<> stage1_pass(Ctx c) {
  gps& g = *c.self<gps>();
  const std::int64_t first = (now() / 2) % 3;
  for (std::int64_t step = 0; step < 3 && !started(g); ++step) {
    const std::int64_t slot = (first + step) % 3;
    const Request_tag& e = g.L2_cac_stage1[slot];
    if (e.cmd == 0) continue;
    g.L2_cac_test[0] = e;
    if (e.cmd == kCastin || e.cmd == kPrefetchInstall)
      co_await kernel::call<&start_write>(c.object, slot);
    else if (is_demand_fetch(e.cmd))
      co_await kernel::call<&start_read>(c.object, slot);
    else if (e.cmd == kCastoutRead)
      co_await kernel::call<&start_castout_read>(c.object, slot);
    else
      co_await unhandled_value();
  }
}

// After a started operation: its bank counts as refreshed, and the first
// bank not yet refreshed in this period whose test passes beside it gets a
// refresh.
void extra_refresh(Ctx c) {
  gps& g = *c.self<gps>();
  Request_tag& op = g.L2_cac_test[0];
  if (op.cmd != kRefresh) g.L2_cac_bank[op.cac_bank].refresh = 0;
  for (std::int64_t i = 0; i < size_of(g.L2_cac_bank); ++i) {
    if (g.L2_cac_bank[i].refresh != 1) continue;
    op.cmd = kRefresh;
    op.addr = i * 128;
    op.cac_bank = i;
    if (!test_now<ids::test_bank_gpsctrlx>(c.object)) {
      if (kernel::failed()) return;
      continue;
    }
    run_now<ids::set_bank_gpsctrlx>(c.object);
    if (kernel::failed()) return;
    g.L2_cac_bank[i].refresh = 0;
    break;
  }
}

// Fills the empty stage-1 slots from their queues; slot 1 takes the first
// write whose bank no demand has reserved (with reservations), the others
// rotate with the L2 cycle.
void fill_stage1(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const std::int64_t t = now();
  for (std::int64_t i = 0; i < size_of(g.L2_cac_stage1); ++i) {
    if (g.L2_cac_stage1[i].cmd != 0) continue;
    const bool reserving = !kFourThreads && i == kCacWrites;
    if (reserving) {
      d.i = i;
      if (!test_now<ids::write_checks_bank_reserve_gpsctrlx>(c.object)) continue;
    }
    const L2_cac_queue_tag& queue = g.L2_cac_queue[i];
    if (queue.request_num == 0) continue;
    const std::int64_t j = reserving ? d.cc - 1 : (t / 2) % queue.request_num;
    Request_tag& e = g.L2_cac_stage1[i];
    copy_shared(e, queue.request[j]);
    d.o = e.request_id;
    if (e.cmd == kCastin) {
      if (g.L2_castin_num != 1) {
        std::fprintf(stderr, " fail norm L2_castin_num %d id %d t %f \n", w(g.L2_castin_num), w(d.o), pass_time());
        stop();
      }
      g.L2_castin_num = 0;  // the L1.5-to-L2 bus may carry the next castin
      d.x = e.L1_5_rc_id;
      spawn(ids::drop_L1_5_co_machine_gpsctrlx, c.object);
    }
    delete_cac_entry_now(c, i, j);
  }
}

// The L2 cycle's steps before the starts: the first cycle's checks, a new
// refresh period, the demand reservations and the wait of a new demand head.
void open_L2_cac(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const std::int64_t t = now();
  d.n = 0;
  if (g.L2_refresh_t == 0) {  // the first L2 cycle
    refuse_unended_bank_patterns(g);
    refuse_unusable_reload_tables(g);
    refuse_unusable_state_transitions(g);
  }
  if (t >= g.L2_refresh_t) begin_refresh_period(g, d, t);
  if (!kFourThreads) reserve_demand_banks(c, g, d);
  g.dispatched_L2_cac = 0;

  // A demand counts its wait once, when it first stands at the head.
  Request_tag& head = g.L2_cac_queue[kCacDemand].request[0];
  if (demand_read(head) && head.ready_time != 0) {
    stat_of(g).L2_cac_busy[1][1].count += t - head.ready_time;
    head.ready_time = 0;
  }
}

bool refresh_overdue(const gps& g) {
  const L2_cac_queue_tag& refreshes = g.L2_cac_queue[kCacRefresh];
  return refreshes.request_num != 0 && now() > refreshes.request[0].ready_time;
}

// The due head of the hit transit queue moves on to the queue of other hits.
void take_hit_transit(Ctx c) {
  gps& g = *c.self<gps>();
  const L2_cac_queue_tag& transit = g.L2_cac_queue[kCacHitTransit];
  if (transit.request_num != 0 && transit.request[0].ready_time <= now()) {
    append_to_cac_queue(g, kCacOtherHits, transit.request[0]);
    delete_cac_entry_now(c, kCacHitTransit, 0);
  }
}

Task<> dispatch_L2_cac(Ctx c) {
  gps& g = *c.self<gps>();
  co_await kernel::call<&open_L2_cac>(c.object);
  if (refresh_overdue(g)) co_await call(ids::test_refresh_request_gpsctrlx, c.object);
  // An empty demand queue gives the demand test nothing to start; the word
  // `f` it would set the refresh test sets next.
  const Request_tag& head = g.L2_cac_queue[kCacDemand].request[0];
  if (!started(g)) {
    if (head.cmd != 0) co_await call(ids::test_demand_request_gpsctrlx, c.object);
  } else if (demand_read(head)) {
    stat_of(g).L2_cac_busy[1][2].count += 2;
  }
  if (!started(g)) co_await call(ids::test_refresh_request_gpsctrlx, c.object);
  if (!started(g) && stage1_holds_work(g)) co_await kernel::call<&stage1_pass>(c.object);
  if (started(g)) co_await kernel::call<&extra_refresh>(c.object);
  co_await kernel::call<&fill_stage1>(c.object);
  co_await kernel::call<&take_hit_transit>(c.object);
}

Task<> drop_L1_5_co_machine(Ctx c) {
  co_await wait_for(12);
  c.self<gps>()->rc_L1_5[c.data<gpsctrlx>()->x].cast_out = 0;
  co_await call(ids::co_unsuspend_gpsctrlx, c.object);
}

const bool defined = define_method<&dispatch_L2_cac>(ids::dispatch_L2_cac_gpsctrlx) &&
                     define_method<&test_demand_request>(ids::test_demand_request_gpsctrlx) &&
                     define_method<&test_refresh_request>(ids::test_refresh_request_gpsctrlx) &&
                     define_method<&drop_L1_5_co_machine>(ids::drop_L1_5_co_machine_gpsctrlx);

}  // namespace

bool L2_cac_starts_nothing(const gps& g) {
  return g.L2_cac_queue[kCacDemand].request[0].cmd == 0 && !stage1_holds_work(g);
}

bool L2_cac_stands_built() { return body_stands_built<ids::dispatch_L2_cac_gpsctrlx, &dispatch_L2_cac>(); }

void quiet_L2_cac(Ctx c) {
  gps& g = *c.self<gps>();
  open_L2_cac(c);
  if (refresh_overdue(g)) {
    run_now<ids::test_refresh_request_gpsctrlx>(c.object);
    if (kernel::failed()) return;
  }
  // With no demand at the head only a refresh starts.
  if (!started(g)) {
    run_now<ids::test_refresh_request_gpsctrlx>(c.object);
    if (kernel::failed()) return;
  }
  if (started(g)) {
    kernel::invoke<&extra_refresh>(c.object);
    if (kernel::failed()) return;
  }
  kernel::invoke<&fill_stage1>(c.object);
  if (kernel::failed()) return;
  take_hit_transit(c);
}

}  // namespace model::nest
