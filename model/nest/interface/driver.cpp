// The nest's per-cycle driver: once a cycle, in a fixed order, the L1.5
// castout and directory stages (even cycles), the interface latch and store
// gathering, the announcement and pre-selection (odd cycles) or the dispatch
// and the selection stages 3, 2, 0, 1 (even cycles), the sequencer (when an
// array slot is busy), the return path and, on even cycles, the L2 array and
// directory dispatch.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/common/host_stores.hpp"
#include "model/inventory/built_steps.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/built_calls.hpp"
#include "model/nest/interface/driver_callees.hpp"
#include "model/nest/interface/latch.hpp"
#include "model/nest/interface/nest.hpp"
#include "model/nest/l2/quiet_cycles.hpp"
#include "model/nest/l15/sequencer.hpp"
#include "model/nest/l15/store_groups.hpp"
#include "model/nest/return_path/back_steps.hpp"
#include "model/nest/return_path/return_path.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace nest_interface;
namespace gm = methods::gps;

// True when no L1.5 machine is busy or casting out and no L2 machine is busy.
bool machines_idle(const gps& g) {
  for (const Request_tag& m : g.rc_L1_5)
    if (m.cmd != 0 || m.cast_out != 0) return false;
  for (const Request_tag& m : g.L2_slice[0].rc)
    if (m.cmd != 0) return false;
  return true;
}

// The flush of the whole hierarchy, in every quiet cycle from 21 cycles
// after `flush_all_t` on.
Task<> flush_all(Ctx c) {
  const gps& g = *c.self<gps>();
  if (!machines_idle(g) || static_cast<std::uint64_t>(now()) <= static_cast<std::uint64_t>(g.flush_all_t) + 20)
    co_return;
  co_await call(gm::invalidate_all_L2_gpsctrlx, c.object);
  co_await call(gm::transfer_L1_5_to_L2_gpsctrlx, c.object);
  co_await call(gm::invalidate_all_L1_5_gpsctrlx, c.object);
  co_await call(methods::L1Dcache::invalidate_all_DL1_gpsctrlx, g.dcache);
  co_await call(methods::ifetch_unit::invalidate_all_IL1_gpsctrlx, g.traces[0].ifu);
}

// Odd cycles: the nest-wide announcement and the pre-selection of the next
// core request.
void odd_cycle_steps(Ctx c) {
  Nest n(c);
  const bool announced = test_built_here<gm::auto_generate_coming_nest_gpsctrlx, &nest_announces>(c, c.object);
  if (kernel::failed()) return;
  if (announced) n.ci->core_auto_generate = 1;
  const bool selected = test_built_here<gm::L1_5_pre_select_dispatch_gpsctrlx, &l15::pre_select_dispatch>(c, c.object);
  if (kernel::failed()) return;
  n.g->pre_selected_dispatch = selected ? 1 : 0;
  if (!selected) return;
  n.g->pre_selected_id = c.data<gpsctrlx>()->o;
  if constexpr (kFourThreads) run_now<gm::send_first_coming_gpsctrlx>(c.object);
}

// Even cycles: the dispatch of the selected core request and of the stage-3
// work, the part of the cycle that may wait.
Task<> dispatch_steps(Ctx c, bool selected) {
  Nest n(c);
  gps& g = *n.g;
  auto* d = c.data<gpsctrlx>();
  if (selected) {
    co_await call(gm::L1_5_dispatch_gpsctrlx, c.object);
    g.L1_5_dispatch_t0 = d->o;
    count(n.st->POWER_GPS[16]);
  }
  for (g.loop = 0; g.loop < 2; ++g.loop) {
    Request_tag& work = g.stage3_L1_5[g.loop];
    if (work.cmd == 0) continue;
    copy_shared(g.dispatch_L1_5[0], work);
    g.dispatch_L1_5_ciu_queue = 0;
    g.dispatch_L1_5_interleave = (work.addr >> 7) & 1;
    d->o = work.request_id;
    if (work.cmd == 4 && work.state == 4 && work.master == 2) {
      d->g = work.thread_id;
      if ((work.reply & 2) != 0) g.dispatch_L1_5[0].ready_time = now();
    }
    work.cmd = 0;
    co_await call(gm::L1_5_dispatch_gpsctrlx, c.object);
    count(n.st->POWER_GPS[17]);
    if (g.L1_5_dispatch_t0 != 0) count(n.st->POWER_GPS[18]);
  }
}

bool stage3_holds_work(const gps& g) {
  for (const Request_tag& work : g.stage3_L1_5)
    if (work.cmd != 0) return true;
  return false;
}

// Even cycles, after the dispatches: the selection stages, the later stage
// first.
void even_cycle_selection(Ctx c) {
  gps& g = *Nest(c).g;
  run_built_here<gm::L1_5_select_stage3_gpsctrlx, &l15::select_stage3>(c);
  if (kernel::failed()) return;
  run_built_here<gm::L1_5_select_stage2_gpsctrlx, &l15::select_stage2>(c);
  if (kernel::failed()) return;
  run_built_here<gm::L1_5_select_stage0_gpsctrlx, &l15::select_stage0>(c);
  if (kernel::failed()) return;
  run_built_here<gm::L1_5_select_stage1_gpsctrlx, &l15::select_stage1>(c);
  if (kernel::failed()) return;
  g.dispatch_L1_5[0].cmd = 0;
  g.dispatch_L1_5[1].cmd = 0;
}

Task<> nest_driver(Ctx c) {
  Nest n(c);
  co_await wait_for(1);
  l15::keep_busy_store_entries(*n.g);
  for (;;) {
    const bool even = now() % 2 == 0;
    // Cycles compare unsigned: a negative time lies past every run's end.
    if (n.g->flush_all_t != 0 && static_cast<std::uint64_t>(n.g->flush_all_t) < static_cast<std::uint64_t>(now()))
      co_await kernel::call<&flush_all>(c.object);
    // The castout and directory stages return at once when empty; the steps
    // that never wait run as plain functions.
    if (even) {
      if (n.g->car56[0].cmd != 0) co_await call(gm::L1_5_car56_gpsctrlx, c.object);
      if (n.g->car34[0].cmd != 0) co_await call(gm::L1_5_car34_gpsctrlx, c.object);
    }
    // A latch cycle with no work that waits runs as a plain step.
    if (latch_calls_nothing(*n.ci) && latch_stands_built())
      co_await kernel::call<&quiet_latch>(c.object);
    else
      co_await call(gm::copy_clear_core_io_gpsctrlx, c.object);
    l15::inspect_gather(*n.g, *c.data<gpsctrlx>());
    n.ci->core_auto_generate = 0;
    if (even) {
      n.g->L1_5_dispatch_t0 = 0;
      const bool selected =
          co_await test_built<gm::L1_5_select_dispatch_gpsctrlx, &l15::select_dispatch>(c, c.object);
      // Without a selected request or stage-3 work no dispatch runs: the
      // walk of the stage-3 slots would only end at 2.
      if (selected || stage3_holds_work(*n.g))
        co_await kernel::call<&dispatch_steps>(c.object, selected);
      else
        n.g->loop = 2;
      co_await kernel::call<&even_cycle_selection>(c.object);
    } else {
      co_await kernel::call<&odd_cycle_steps>(c.object);
    }
    // An idle sequencer would only leave its interleave count in `i`, which
    // the reload step sets again first.
    if (l15::array_slot_busy(*n.g, cycle())) co_await call(gm::L1_5_sequencer_gpsctrlx, c.object);
    if (return_path::reload_coming(*n.g, cycle()))
      co_await call(gm::reload_back_data_gpsctrlx, c.object);
    else
      return_path::pass_reload_buses(*c.data<gpsctrlx>(), cycle());
    return_path::clean_back_data(*n.g);
    co_await call_built<gm::select_back_data_gpsctrlx, &return_path::select_back_data>(c, c.object);
    return_path::send_back_data(c);
    if (even) {
      // The L2 steps of a cycle that starts and reads nothing run as plain steps.
      if (nest::L2_cac_starts_nothing(*n.g) && nest::L2_cac_stands_built())
        co_await kernel::call<&nest::quiet_L2_cac>(c.object);
      else
        co_await call(gm::dispatch_L2_cac_gpsctrlx, c.object);
      if (nest::L2_dir_reads_nothing(*n.g) && nest::L2_dir_stands_built())
        co_await kernel::call<&nest::quiet_L2_dir>(c.object);
      else
        co_await call(gm::dispatch_L2_dir_gpsctrlx, c.object);
    }
    co_await wait_for(1);
  }
}

const bool defined = define_method<&nest_driver>(methods::gps::core_L2_interface_gpsctrlx);

}  // namespace
}  // namespace model
