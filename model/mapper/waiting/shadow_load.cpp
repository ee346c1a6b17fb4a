// A shadow load waits out of the selector's sight until its real load has
// issued, then goes to the load-store address queue's issue path.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_taken.hpp"
#include "model/mapper/waiting/fx_loop.hpp"
#include "model/mapper/waiting/own_test.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::waiting {

using namespace kernel;
using namespace operands;

// Polls the trace record of the same id once a cycle until its `shadow_issue` is set, then takes
// over that record's addresses and side. The mailbox shows 5 while waiting and 101 on leaving.
Task<std::int64_t> shadow_load_wait(Ctx c) {
  auto* map = pinned(c.self<mapper>());
  auto* op = pinned(c.data<inst>());
  const stat_& st = stat_of(*map);
  Mail_tag& mail = *mailbox_of(*op);
  if (shows(st, st.issue_debug != 0))
    std::fprintf(stderr, "SHADOW LOAD waiting - id %d trace %d issue_flag %8x at %f\n", as_int(op->id),
                 as_int(op->trace), as_int(op->issue_flag), time_now());
  mail.go = 5;
  add_eligible(*map, *op, -1);
  const int x = queue_entry(*map, *op);
  if (x < 0) {
    std::fprintf(stderr, "9 fx issue slot dispeared %d\n", as_int(op->id));
    co_await call(methods::mapper::print_order_fx_issue_inst, c.object);
    java_exit(time_now());
  }
  // Needs a valid slot index, so the missing slot above has to stop the run first.
  issue::set_fx_ignore_count(*map, op->fxu, x, 1);
  const auto* ring = deref<trace_read>(map->traces[op->trace].trace_read);
  for (;;) {
    // The flush test comes before the record is read: an operation flushed in the cycle its real
    // load issues still leaves as flushed.
    if (co_await test_own<refresh_flushed>(c, map, op, true)) co_return kFlushed;
    // Records are found by id modulo 2000, so id 4321 reads slot 321.
    if (ring->I[op->id % 2000].shadow_issue != 0) break;
    co_await wait_for(1);
  }
  const Inst_tag& real = ring->I[op->id % 2000];
  if (shows(st, st.issue_debug != 0))
    std::fprintf(stderr, "SHADOW LOAD going - id %d trace %d issue_flag %8x at %f\n", as_int(op->id), as_int(op->trace),
                 as_int(op->issue_flag), time_now());
  op->b = 2000;
  // The field holds the side plus one, because zero means not issued yet: 1 gives side 0.
  op->c = real.shadow_issue - 1;
  if (op->xaddr_a != real.xaddr_a) op->xaddr_a = real.xaddr_a;
  if (op->addr != real.addr) op->addr = real.addr;
  op->myside = op->c;
  mail.go = 101;
  op->lsqa_ls_tag = 0;
  op->retry_issue = 0;
  co_return kGoOn;
}

}  // namespace model::waiting
