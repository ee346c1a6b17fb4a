// The directory stage of the L1.5 (the request in car34, one cycle after its
// dispatch looked it up): may the request proceed (an RC machine, no address
// conflict, not squashed)? A passing request updates the directory on a hit or
// starts its victim choice on a miss, tells the L2 side over the L1.5-to-L2
// signals and moves on to the castout stage; a failing one is retried from
// its core queue two cycles later.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/host_stores.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/directory_stage.hpp"

namespace model::l15 {
namespace {

using namespace kernel;

inline constexpr std::int64_t kReportHit = 1, kReportMiss = 4, kReportCompare = 7;
inline constexpr std::int64_t kRetryDelay = 2;

// The class of L1_5_PMU: 0 instruction fetches, 1 data reads, 2 store reads;
// -1 for a command the stage does not take.
int pmu_class(std::int64_t cmd) {
  switch (cmd) {
    case 1:
    case 2: return 0;
    case 3:
    case 6:
    case 7: return 1;
    case 4: return 2;
    default: return -1;
  }
}

// A dispatch counts once, on its arrival here, in every class: the store read
// counts nothing at its dispatch, so the store row's arrivals are its passes
// and failures.
void count_pmu(gps& g, const Request_tag& r, int event) {
  auto& pmu = stat_of(g).L1_5_PMU;
  const int k = pmu_class(r.cmd);
  ++pmu[0][k][event].count;
  ++pmu[r.thread_id + 1][k][event].count;
}

bool carries_load(const Request_tag& r) { return r.cmd == 3 || r.cmd == 6; }
bool prefetching_load(const Request_tag& r) { return r.cmd == 3 && r.sub_cmd == 1; }

// The load report to the L1 data cache, recorded a cycle later.
void report_load(Ctx c, std::int64_t code) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  d->h = code;
  d->k = 1;
  d->s = g->car34[0].lmqid;
  spawn(methods::L1Dcache::report_L1_5_lmq_gpsctrlx, g->dcache);
}

// Steps 5 and 6 for CIU requests: false when the request was squashed (and
// has left the latch).
Task<bool> ciu_checks(Ctx c) {
  auto* g = c.self<gps>();
  Request_tag& r = g->car34[0];
  if (co_await test(methods::gps::check_ifu_squash_gpsctrlx, c.object)) {
    co_await call(methods::gps::check_sector_valid_kill_gpsctrlx, c.object);
    co_return false;
  }
  if (co_await test(methods::gps::ciu_addr_compare_gpsctrlx, c.object)) {
    if (carries_load(r)) report_load(c, kReportCompare);
    ++stat_of(*g).POWER_GPS[20].count;
    r.ciu_queue = kSuspendQueue;
    g->dispatch_pass = 0;
  }
  if (!prefetching_load(r)) co_return true;
  if (r.ciu_queue < 0 || r.ciu_queue >= kCoreQueues) co_await fail(15, here());
  Core_queue_tag& q = g->core_queue[r.ciu_queue];
  int j = 0;
  while (j < kQueueEntries && !(q.request[j].cmd == 3 && q.request[j].request_id == r.request_id)) ++j;
  if (j == kQueueEntries) co_await fail(15, here());
  q.request[j].sub_cmd = 0;
  switch (r.state) {
    case 1:
      ++stat_of(*g).POWER_GPS[22].count;
      g->dispatch_pass = 0;  // retried as an ordinary load
      break;
    case 2: ++stat_of(*g).POWER_GPS[23].count; break;
    default:
      std::fprintf(stderr, " prefetch? id %d queue %d state %d t %f \n", static_cast<int>(r.request_id),
                   static_cast<int>(r.ciu_queue), static_cast<int>(r.state), pass_time());
  }
  co_return true;
}

// Step 8: a miss whose machine still owns a castout fails; a CIU miss waits
// for the castout in core queue 7.
Task<> castout_busy(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  Request_tag& r = g->car34[0];
  g->dispatch_pass = 0;
  d->f = r.thread_id;
  d->h = all_threads_row();
  if (r.state == 4) {
    d->g = 7;
    co_await call(methods::gps::L1_5_dispatch_fail_stats_gpsctrlx, c.object);
    co_return;
  }
  d->g = r.ciu_queue == kSuspendQueue ? 7 : 6;
  co_await call(methods::gps::L1_5_dispatch_fail_stats_gpsctrlx, c.object);
  co_await kernel::call<&suspend_in_queue_7>(c.object, kSuspendedForCastout);
  r.ciu_queue = kSuspendQueue;
  ++stat_of(*g).POWER_GPS[20].count;
}

// Step 11 for CIU requests: the request leaves its core queue.
Task<> pass_out_of_core_queue(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Request_tag& r = g->car34[0];
  const int j = own_queue_entry(*g, r);
  if (j < 0) {
    std::fprintf(stderr, " cant find id %d q %d state %d t %f \n", static_cast<int>(r.request_id),
                 static_cast<int>(r.ciu_queue), static_cast<int>(r.state), pass_time());
    co_await call(methods::gps::look_at_store_q_gpsctrlx, c.object);
    co_await call(methods::gps::look_at_L1_5_rcs_gpsctrlx, c.object);
    co_await call(methods::gps::look_at_L1_5_queues_gpsctrlx, c.object);
    nest::stop();
  }
  d->i = r.ciu_queue;
  d->j = j;
  co_await call(methods::gps::delete_req_j_from_q_i_gpsctrlx, c.object);
}

void ciu_hit(Ctx c) {
  auto* g = c.self<gps>();
  const Cycle now = cycle();
  const Request_tag& r = g->car34[0];
  auto& st = stat_of(*g);
  st.read16[0][1].count += 4;
  st.read16[1][1].count += 4;
  ++st.POWER_GPS[1].count;
  ++st.POWER_GPS[21].count;
  ++st.RUVAN_GPS_REJ[0][8].count;
  ++st.OC_to_nest[r.thread_id][carries_load(r) ? 1 : 3][2].count;
  const int way = l15_way_of(*g, r.addr, r.Haddr);
  if (way < 0)
    nest::stop(" ciu id %d hit-missed L1.5 ? t %f \n", static_cast<int>(r.request_id), pass_time());
  if (!ciu_hit_update(*g, r, way, now)) {
    kernel::fail_body(15, here().value);
    return;
  }
  if (carries_load(r)) report_load(c, kReportHit);
  signal_l2(*g, r, {.valid = 2, .cmd = r.cmd, .rc_id = r.get_rc, .cancel = 1, .stq_id = 0, .PF = 0, .dcbz = 0});
}

Task<> ciu_miss(Ctx c) {
  auto* g = c.self<gps>();
  const Request_tag& r = g->car34[0];
  stat_of(*g).read16[0][1].count += 4;
  if (!prefetching_load(r)) free_read_pipe(*g, r, cycle());
  if (carries_load(r)) report_load(c, kReportMiss);
  co_await call(methods::gps::get_L1_5_lru_gpsctrlx, c.object);
  signal_l2(*g, r, {.valid = 3, .cmd = r.cmd, .rc_id = r.get_rc, .cancel = 0, .stq_id = 0, .PF = r.PF, .dcbz = 0});
}

Task<> ciu_fail(Ctx c) {
  auto* g = c.self<gps>();
  const Cycle now = cycle();
  const Request_tag& r = g->car34[0];
  auto& st = stat_of(*g);
  st.read16[0][1].count += 4;
  if (r.state == 1) st.read16[1][1].count += 4;
  if (!prefetching_load(r)) free_read_pipe(*g, r, now);
  if (r.state == 1)
    drop_planned_return(*g, r.request_id);
  else
    co_await call(methods::gps::check_sector_valid_kill_gpsctrlx, c.object);
  const int j = own_queue_entry(*g, r);
  if (j < 0) co_await fail(15, here());
  g->core_queue[r.ciu_queue].request[j].ready_time = s(now) + kRetryDelay;
}

Task<> car34(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  Request_tag& r = g->car34[0];
  if (r.cmd == 0) co_return;
  if (r.cmd == 5) {
    co_await kernel::call<&directory_stage_prefetch>(c.object);
    co_return;
  }
  if (pmu_class(r.cmd) < 0 || r.state < 1 || r.state > 4) co_await fail(15, here());
  count_pmu(*g, r, kPmuArrival);
  if (r.cmd == 4) g->store_starved_cyc = 0;
  g->dispatch_pass = 1;

  if (r.cmd == 4) {
    co_await kernel::call<&store_read_checks>(c.object);
  } else if (!co_await kernel::call<&ciu_checks>(c.object)) {
    co_return;
  }

  const int machine = directory_stage_machine(*g, interleave(r.addr));
  if (machine < 0)
    g->dispatch_pass = 0;
  else
    d->x = machine;
  if ((r.state == 2 || r.state == 4) && g->dispatch_pass == 1 && g->rc_L1_5[d->x].cast_out != 0)
    co_await kernel::call<&castout_busy>(c.object);
  if (r.cmd == 4) co_await kernel::call<&store_read_replies>(c.object);

  switch (g->dispatch_pass) {
    case 1:
      d->o = r.request_id;
      if (r.clone == 2) co_await call(methods::gps::propagate_clone_gpsctrlx, c.object);
      r.get_rc = d->x;
      co_await call(methods::gps::record_dispatch_times_gpsctrlx, c.object);
      if (r.state == 1 || r.state == 2) co_await kernel::call<&pass_out_of_core_queue>(c.object);
      if (r.state == 1)
        co_await kernel::call<&ciu_hit>(c.object);
      else if (r.state == 2)
        co_await kernel::call<&ciu_miss>(c.object);
      else
        co_await kernel::call<&store_read_pass>(c.object);
      count_pmu(*g, r, kPmuPass);
      if (r.cmd == 4) g->store_starved_cyc = 0;
      copy_shared(g->car56[0], r);
      break;
    case 0:
      d->o = r.request_id;
      if (r.cmd == 4)
        co_await kernel::call<&store_read_fail>(c.object);
      else
        co_await kernel::call<&ciu_fail>(c.object);
      count_pmu(*g, r, kPmuFail);
      break;
    default: co_await fail(15, here());
  }
  r.cmd = 0;
}

const bool defined = define_method<&car34>(methods::gps::L1_5_car34_gpsctrlx);

}  // namespace
}  // namespace model::l15
