// The address compares of the L1.5 directory stage and their failure counts.
// A core-interface request meets older stores of its line, a castout of the
// line or a miss in progress in its class, and a conflicting one is parked in
// core queue 7; an L2 prefetch that meets work in flight for its line is
// dropped. Every failure of the directory pipeline is counted by reason and
// command. The two sector checks of the stage close the file.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/directory_stage.hpp"

namespace model::l15 {
namespace {

using namespace kernel;

inline constexpr int kPmuCompareFail = 3;  // L1_5_PMU event of a failed load

// The first busy entry of `queue` older than the request and of its line
// that `also` accepts; -1 when none.
template <std::size_t N, class Also>
int older_of_line(const Request_tag (&queue)[N], const Request_tag& r, Also also) {
  for (std::size_t k = 0; k < N; ++k) {
    const Request_tag& e = queue[k];
    if (e.cmd != 0 && e.request_id < r.request_id && same_line(e.addr, e.Haddr, r.addr, r.Haddr) && also(e))
      return static_cast<int>(k);
  }
  return -1;
}
constexpr auto kAny = [](const Request_tag&) { return true; };

// The first busy machine of `machines` on the request's line; -1 when none.
template <std::size_t N>
int busy_on_line(const Request_tag (&machines)[N], const Request_tag& r) {
  for (std::size_t k = 0; k < N; ++k)
    if (machines[k].cmd != 0 && same_line(machines[k].addr, machines[k].Haddr, r.addr, r.Haddr))
      return static_cast<int>(k);
  return -1;
}

// The failure of the request in car34 with `reason`, one higher for a
// request that already came from queue 7.
Task<> count_failure(Ctx c, std::int64_t reason) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Request_tag& r = g->car34[0];
  d->h = all_threads_row();
  d->f = r.thread_id;
  d->g = reason + (r.ciu_queue == kSuspendQueue ? 1 : 0);
  co_await call(methods::gps::L1_5_dispatch_fail_stats_gpsctrlx, c.object);
}

// An older store of the line that is not dispatched yet takes the lead of a
// closed group, unless a group of the line is already under way; its other
// waiting entries may be selected two cycles on.
void close_store_group(gps& g, const Request_tag& r) {
  auto& stores = g.L1_5_store_q;
  const int waiting = older_of_line(stores, r, [](const Request_tag& e) { return e.state == 0; });
  if (waiting < 0) return;
  for (const Request_tag& e : stores)
    if (e.cmd != 0 && e.state > 2 && e.master != 0 && same_line(e.addr, e.Haddr, r.addr, r.Haddr)) return;
  Request_tag& lead = stores[waiting];
  for (Request_tag& e : stores)
    if (e.request_id == lead.request_id && e.state < 3) {
      e.state = 5;
      e.ready_time = nest::now() + 2;
    }
  lead.state = 4;
  lead.master = 2;
}

Task<bool> ciu_addr_compare(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Request_tag& r = g->car34[0];
  d->a = r.addr;
  d->b = r.Haddr;
  d->o = r.request_id;
  d->cc = 0;
  const int store = older_of_line(g->L1_5_store_q, r, [](const Request_tag& e) { return e.sub_cmd <= 5; });
  if (store >= 0) {
    d->cc = 1;
    d->x = store;
    close_store_group(*g, r);
  }
  if (older_of_line(g->ciu_store_q, r, kAny) >= 0) d->cc = 1;
  if (d->cc == 1) {
    co_await kernel::call<&count_failure>(c.object, std::int64_t{0});
    co_await kernel::call<&suspend_in_queue_7>(c.object, kSuspendedForSet);
    co_return true;
  }
  if (co_await test(methods::gps::check_co_full_addr_gpsctrlx, c.object)) {
    co_await kernel::call<&count_failure>(c.object, std::int64_t{4});
    co_await call(methods::gps::suspend_cg_compare_gpsctrlx, c.object);
    co_return true;
  }
  d->x = 0;
  while (d->x < kRcMachines && !(g->rc_L1_5[d->x].cmd != 0 && set_of(g->rc_L1_5[d->x].addr) == set_of(r.addr)))
    ++d->x;
  if (d->x == kRcMachines || co_await test(methods::gps::check_hit_under_miss_gpsctrlx, c.object)) co_return false;
  co_await kernel::call<&count_failure>(c.object, std::int64_t{2});
  co_await call(methods::gps::suspend_cg_compare_gpsctrlx, c.object);
  co_return true;
}

// The conflict sum of an L2 prefetch: 1 an older store of the line (not for a
// store prefetch), 2 an L1.5 machine on it, 3 a castout of it, 4 an L2
// machine on it; its two low bits are the reason counted.
Task<bool> prefetch_addr_compare(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Request_tag& r = g->car34[0];
  d->cc = 0;
  d->o = r.request_id;
  d->a = r.addr;
  d->b = r.Haddr;
  if (r.sub_cmd != 4 && older_of_line(g->L1_5_store_q, r, kAny) >= 0) d->cc += 1;
  if (busy_on_line(g->rc_L1_5, r) >= 0) d->cc += 2;
  if (co_await test(methods::gps::check_co_full_addr_gpsctrlx, c.object)) d->cc += 3;
  if (busy_on_line(nest::l2_machines(*g), r) >= 0) d->cc += 4;
  if (d->cc == 0) co_return false;
  d->h = all_threads_row();
  d->f = r.thread_id;
  d->g = d->cc % 4;
  co_await call(methods::gps::L1_5_dispatch_fail_stats_gpsctrlx, c.object);
  co_return true;
}

void dispatch_fail_stats(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Request_tag& r = g->car34[0];
  auto& rej = stat_of(*g).L1_5_DISP_REJ;
  const auto rows = nest::size_of(rej), reasons = nest::size_of(rej[0]);
  if (r.cmd < 1 || r.cmd > 7 || d->f < 0 || d->f >= rows || d->h < 0 || d->h >= rows || d->g < 0 ||
      d->g >= reasons) {
    kernel::fail_body(15, __LINE__);
    return;
  }
  ++rej[d->f][d->g][r.cmd].count;
  ++rej[d->h][d->g][r.cmd].count;
  if (r.cmd != 3) return;
  auto& pmu = stat_of(*g).L1_5_PMU;
  ++pmu[0][1][kPmuCompareFail].count;
  ++pmu[r.thread_id + 1][1][kPmuCompareFail].count;
}

void sector_valid_kill(Ctx c) {
  c.data<gpsctrlx>()->o = c.self<gps>()->car34[0].request_id;
}

// The sectors an L2 machine asked memory for, by its command.
void sector_valid_memrtn(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  if (d->n < 0 || d->n >= nest::size_of(g->L2_slice) || d->x < 0 || d->x >= nest::size_of(g->L2_slice[0].rc)) {
    kernel::fail_body(15, __LINE__);
    return;
  }
  const Request_tag& m = g->L2_slice[d->n].rc[d->x];
  int sectors = 0;
  for (const Sectors_tag& k : m.sectors) sectors += k.req == 1 ? 1 : 0;
  int row;
  switch (m.cmd) {
    case 1: row = 0; break;
    case 2: row = 1; break;
    case 3: row = m.ciu_queue == 0 ? 2 : 3; break;
    case 6: row = 4; break;
    case 7: row = 5; break;
    default:
      kernel::fail_body(15, __LINE__);
      return;
  }
  ++stat_of(*g).MEM_BACK[row][sectors].count;
}

const bool defined = define_method<&ciu_addr_compare>(methods::gps::ciu_addr_compare_gpsctrlx) &&
                     define_method<&prefetch_addr_compare>(methods::gps::prefetch_addr_compare_gpsctrlx) &&
                     define_method<&dispatch_fail_stats>(methods::gps::L1_5_dispatch_fail_stats_gpsctrlx) &&
                     define_method<&sector_valid_kill>(methods::gps::check_sector_valid_kill_gpsctrlx) &&
                     define_method<&sector_valid_memrtn>(methods::gps::check_sector_valid_memrtn_gpsctrlx);

}  // namespace
}  // namespace model::l15
