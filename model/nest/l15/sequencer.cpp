// The L1.5 sequencer: once a cycle it steps the first busy array slot of each
// interleave; when an operation's count runs out it carries out its effect
// (a castout goes to the L2, a reload installs its line, a store write
// completes, a store read becomes a store write) and lowers the operation
// count of the RC machine.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/sequencer.hpp"
#include "support/cmpl_trace/cmpl_trace.hpp"

namespace model::l15 {
namespace {

using namespace kernel;

inline constexpr int kCastoutSlotGrantRow = 10, kCastoutGrantRow = 8;

bool counted_operation(std::int64_t cmd) { return cmd == 4 || cmd == 8 || cmd == 9 || cmd == 10 || cmd == 14; }

// The RC machine of request o into `x`; its absence stops the run.
void find_machine(gps& g, gpsctrlx& d, const char* message) {
  const int m = rc_machine_of(g, d.o);
  if (m < 0) nest::stop(message, static_cast<int>(d.o), pass_time());
  d.x = m;
}

Task<> castout_done(Ctx c, Request_tag op) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Cycle now = cycle();
  d->a = op.addr;
  d->b = op.Haddr;
  d->c = op.request_id;
  d->d = op.thread_id;
  d->e = op.xaddr;
  d->f = op.modified;
  d->g = op.PF;
  d->h = op.l_flags;
  d->m = op.re_use;
  d->n = op.line_state;
  d->cc = 0;
  record_grant(stat_of(*g), kCastoutSlotGrantRow, now - u(op.maintenance_start));
  find_machine(*g, *d, " 3rc disappeared id %d t %f ");
  record_grant(stat_of(*g), kCastoutGrantRow, now - u(g->rc_L1_5[d->x].maintenance_start));
  spawn(methods::gps::L1_5_castout_to_Bren_L2_gpsctrlx, c.object);
  co_await call(methods::gps::decrement_rc_op_count_gpsctrlx, c.object);
}

// The four-thread store write records the write type of its first written
// sector before it is stepped.
Task<> record_store_write_type(Ctx c, std::int64_t op_count) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  find_machine(*g, *d, " 51rc disappeared id %d t %f ");
  Request_tag& rc = g->rc_L1_5[d->x];
  for (d->k = 0; d->k < 4; ++d->k) {
    Ok_tag& sector = rc.sector[d->k];
    if (sector.ok == 0) continue;
    d->h = rc.sector_count - op_count > 1 ? 1 : 0;
    d->m = sector.ok;
    d->y = d->x;  // the machine whose sector counts the write types read
    sector.ok = 0;
    co_await call(methods::gps::record_write_types_gpsctrlx, c.object);
    break;
  }
}

Task<> store_write_done(Ctx c, Request_tag op) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Cycle now = cycle();
  d->a = op.addr;
  d->b = set_of(op.addr);
  d->z = 0;
  while (d->z < kWays && g->L1_5_dir[d->b][d->z].pending != d->o) ++d->z;
  if (d->z == kWays) {
    std::fprintf(stderr, " store write cant find L1.5 slot id %d t %f ", static_cast<int>(d->o), pass_time());
    co_await call(methods::gps::look_at_L1_5_rcs_gpsctrlx, c.object);
    nest::stop();
  }
  L1_5_dir_tag& e = g->L1_5_dir[d->b][d->z];
  e.valid = 1;
  e.pending = 0;
  e.tstamp = s(now);
  e.addrx = op.addr;
  e.Haddrx = op.Haddr;
  e.xaddr = op.xaddr;
  if (++e.modified == 1) ++stat_of(*g).L1_5_dir_acc[1][1].count;
  g->L1_5_lru[d->b].side = d->z < kWays / 2 ? 1 : 0;
  find_machine(*g, *d, " 4rc disappeared id %d t %f ");
  co_await kernel::call<&finish_store_line>(c.object, false);
  if (stat_of(*g).cmpl_trace_stores_mode != 0) {
    find_machine(*g, *d, " 4rc disappeared id %d t %f ");
    const Request_tag& rc = g->rc_L1_5[d->x];
    write_cmpl_trace_st_cmpl(static_cast<int>(rc.iid), static_cast<int>(rc.thread_id), 0, pass_time());
  }
}

// A store read finished: its store-queue entries are dropped (even cycles),
// and at the end it leaves stage 1 and becomes a store write.
Task<> store_read_step(Ctx c, int slot) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Cycle now = cycle();
  Request_tag& op = g->L1_5_cache_t[d->i][slot].seq3;
  op.op_count -= 1;
  if (now % 2 == 0) {
    d->h = op.op_count + 1;
    d->g = 4;
    spawn(methods::gps::drop_L1_5_store_q_at_complete_gpsctrlx, c.object);
  }
  if (op.op_count != 0) co_return;
  find_machine(*g, *d, " 2rc disappeared id %d t %f ");
  Request_tag& finish = g->stage1_L1_5[3];
  if (finish.cmd != 14 || finish.request_id != d->o)
    nest::stop(" complete rej str id %d not in stg1[3] id %d t %f ", static_cast<int>(d->o),
              static_cast<int>(finish.request_id), pass_time());
  finish.cmd = 0;
  d->c = 2;
  if (co_await call(methods::gps::L1_5_storew_to_rcq_gpsctrlx, c.object) != 1) co_await fail(15, here());
}

}  // namespace

bool array_slot_busy(const gps& g, Cycle now) {
  for (const auto& interleave : g.L1_5_cache_t)
    for (const L1_5_cache_t_tag& slot : interleave)
      if (u(slot.ready_time) > now) return true;
  return false;
}

namespace {

Task<> sequencer(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Cycle now = cycle();
  for (d->i = 0; d->i < 2; ++d->i) {
    int slot = 0;
    while (slot < 2 && u(g->L1_5_cache_t[d->i][slot].ready_time) <= now) ++slot;
    if (slot == 2) continue;
    Request_tag& op = g->L1_5_cache_t[d->i][slot].seq3;
    d->o = op.request_id;
    if (counted_operation(op.cmd) && op.op_count == 0)
      nest::stop(" premature end of id %d cmd %d intlv %d r/w %d t %f ", static_cast<int>(d->o),
                static_cast<int>(op.cmd), static_cast<int>(d->i), slot, pass_time());
    switch (op.cmd) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 5:
      case 6:
      case 7:
      case 100:
      case 104: break;
      case 4: op.op_count -= 1; break;
      case 14: co_await kernel::call<&store_read_step>(c.object, slot); break;
      case 8:
      case 9:
      case 10:
        if constexpr (kFourThreads)
          if (op.cmd == 10) co_await kernel::call<&record_store_write_type>(c.object, op.op_count);
        op.op_count -= 1;
        if (op.op_count != 0) {
          co_await call(methods::gps::decrement_rc_op_count_gpsctrlx, c.object);
          break;
        }
        if (op.cmd == 8) co_await kernel::call<&castout_done>(c.object, op);
        if (op.cmd == 10) co_await kernel::call<&store_write_done>(c.object, op);
        if (op.cmd == 9 && co_await kernel::call<&install_reload>(c.object, slot)) co_return;
        break;
      default: co_await fail(15, here());
    }
  }
}

const bool defined = define_method<&sequencer>(methods::gps::L1_5_sequencer_gpsctrlx);

}  // namespace
}  // namespace model::l15
