// Issue-queue claims at dispatch, the virtual-capacity test of the load and
// store reorder queues that comes before a group's claims, and the phantom
// issue slots of a rejected group.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/dispatch.hpp"
#include "model/mapper/dispatch/dispatch_build.hpp"
#include "model/mapper/dispatch/process_callees.hpp"
#include "model/mapper/issue/fx_entry.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace dispatch;

constexpr std::int64_t kRecentGroups = std::extent_v<decltype(mapper::last_dsp), 1>;

// One queue's side of the virtual-capacity test.
struct VirtualQueue {
  const char* name;
  std::int64_t count;                       // the entries counted against the capacity
  std::int64_t Last_dsp_tag::*recent_claims;  // what a recent group of the thread group claimed
};

// Whether the thread's room in one queue is short: the capacity (the core's,
// or the thread's share of it) less the count and what the groups dispatched
// in the last cycles may still claim.
bool holds(const Dispatch& d, const VirtualQueue& q) {
  inst& op = *d.op;
  const std::int64_t threads = d.map->ifetch_number_of_traces;
  const std::int64_t G = kBuild.reservation;
  const std::int64_t now = dispatch::now();
  op.x = threads > 1 ? kBuild.capacity / threads : kBuild.capacity;
  op.y = q.count;
  const bool dispatching = op.c == 1;
  op.a = dispatching ? 1 : 0;
  op.b = dispatching ? G : 0;
  for (int k = 1; k <= kBuild.look_back; ++k) {
    const Last_dsp_tag& r = d.map->last_dsp[op.trace_grup][ring_index(now - k, kRecentGroups)];
    if (r.xtime != now - k) continue;
    ++op.a;
    op.b += G - r.*q.recent_claims;
  }
  if (debug(*d.st, d.st->ltag_debug != 0))
    std::fprintf(stderr,
                 "check %s block id %d trace %d DSPed(c) %d max_%s(x) %d count_%s(y) %d num_DSPS(a) %d "
                 "adjust_%s(b) %d at %f\n",
                 q.name, w(op.id), w(op.trace), w(op.c), q.name, w(op.x), q.name, w(op.y), w(op.a), q.name, w(op.b),
                 pass_time());
  const std::int64_t room = op.x - op.b - op.y;
  return room < G || (room < 2 * G && op.a >= 1) || (dispatching && room < 3 * G && op.a >= 2) ||
         (dispatching && !kFourThreads && room < 4 * G && op.a >= 3);
}

}  // namespace

bool test_virtual_hold(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  const L1Dcache& dc = *d.dcache();
  const bool one = d.map->ifetch_number_of_traces <= 1;
  const int t = d.t();
  const VirtualQueue srq{"SRQ", one ? dc.store_q_used : dc.complete[t].srq_used, &Last_dsp_tag::st_count};
  if (holds(d, srq)) return false;
  const VirtualQueue lrq{"LRQ", one ? dc.load_q_used : d.map->flush[t].lrq_used, &Last_dsp_tag::ld_count};
  return !holds(d, lrq);
}

void get_fx_issue_q(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  inst& op = *d.op;
  if (has(op.etype, 0x20) && !has(op.etype, 0x10)) {
    op.want_issue_q = 0;  // the address part of a store waits in no fixed-point place
  } else {
    ++d.map->fx_issue_q;
    ++d.map->flush[d.t()].fx_issue_q;
  }
}

void get_fp_issue_q(Ctx c) {
  ++c.self<mapper>()->fp_issue_q;
}

// Used issue slots 0-3 of the rejected group become phantoms unless the queue
// entry that mirrors them (3 - slot) is occupied.
void assign_phantoms(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  if (!has_group_record(d)) return;
  const mapper& map = *d.map;
  inst& op = *d.op;
  Grup_tag& g = *d.group();
  for (int v = 0; v < 4; ++v) {
    Fx_issue_tag& s = g.fx_issue[v];
    if (s.slot == 0 || s.phantom != 0) continue;
    if (fx_entry(map, 1, 3 - v).iid != 0 || fx_entry(map, 0, 3 - v).iid != 0)
      op.x = 1;
    else
      s.phantom = 1;
  }
  for (int v = 0; v < 4; ++v) {
    Fx_issue_tag& s = g.fp_issue[v];
    if (s.slot == 0 || s.phantom != 0) continue;
    if (map.fp_slot[3 - v].iid != 0)
      op.x = 1;
    else
      s.phantom = 1;
  }
}

namespace {

const bool defined = define_method<&test_virtual_hold>(methods::mapper::test_virtual_hold_inst) &&
                     define_method<&get_fx_issue_q>(methods::mapper::get_fx_issue_q_inst) &&
                     define_method<&get_fp_issue_q>(methods::mapper::get_fp_issue_q_inst) &&
                     define_method<&assign_phantoms>(methods::mapper::assign_phantoms_inst);

}  // namespace
}  // namespace model
