// The FP/VSX wait loop in the queue: the spin a reject asks for, and the wait
// once a cycle until the selector marks the operation's slot, polling its
// sources for the readiness counts meanwhile.
#include <cstdio>
#include <iterator>

#include "model/inventory/built_steps.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/fp_wait/fp_loop.hpp"
#include "model/mapper/fp_wait/issue_tests.hpp"
#include "model/mapper/operands/source_test.hpp"
#include "model/mapper/waiting/own_test.hpp"

namespace model::fp_wait {

using namespace kernel;
using namespace operands;

namespace {

// No backing-store bypass read is booked for the operation in cycle t.
bool no_bypass_booked(mapper& map, const inst& op, Cycle t) {
  stat_& st = stat_of(map);
  auto booked = [&](const Gpr_sar_bypass_req_tag& e) {
    return cyc(e.xtime) == t && e.iid == op.id && e.ttrace == op.trace ? 1 : 0;
  };
  st.tempx = booked(map.gpr_sar_bypass_req[2][op.myside][t % 16]);
  st.tempy = booked(map.fpr_sar_bypass_req[2][op.myside][t % 16]);
  return st.tempx == 0 && st.tempy == 0;
}

// A retry goes back to the queue, eligible again from this cycle on.
void back_to_queue(mapper& map, inst& op) {
  if (op.retry_issue == 0) return;
  op.retry_issue = 0;
  op.retry_issue_type = 0;
  Fp_slot_tag& slot = own_slot(map, op, kTailSlotLost);
  slot.exec = 0;
  slot.tstamp_retry = word(cycle());
}

}  // namespace

Task<std::int64_t> reject_spin(Ctx c) {
  mapper& map = *pinned(c.self<mapper>());
  inst& op = *pinned(c.data<inst>());
  const stat_& st = stat_of(map);
  op.w = op.retry_issue;
  if (co_await test(methods::mapper::check_not_in_amc_inst, c.object))
    op.w += op.swap_req_max + 1;
  else
    co_await test(methods::mapper::check_load_dep2_inst, c.object);
  if (shows(st, st.issue_debug != 0))
    std::fprintf(stderr, "LOOP spin IN AWAIT_FP - id %d trace %d w %d at %f\n", as_int(op.id), as_int(op.trace),
                 as_int(op.w), time_now());
  for (;;) {
    co_await wait_for(1);
    if (co_await waiting::test_own<&look_flushed>(c, &map, &op)) co_return kFlushed;
    if (op.w - 1 == op.swap_req_max && co_await test(methods::mapper::check_not_in_amc_inst, c.object) &&
        no_bypass_booked(map, op, cycle() + 4)) {
      if (shows(st, st.amc_debug != 0))
        std::fprintf(stderr, "BYPASS REJECT EARLY OUT fp - id %d -trace %d trace_grup %d trace_grup_vsx %d at %f\n",
                     as_int(op.id), as_int(op.trace), as_int(op.trace_grup), as_int(op.trace_grup_vsx), time_now());
      op.w = 1;
    }
    if (--op.w == 0) co_return kGoOn;
  }
}

Task<std::int64_t> queue_wait(Ctx c) {
  mapper& map = *pinned(c.self<mapper>());
  inst& op = *pinned(c.data<inst>());
  // The sources are mapped: each cycle's register-cache check visits only
  // the filled slots.
  const unsigned filled = pinned(filled_slots(op));
  for (;;) {
    back_to_queue(map, op);
    co_await wait_for(1);
    if (co_await waiting::test_own<&look_filled_flushed>(c, &map, &op, filled)) co_return kFlushed;
    if (map.fp_slot[op.x].exec == 1) co_return kIssue;
    op.prefetch = 1;
    bool ready = false;
    if (!first_source_fails(map, op))
      ready = co_await test_built<methods::mapper::get_sources_inst, &get_sources>(c, c.object);
    op.prefetch = 0;
    if (!ready) continue;
    ++(op.vmx_type == 0 ? map.fp_sources_rdy : map.vx_sources_rdy)[op.myside].count;
    const std::int64_t pair = 2 * (op.myslot / 2);
    const bool control = pair >= 0 && pair < std::ssize(map.issue_unit_control_fpu) &&
                         op.myslot == map.issue_unit_control_fpu[pair].slot;
    op_milestone(control ? 44 : 138, op);
    co_await test(methods::mapper::check_ntf_waiting_inst, c.object);
  }
}

}  // namespace model::fp_wait
