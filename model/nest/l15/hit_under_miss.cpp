// The checks the L1.5 directory stage makes before a request may go on while
// other work on its line or congruence class is in flight: may a hit proceed
// under an outstanding miss of its set, does an RC machine cast out this very
// line, and the actions on a conflict: the suspension of a core request in
// core queue 7, the reject of a store read back to the store queue and the
// store-conditional level that falls once its store read has left stage 3.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/directory_stage.hpp"

namespace model::l15 {
namespace {

using namespace kernel;

bool hit_under_miss(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Request_tag& r = g->car34[0];
  if (r.state == 2 || r.state == 4) return false;
  d->a = r.addr;
  d->b = r.Haddr;
  for (const Request_tag& m : g->rc_L1_5)
    if (m.cmd != 0 && same_line(m.addr, m.Haddr, d->a, d->b)) return false;  // already worked on
  const auto& ways = g->L1_5_dir[set_of(d->a)];
  d->y = 0;
  while (d->y < kWays && !(ways[d->y].pending == 0 && ways[d->y].valid != 0 &&
                           same_line(ways[d->y].addrx, ways[d->y].Haddrx, d->a, d->b)))
    ++d->y;
  if (d->y == kWays) return false;
  // Only the first machine missing in the set is compared: its victim is no
  // hit.
  d->z = 0;
  while (d->z < kRcMachines && !(g->rc_L1_5[d->z].cmd != 0 && g->rc_L1_5[d->z].missed_L15 != 0 &&
                                 set_of(g->rc_L1_5[d->z].addr) == set_of(d->a)))
    ++d->z;
  if (d->z < kRcMachines && g->rc_L1_5[d->z].replace == d->y) return false;
  if (d->x < 0 || d->x >= kRcMachines) {
    kernel::fail_body(15, __LINE__);
    return false;
  }
  const Request_tag& own = g->rc_L1_5[d->x];
  return !(own.missed_L15 != 0 && own.replace == d->y);
}

bool co_full_addr(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  for (d->x = 0; d->x < kRcMachines; ++d->x) {
    const Request_tag& m = g->rc_L1_5[d->x];
    if (m.cast_out != 0 && same_line(m.co_addr, m.co_Haddr, d->a, d->b)) {
      d->f = m.co_addr;
      d->g = m.co_Haddr;
      return true;
    }
  }
  return false;
}

// Kinds 4 and 5 wait for a castout of the line, the others for a machine of
// the set.
Task<> suspend_cg_compare(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Request_tag& r = g->car34[0];
  const bool castout = d->g == 4 || d->g == 5;
  d->a = r.addr;
  d->b = r.Haddr;
  for (int k = 0; k < kRcQueue; ++k)
    if (g->rc_queue[k].cmd == 8 && same_line(g->rc_queue[k].addr, g->rc_queue[k].Haddr, d->a, d->b)) {
      d->x = k;
      break;
    }
  co_await kernel::call<&suspend_in_queue_7>(c.object, castout ? kSuspendedForCastout : kSuspendedForSet);
}

// The store group's leading entry may be selected again: two cycles on for
// kind 4, four for the others.
void reject_store_read(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  for (d->x = 0; d->x < kStoreQueue; ++d->x) {
    Request_tag& e = g->L1_5_store_q[d->x];
    if (e.master == 0 || e.cmd == 0 || e.request_id != d->o) continue;
    e.state = e.master == 2 ? 4 : 5;
    e.ready_time = nest::now() + (d->g == 4 ? 2 : 4);
    return;
  }
  nest::stop(" store reject id %d g %d couldnt find stq t %f ", nest::w(d->o), nest::w(d->g), pass_time());
}

Task<> decrement_stwcx_level(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  co_await wait_for(1);
  if (d->g < 0 || d->g >= nest::size_of(g->stage0_stwcx)) co_await unhandled_value();
  std::int64_t& level = g->stage0_stwcx[d->g].in_progress;
  if (level == 0)
    nest::stop(" stwcx/lhs id %d tr %d ALREADY level 0 t %f ", nest::w(d->o), nest::w(d->g), pass_time());
  --level;
}

// Two free ways of the set (neither pending nor selected) and no machine on
// the line.
bool mult_miss(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Request_tag& r = g->car34[0];
  d->x = 0;
  for (const L1_5_dir_tag& e : g->L1_5_dir[set_of(r.addr)])
    if (e.pending == 0 && e.selected == 0) ++d->x;
  if (d->x <= 1) {
    std::fprintf(stderr, " mult miss fail id %d cmd %d unselected %d t %f ", nest::w(r.request_id),
                 nest::w(r.cmd), nest::w(d->x), pass_time());
    return false;
  }
  for (d->x = 0; d->x < kRcMachines; ++d->x) {
    const Request_tag& m = g->rc_L1_5[d->x];
    if (m.cmd != 0 && same_line(m.addr, m.Haddr, r.addr, r.Haddr)) return false;
  }
  return true;
}

const bool defined = define_method<&hit_under_miss>(methods::gps::check_hit_under_miss_gpsctrlx) &&
                     define_method<&co_full_addr>(methods::gps::check_co_full_addr_gpsctrlx) &&
                     define_method<&suspend_cg_compare>(methods::gps::suspend_cg_compare_gpsctrlx) &&
                     define_method<&reject_store_read>(methods::gps::L1_5_reject_store_read_gpsctrlx) &&
                     define_method<&decrement_stwcx_level>(methods::gps::decrement_stwcx_level_gpsctrlx) &&
                     define_method<&mult_miss>(methods::gps::check_mult_miss_gpsctrlx);

}  // namespace
}  // namespace model::l15
