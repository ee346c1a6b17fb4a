// A core request dispatched from a core queue takes back the L1.5 work it
// collides with: the stage-3 entries (slot 0 always, slot 1 in its own
// interleave) and the busy array slot of each interleave. Each piece of work
// goes back where it can start again (the rejected-store list, stage 1 or
// the RC request queue), and every interruption is handed to the blocking
// account.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/l15.hpp"

namespace model::l15 {
namespace {

using namespace kernel;
namespace gm = methods::gps;

inline constexpr std::int64_t kL2Prefetch = 5;
inline constexpr std::int64_t kPartialLoadBlocker = 33;  // a command 3 with sub_cmd 1
// Where the blocking account sees an interrupted piece of work.
inline constexpr std::int64_t kFromStage3 = 1, kFromSlot = 2;

bool prefetching_load(const Request_tag& r) { return r.cmd == 3 && r.sub_cmd == 1; }

// The blocking account of work taken back from `location` by the request
// in dispatch.
Task<> account_block(Ctx c, std::int64_t location, Request_tag victim) {
  auto* g = c.self<gps>();
  const Request_tag& blocker = g->dispatch_L1_5[0];
  g->ciu_block_location = location;
  g->ciu_block_victim = victim.cmd;
  g->ciu_block_op_count = victim.op_count;
  g->ciu_blocker = prefetching_load(blocker) ? kPartialLoadBlocker : blocker.cmd;
  g->ciu_victim_master = victim.master;
  c.data<gpsctrlx>()->o = victim.request_id;
  co_await call(gm::check_block_ciu_gpsctrlx, c.object);
}

// Stage-3 entry i goes back by its command.
Task<> take_back_stage3(Ctx c, int i) {
  auto* g = c.self<gps>();
  const std::int64_t t = nest::now();
  const Request_tag& v = g->stage3_L1_5[i];
  auto& interrupts = stat_of(*g).L1_5_interrupt;
  switch (v.cmd) {
    case 4: {
      Request_tag& r = append_rejected_store(*g, v);
      r.location = 3;
      r.ready_time = t;
      if (r.master == 2) r.state = 4;
      break;
    }
    case 8:
      g->ciu_block_location = kFromStage3;
      co_await call(gm::reject_co_read_gpsctrlx, c.object);
      ++interrupts[8].count;
      break;
    case 9:
    case 10: {
      int k = 0;
      while (k < kRcQueue && !(g->rc_queue[k].cmd == v.cmd && g->rc_queue[k].request_id == v.request_id)) ++k;
      if (k == kRcQueue) co_await fail(15, here());
      g->rc_queue[k].ready_time = t;
      ++interrupts[v.cmd].count;
      break;
    }
    case 14: {
      Request_tag& finish = g->stage1_L1_5[3];
      if (finish.cmd != 14 || finish.request_id != v.request_id)
        nest::stop(" stg3 rej str id %d not in stg1[3] id %d t %f ", nest::w(v.request_id),
                   nest::w(finish.request_id), pass_time());
      finish.ready_time = t;
      ++interrupts[14].count;
      break;
    }
    default: co_await fail(15, here());
  }
}

// The first busy slot of interleave `il` ends its operation, which goes on
// from the RC request queue. In the other interleave a reload or store
// write keeps its slot; the blocking is accounted either way.
Task<> take_back_slot(Ctx c, std::int64_t il, bool other_interleave) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const std::int64_t t = nest::now();
  int x = 0;
  while (x < 2 && u(g->L1_5_cache_t[il][x].ready_time) <= u(t)) ++x;
  if (x == 2) co_return;
  L1_5_cache_t_tag& slot = g->L1_5_cache_t[il][x];
  const Request_tag op = slot.seq3;
  const bool kept = other_interleave && (op.cmd == 9 || op.cmd == 10);
  if (op.cmd != 0 && !kept) {
    const std::int64_t by = g->dispatch_L1_5[0].request_id;
    if (op.op_count == 0)
      nest::stop(other_interleave ? " other interleave cmd %d interrupt op count == 0 id %d intid %d t %f "
                                  : " cmd %d interrupt op count == 0 id %d intid %d t %f ",
                 nest::w(op.cmd), nest::w(by), nest::w(op.request_id), pass_time());
    auto& interrupts = stat_of(*g).L1_5_interrupt;
    switch (op.cmd) {
      case 4: {
        slot.ready_time = t;
        if (op.op_count > 2)
          nest::stop(" st stepped on id %d op_count %d t %f ", nest::w(op.request_id), nest::w(op.op_count), pass_time());
        Request_tag& held = g->car56[0];
        if (held.cmd != 4 || held.request_id != op.request_id)
          nest::stop(" stepped on store id %d not car56 id %d  t %f ", nest::w(op.request_id), nest::w(held.request_id),
                     pass_time());
        Request_tag& finish = append_rc_queue(*g, op);
        finish.ready_time = t;
        finish.cmd = 14;
        held.state = 5;
        ++interrupts[4].count;
        break;
      }
      case 8:
        slot.ready_time = t;
        d->bb = g->rc_request_num;  // where the parked copy stands (the four-thread rejection takes it)
        append_rc_queue(*g, op).ready_time = kNever;
        g->ciu_block_location = kFromSlot;
        co_await call(gm::reject_co_read_gpsctrlx, c.object);
        ++interrupts[8].count;
        break;
      case 9:
      case 10:
        slot.ready_time = t;
        append_rc_queue(*g, op).ready_time = t;
        ++interrupts[op.cmd].count;
        break;
      case 14: {
        slot.ready_time = t;
        std::fprintf(stderr, " illegal collision on rejected store %d by %d  t %f ", nest::w(op.request_id), nest::w(by),
                     pass_time());
        Request_tag& finish = g->stage1_L1_5[3];
        if (finish.cmd != 14 || finish.request_id != op.request_id)
          nest::stop(" carxx rej str id %d not in stg1[3] id %d t %f ", nest::w(op.request_id),
                     nest::w(finish.request_id), pass_time());
        finish.ready_time = t + 2;
        ++interrupts[14].count;
        break;
      }
      default: co_await fail(15, here());
    }
  }
  co_await kernel::call<&account_block>(c.object, kFromSlot, op);
}

Task<> interrupt(Ctx c) {
  auto* g = c.self<gps>();
  const std::int64_t b = g->dispatch_L1_5_interleave;
  for (int i = 0; i < 2; ++i) {
    const Request_tag& d = g->dispatch_L1_5[0];
    const Request_tag& v = g->stage3_L1_5[i];
    if (v.cmd == 0) continue;
    if (d.cmd == kL2Prefetch && !(i == 0 && v.cmd == 4)) co_return;
    if (prefetching_load(d) && i == 1) co_return;
    if (i != 0 && interleave(v.addr) != b) continue;
    co_await kernel::call<&take_back_stage3>(c.object, i);
    co_await kernel::call<&account_block>(c.object, kFromStage3, g->stage3_L1_5[i]);
    g->stage3_L1_5[i].cmd = 0;
  }
  const Request_tag& d = g->dispatch_L1_5[0];
  if (d.cmd == kL2Prefetch || prefetching_load(d)) co_return;
  co_await kernel::call<&take_back_slot>(c.object, b, false);
  co_await call(gm::interrupt_other_interleave_gpsctrlx, c.object);
}

Task<> interrupt_other_interleave(Ctx c) {
  co_await kernel::call<&take_back_slot>(c.object, 1 - c.self<gps>()->dispatch_L1_5_interleave, true);
}

const bool defined = define_method<&interrupt>(gm::interrupt_L1_5_gpsctrlx) &&
                     define_method<&interrupt_other_interleave>(gm::interrupt_other_interleave_gpsctrlx);

}  // namespace
}  // namespace model::l15
