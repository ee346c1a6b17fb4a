// The dispatch-bypass window of a newly placed FX/LS operation: out of the
// selector's sight for its first cycles, it tests three cycles after its
// dispatch whether it may take a dispatch-bypass issue slot.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/mapper/issue/bypass/bypass_steps.hpp"
#include "model/mapper/waiting/fx_loop.hpp"
#include "model/mapper/waiting/own_test.hpp"

namespace model::waiting {

using namespace kernel;
using namespace operands;

constexpr std::int64_t kBypassBlocked = 0x20;

Task<std::int64_t> dispatch_window(Ctx c) {
  auto* map = pinned(c.self<mapper>());
  auto* op = pinned(c.data<inst>());
  stat_& st = stat_of(*map);
  Mail_tag& mail = *mailbox_of(*op);
  // Dispatch has mapped the sources: the register-cache step of each cycle
  // visits only the filled slots.
  const unsigned filled = pinned(filled_slots(*op));
  for (;;) {
    if (co_await test_own<&refresh_filled>(c, map, op, filled)) co_return kFlushed;
    const Cycle co = cyc(op->cycle_dispatched);
    const Cycle cn = cycle();
    if (cn > co + 4) co_return kGoOn;
    op->w = 1;
    if (cn == co) {
      if (shows(st, st.issue_debug != 0))
        std::fprintf(stderr, "IN DSP_BYASS IN AWAIT_FX - id %d trace %d issue_flag %8x at %f\n", as_int(op->id),
                     as_int(op->trace), as_int(op->issue_flag), time_now());
      mail.go = 5;
      add_eligible(*map, *op, -1);
      if ((op->issue_flag & kBypassBlocked) != 0) {
        if (shows(st, st.issue_debug != 0))
          std::fprintf(stderr, "BLOCKED DSP_BYASS IN AWAIT_FX - id %d trace %d at %f\n", as_int(op->id),
                       as_int(op->trace), time_now());
      } else {
        op->x = 0;
        if (!co_await test(methods::mapper::check_dsp_bypass_inst, c.object)) op->issue_flag |= kBypassBlocked;
      }
      co_await call(methods::mapper::log_dsp_bypass_inst, c.object);
    }
    if ((op->issue_flag & kBypassBlocked) == 0 && cn == co + 3 &&
        !issue::bypass::bypass_test_fails_at_once(*map, *op, word(cn)) &&
        co_await test(methods::mapper::test_dsp_bypass_inst, c.object))
      co_return kIssue;
    // A cycle after dispatch counts as blocked by its delay, and as blocked
    // but ready: the dispatch cycle is neither, so the ready count never
    // passes the blocked ones.
    if (cn > co) {
      count_dsp_bypass(st, op->trace, word(cn - co - 1));
      count_dsp_bypass(st, op->trace, 9);
    }
    if (cn == co + 1) op_milestone(op->myslot + 900, *op);
    if (cn >= co + 1 && cn <= co + 4) op_milestone(72, *op);
    if (cn == co + 4) {
      if (shows(st, st.issue_debug != 0))
        std::fprintf(stderr, "EXIT DSP_BYASS IN AWAIT_FX - id %d trace %d at %f\n", as_int(op->id), as_int(op->trace),
                     time_now());
      mail.go = 2;
      add_eligible(*map, *op, 1);
      op->w = 0;
      co_return kGoOn;
    }
    count_stall(*map, *op, 11);
    co_await wait_for(1);
  }
}

}  // namespace model::waiting
