// The work an RC machine queues in the L1.5 request queue and its dispatch:
// the castout read of the victim line (command 8), the store write that
// follows a store read (command 10), and the dispatch of castouts and
// reloads into the read or write slot of their interleave. Two castout
// senders the model does not call are kept with them.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/l15.hpp"

namespace model::l15 {
namespace {

using namespace kernel;

inline constexpr std::int64_t kCastout = 8, kStoreWrite = 10;
inline constexpr std::int64_t kCastoutOperations = 5;  // the castout's share of the machine's count
inline constexpr std::int64_t kCastoutSteps = 4;
inline constexpr std::int64_t kSlotSteps = 2;  // sequencer steps of a dispatched castout or reload

Task<> read_co_line(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const std::int64_t t = nest::now();
  if (d->x < 0 || d->x >= kRcMachines) co_await fail(15, here());
  Request_tag& rc = g->rc_L1_5[d->x];
  d->y = rc.replace;
  if (d->y < 0 || d->y >= kWays) co_await fail(15, here());
  const L1_5_dir_tag& victim = g->L1_5_dir[set_of(d->a)][d->y];
  rc.op_count += kCastoutOperations;
  rc.cast_out = 1;
  d->g = rc.thread_id;
  auto& st = stat_of(*g);
  ++st.DC_GPS[d->g][3][10].count;
  ++st.DC_GPS[all_threads_row()][3][10].count;
  ++st.POWER_GPS[13].count;
  ++st.RUVAN_GPS_REJ[victim.modified != 0 ? 1 : 0][36].count;
  rc.maintenance_start = t;
  d->b = g->rc_request_num;
  Request_tag& e = append_rc_queue(*g, rc);
  e.ready_time = t;
  e.cmd = kCastout;
  e.op_count = kCastoutSteps;
  e.addr = victim.addrx;
  e.Haddr = victim.Haddrx;
  e.state = 0;
  e.maintenance_start = t;
  e.modified = victim.modified;
  e.PF = victim.PF;
  e.l_flags = victim.l_flags;
  e.re_use = victim.re_use;
  e.line_state = victim.line_state;
  co_await end_agent();
}

// A castout (slot 0) or a reload (slot 1) goes from the request queue into
// its slot of the dispatch interleave.
Task<> dispatch_to_slot(Ctx c, int slot, const char* no_entry) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const std::int64_t t = nest::now();
  if (g->dispatch_L1_5_interleave < 0 || g->dispatch_L1_5_interleave > 1) co_await fail(15, here());
  Request_tag& r = g->dispatch_L1_5[0];
  d->o = r.request_id;
  d->b = g->dispatch_L1_5_interleave;
  d->a = r.cmd;
  L1_5_cache_t_tag& s = g->L1_5_cache_t[d->b][slot];
  if constexpr (kFourThreads) {
    // The slot stays busy for the work's own steps; the machine's count
    // is left to the sequencer.
    s.ready_time = t + r.op_count;
  } else {
    s.ready_time = t + kSlotSteps;
    r.op_count = kSlotSteps;
    const int x = rc_machine_of(*g, d->o);
    if (x < 0) nest::stop(" reload ..rc disappeared id %d t %f ", nest::w(d->o), pass_time());
    d->x = x;
    g->rc_L1_5[x].op_count -= kSlotSteps;
  }
  s.cmdx = r.cmd;
  s.seq3 = r;
  d->i = 0;
  while (d->i < kRcQueue && !(g->rc_queue[d->i].request_id == d->o && g->rc_queue[d->i].cmd == d->a)) ++d->i;
  if (d->i == kRcQueue) nest::stop(no_entry, nest::w(d->o), pass_time());
  co_await call(methods::gps::shift_rc_queue_down_gpsctrlx, c.object);
}

Task<> dispatch_castout(Ctx c) {
  co_await kernel::call<&dispatch_to_slot>(c.object, 0, " cant find castout id %d t %f ");
}

Task<> dispatch_reload(Ctx c) { co_await kernel::call<&dispatch_to_slot>(c.object, 1, "3 cant find reload id %d t %f "); }

// The store write of a finished store read: from the directory stage's
// record (mode 0) or the RC machine `x` (modes 1 and 2), ready in 2 or (mode
// 2) 4 cycles.
void storew_to_rcq(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const std::int64_t t = nest::now();
  if (d->c < 0 || d->c > 2 || (d->c != 0 && (d->x < 0 || d->x >= kRcMachines))) {
    kernel::fail_body(15, here().value);
    return;
  }
  const Request_tag& from = d->c == 0 ? g->car34[0] : g->rc_L1_5[d->x];
  if (from.cmd != 4 && from.cmd != 14)
    nest::stop(" id %d cmd %d on to store write ? t %f ", nest::w(from.request_id), nest::w(from.cmd), pass_time());
  d->b = g->rc_request_num;
  Request_tag& e = append_rc_queue(*g, from);
  e.op_count = from.sector_count;
  e.ready_time = t + (d->c == 2 ? 4 : 2);
  e.cmd = kStoreWrite;
  e.state = 0;
}

// Not called by the model: the castout of machine `x` to the L2 over the
// core interface, after a release of one of its operations.
Task<> castout_to_seltra(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  if (d->x < 0 || d->x >= kRcMachines) co_await fail(15, here());
  g->rc_L1_5[d->x].cast_out = 2;
  static_cast<gpsctrlx*>(user_part(spawn(methods::gps::delay_decrement_rc_op_count_gpsctrlx, c.object)))->h = 1;
  co_await wait_for(4);
  auto interface_free = [g] {
    const core& ci = core_of(*g);
    return nest::now() % 2 == 0 && ci.L1_5C_L2_valid == 0 && (ci.L2_L1_5C_block == 0 || ci.L2_L1_5C_block == 1);
  };
  if (!interface_free()) co_await wait_until(interface_free);
  core& ci = core_of(*g);
  ci.L1_5C_L2_valid = 1;
  ci.L1_5C_L2_cmd = 2;
  ci.L1_5C_L2_addr_low = d->a;
  ci.L1_5C_L2_addr_high = d->b;
  ci.L1_5C_L2_rc_id = d->x;
  ci.L1_5C_L2_modified = d->f;
  ci.L1_5C_L2_PF = d->g;
  ci.L1_5C_L2_l_flags = d->h;
  ci.L1_5C_L2_re_use = d->m;
  ci.L1_5C_L2_line_state = d->n;
  ci.L1_5C_L2_thread_id = d->d;
  spawn(methods::gps::drop_L1_5_co_machine_gpsctrlx, c.object);
}

// Not called by the model: machine `x` ends its castout and hands its line
// on in the agent's words (as the castout sender takes them), five cycles.
Task<> store_thru(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  if (d->x < 0 || d->x >= kRcMachines) co_await fail(15, here());
  Request_tag& rc = g->rc_L1_5[d->x];
  rc.cast_out = 0;
  d->a = rc.addr;
  d->b = rc.Haddr;
  d->c = rc.request_id;
  d->d = rc.thread_id;
  d->e = rc.xaddr;
  d->n = rc.line_state;
  co_await wait_for(5);
}

const bool defined = define_method<&read_co_line>(methods::gps::read_L1_5_co_line_gpsctrlx) &&
                     define_method<&dispatch_castout>(methods::gps::L1_5_dispatch_castout_gpsctrlx) &&
                     define_method<&dispatch_reload>(methods::gps::L1_5_dispatch_reload_gpsctrlx) &&
                     define_method<&storew_to_rcq>(methods::gps::L1_5_storew_to_rcq_gpsctrlx) &&
                     define_method<&castout_to_seltra>(methods::gps::L1_5_castout_to_seltra_L2_gpsctrlx) &&
                     define_method<&store_thru>(methods::gps::L1_5_store_thru_to_L2_gpsctrlx);

}  // namespace
}  // namespace model::l15
