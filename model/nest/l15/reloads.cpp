// Lines an RC machine fetched come back to the L1.5 as install work: the
// reload waits for the machine's castout to end and queues command 9 in the
// RC request queue, which stage 1 and the sequencer carry out. A dcbz that
// completed in the L2 first marks the directory way it reserved.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/l15.hpp"

namespace model::l15 {
namespace {

using namespace kernel;

inline constexpr std::int64_t kReload = 9;
inline constexpr std::int64_t kReloadSteps = 4;

Task<> reload(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  co_await wait_for(3);
  const int x = rc_machine_of(*g, d->o);
  if (x < 0) nest::stop(" 5rc disappeared id %d t %f \n", nest::w(d->o), pass_time());
  d->x = x;
  if (g->rc_L1_5[x].cast_out == 1) co_await wait_until([g, x] { return g->rc_L1_5[x].cast_out != 1; });
  Request_tag& rc = g->rc_L1_5[x];
  rc.maintenance_start = nest::now();
  Request_tag& work = append_rc_queue(*g, rc);
  work.cmd = kReload;
  work.op_count = kReloadSteps;
  work.state = 0;
}

Task<> dcbz_reload(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  co_await wait_for(1);
  if (d->x < 0 || d->x >= kRcMachines) co_await fail(15, here());
  Request_tag& rc = g->rc_L1_5[d->x];
  d->o = rc.request_id;
  rc.modified = 1;
  rc.line_state = 2;
  if (rc.dcbz == 0) nest::stop(" L2 .. dcbz id %d reload but rc not marked t %f \n", nest::w(d->o), pass_time());
  if (rc.replace < 0 || rc.replace >= kWays) co_await fail(15, here());
  L1_5_dir_tag& way = g->L1_5_dir[set_of(rc.addr)][rc.replace];
  way.pending = d->o;
  way.from = 1;
  spawn(methods::gps::L1_5_reload_gpsctrlx, c.object);
}

// Not used by the model: two waits of one cycle.
Task<> scroll(Ctx) {
  co_await wait_for(1);
  co_await wait_for(1);
}

const bool defined = define_method<&reload>(methods::gps::L1_5_reload_gpsctrlx) &&
                     define_method<&dcbz_reload>(methods::gps::dcbz_L2_reload_gpsctrlx) &&
                     define_method<&scroll>(methods::gps::L1_5_scroll_gpsctrlx);

}  // namespace
}  // namespace model::l15
