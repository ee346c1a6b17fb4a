// The dispatch-bypass window of a newly placed FP/VSX operation: out of the
// selector's sight in its dispatch cycle, it may take a dispatch-bypass issue
// three cycles later; four cycles after its dispatch it becomes eligible.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/mapper/fp_wait/fp_loop.hpp"
#include "model/mapper/issue/bypass/bypass_steps.hpp"

namespace model::fp_wait {

using namespace kernel;
using namespace operands;

constexpr std::int64_t kBypassChecked = 0x20;
constexpr std::int64_t kFromFpLoop = 1;

Task<std::int64_t> bypass_window(Ctx c) {
  mapper& map = *pinned(c.self<mapper>());
  inst& op = *pinned(c.data<inst>());
  stat_& st = stat_of(map);
  for (;;) {
    if (flushed(map, op)) co_return kFlushed;
    co_await call(methods::mapper::check_reads_amc_inst, c.object);
    Fp_slot_tag* slot = &own_slot(map, op, kWindowSlotLost);
    const Cycle t = cycle(), d = cyc(op.cycle_dispatched);
    if (t > d + 4) co_return kGoOn;
    op.w = 1;
    if (t == d) {
      if (shows(st, st.issue_debug != 0))
        std::fprintf(stderr, "IN DSP_BYASS IN AWAIT_FP - id %d trace %d at %f\n", as_int(op.id), as_int(op.trace),
                     time_now());
      slot->exec = 1;
      if ((op.issue_flag & kBypassChecked) == 0) {
        op.x = kFromFpLoop;
        co_await test(methods::mapper::check_dsp_bypass_inst, c.object);
        op.issue_flag |= kBypassChecked;
      }
      co_await call(methods::mapper::log_dsp_bypass_inst, c.object);
    } else if (t == d + 3 && (op.issue_flag & kBypassChecked) == 0 &&
               !issue::bypass::bypass_test_fails_at_once(map, op, word(t))) {
      if (co_await test(methods::mapper::test_dsp_bypass_inst, c.object)) {
        op.x = slot - map.fp_slot;  // the slot found in this pass
        co_return kIssue;
      }
    }
    // Blocked by its delay, and blocked but ready, as in the FX/LS window.
    if (t >= d + 1) {
      count_dsp_bypass(st, op.trace, 9);
      count_dsp_bypass(st, op.trace, word(t - 1 - d));
    }
    if (t == d + 1) op_milestone(900 + op.myslot, op);
    if (t >= d + 1) op_milestone(72, op);
    if (t == d + 4) {
      if (shows(st, st.issue_debug != 0))
        std::fprintf(stderr, "EXIT DSP_BYASS IN AWAIT_FP - id %d trace %d at %f\n", as_int(op.id), as_int(op.trace),
                     time_now());
      slot->exec = 0;
      op.w = 0;
      co_return kGoOn;
    }
    count_stall(map, op, 11);
    co_await wait_for(1);
  }
}

}  // namespace model::fp_wait
