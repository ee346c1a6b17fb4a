// The unit counts of a dispatch group: each steered operation is counted into
// its group record by unit class and slot, after the check that the record is
// the operation's own.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/dispatch.hpp"
#include "model/mapper/dispatch/op_kinds.hpp"
#include "model/mapper/dispatch/process_callees.hpp"
#include "model/mapper/dispatch/uniq_places.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace dispatch;

// Whether the operation's record carries its group tag; on a mismatch the
// caller prints its line, dumps the thread's records and stops.
bool own_group(const Dispatch& d) { return d.group()->ggtag == d.op->gtag; }

// The dump of the thread's records and the stop.
void lost_group(Ctx c) {
  run_now<methods::mapper::look_at_grups_inst>(c.object);
  stop_run();
}

}  // namespace

void log_units(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  if (!has_group_record(d)) return;
  inst& op = *d.op;
  Grup_tag& g = *d.group();
  if (!own_group(d)) {
    std::fprintf(stderr,
                 " log units first inst id %d tr %d couldnt find grup gtag %d ggtag %d next_grup %d time %f \n",
                 w(op.id), w(op.trace), w(op.gtag), w(g.ggtag), w(d.map->grup_next[d.t()].next_grup), pass_time());
    lost_group(c);
  }
  const std::int64_t u = unit_class(op);
  const bool address_only_store = has(op.etype, 0x20) && !has(op.etype, 0x10);
  Op_tag& m = g.op[op.op_number];
  const bool fx_side = (u == 8 || fixed_point_kind(op)) &&
                       !((address_only_store && !has(op.issue_flag, 0x4)) ||
                         (has(op.etype, 0x10) && !has(op.issue_flag, 0x40)));
  const bool fp_side = u == 2 || vector_op(op);
  if ((fx_side || fp_side) && (op.myslot < 0 || op.myslot >= 8)) return fail_body(15, __LINE__);
  if ((u == 4 || u == 8 || (u == 2 && op.access == 1)) && !address_only_store) {
    ++g.fx_issues;
    m.use_uniq = 1;
  }
  if (u == 2 && (op.access == 0 || op.access == 2)) {
    ++g.fp_issues;
    m.use_uniq = 1;
  }
  if (fx_side) {
    m.use_uniq = 1;
    ++g.fx_side_issues[op.myslot].count;
  }
  if (fp_side) {
    m.use_uniq = 1;
    ++g.fp_side_issues[op.myslot].count;
    if (u != 2) ++g.fp_issues;  // a vector op
  }
  // Marked for the admission test's look at the pre-picked places.
  m.own_uniq = takes_own_position(op) ? 1 : 0;
  ++d.map->unified_queue_count[op.myside % 2].this_cyc;
}

namespace {

// The steering of the decode pipe as an agent of its own; the model never
// starts it.
Task<> delay_assign_units(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  co_await group_record(d);
  inst& op = *d.op;
  if (!own_group(d)) {
    std::fprintf(stderr,
                 " delay_assign_units first inst id %d tr %d couldnt find grup gtag %d ggtag %d time %f \n",
                 w(op.id), w(op.trace), w(op.gtag), w(d.group()->ggtag), pass_time());
    co_await kernel::call<&lost_group>(c.object);
  }
  co_await kernel::call<&steer_op>(c.object);
  Op_tag& m = d.group()->op[op.op_number];
  m.my_side = op.myside;
  m.my_slot = op.myslot;
  if (debug(*d.st, d.st->issue_debug != 0))
    std::fprintf(stderr,
                 "delay_assign_units return - Inst id %d trace %d trace_grup %d access %d myside %d myfxside "
                 "%d myslot %d at %f\n",
                 w(op.id), w(op.trace), w(op.trace_grup), w(op.access), w(op.myside), w(op.myfxside), w(op.myslot),
                 pass_time());
}

// Clears the group's unit counts and the cycle's steering as an agent of its
// own; the model never starts it.
Task<> delay_reset_units(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  co_await group_record(d);
  mapper& map = *d.map;
  inst& op = *d.op;
  if (debug(*d.st, d.st->issue_debug > 6))
    std::fprintf(stderr, "in delay_reset_units - id %d trace %d at %f\n", w(op.id), w(op.trace), pass_time());
  if (!own_group(d)) {
    std::fprintf(stderr,
                 " delay_reset_units first inst id %d tr %d couldnt find grup gtag %d ggtag %d time %f \n",
                 w(op.id), w(op.trace), w(op.gtag), w(d.group()->ggtag), pass_time());
    co_await kernel::call<&lost_group>(c.object);
  }
  Grup_tag& g = *d.group();
  for (int s = 0; s < 8; ++s) g.fx_side_issues[s].count = g.fp_side_issues[s].count = 0;
  g.fx_issues = g.fp_issues = 0;
  for (Unified_queue_count_tag& q : map.unified_queue_count) q.this_cyc = 0;
  for (Uniq_steering_tag& e : map.uniq_steering) e.xtime = 0;
  if (debug(*d.st, d.st->issue_debug != 0))
    std::fprintf(stderr, " \nLead DSP tester id %d trace %d checking uniq_log at %f\n", w(op.id), w(op.trace),
                 pass_time());
}

const bool defined = define_method<&log_units>(methods::mapper::log_units_inst) &&
                     define_method<&delay_assign_units>(methods::mapper::delay_assign_units_inst) &&
                     define_method<&delay_reset_units>(methods::mapper::delay_reset_units_inst);

}  // namespace
}  // namespace model
