// The prefetch scheduler: the core's once-a-cycle agent on the mapper, from
// the start of the run to its end. Each cycle, in this order: the unified
// issue queue's upkeep, the load-miss queue's feedback into the stream table,
// the statistics of the ERAT miss queue and of the dispatch hold, the register
// cache's bypass arbitration, the clearing of the per-cycle port counts and
// one prefetch scheduling step (L1 on even cycles, L2 on odd ones). The
// four-thread core leaves the issue queue and the register cache to their own
// agents and runs both scheduling steps every cycle. The L1 step is entered
// only when its looks find a touch to send: otherwise it would end at once.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/built_steps.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/prefetch/prefetch.hpp"
#include "model/lsu/prefetch/scheduler_callees.hpp"
#include "model/lsu/prefetch/touch_tables.hpp"
#include "model/lsu/prefetch/scheduler_steps.hpp"
#include "model/nest/translation/emq_mark.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace prefetch;
namespace ids = methods::mapper;

constexpr std::int32_t kStartLine = 150805;
constexpr std::int32_t kBadReportLine = 150992;

// Set once, before the first cycle: the issue-queue counter, fusion, the
// sources of the FPR side latches and the machines' allow flags.
void first_run(mapper& m, L1Dcache& dc, const stat_& st) {
  m.unified_queue_split_quads_issue_alg5_num_fxu4_tog2_cnt_dat = 0;
  drop_no_sendable_touch();
  translation::NoEmqEntry::drop();
  if constexpr (kFourThreads) return;
  m.fuse_any = 1;
  for (auto& side : m.fpr_side_latch)
    for (int i = 0; i < 6; ++i) side[i].source_num = i % 3;
  for (L1_prefetch_machine_tag& pm : dc.L1_prefetch_machine) pm.allow_L1 = pm.allow_L2 = 1;
  if (!prq_gate(st, 1)) return;
  std::fprintf(stderr, "\nL1_prefetch_machine Init Check at %f\n", pass_time());
  for (int k = 0; k < kMachines; ++k)
    std::fprintf(stderr, "L1_prefetch_machine[%d] - allow_L1 %d  - allow_L2 %d\n", k,
                 static_cast<int>(dc.L1_prefetch_machine[k].allow_L1),
                 static_cast<int>(dc.L1_prefetch_machine[k].allow_L2));
  std::fprintf(stderr, "\n");
}

// The unified queue's positions are shown around its upkeep.
bool show_uniq(const stat_& st) { return st.issue_debug > 6 && in_print_window(st); }

Task<> prefetch_scheduler(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& rec = *c.data<inst>();
  L1Dcache& dc = dcache_of(m);
  stat_& st = stat_of(m);
  first_run(m, dc, st);
  for (;;) {
    if (!kFourThreads) {
      if (show_uniq(st)) co_await call(ids::look_at_uniq_pos_inst, c.object);
      co_await call_built<ids::backfill_uniq_quads_inst, &backfill_uniq_quads>(c, c.object);
      if (show_uniq(st)) co_await call(ids::look_at_uniq_pos_inst, c.object);
    }
    if (!feed_back_nest_reports(dc, st, rec)) co_await fail(15, Line{kBadReportLine});
    feed_back_full_lmq(dc, st);
    count_pending_erat_misses(dc, st);
    count_dispatch_hold(m, st);
    if constexpr (!kFourThreads) {
      co_await call_built<ids::set_sar_side_latch_inst, &set_sar_side_latch>(c, c.object);
      co_await call_built<ids::sar_bypass_arb_inst, &sar_bypass_arb>(c, c.object);
    }
    clear_port_counts(m);
    if (dc.tessel_disable_touches != 0) {
      ++st.FDCP[136].count;
      if (prq_gate(st, 1)) std::fprintf(stderr, "PREFETCH disabled on %f\n", pass_time());
    } else if (kFourThreads || now() % 2 == 0) {
      if (l1_touch_due(dc, rec)) co_await call(ids::prefetch_schedule_L1_inst, c.object);
      if (kFourThreads) co_await call(ids::prefetch_schedule_L2_inst, c.object);
    } else {
      co_await call(ids::prefetch_schedule_L2_inst, c.object);
    }
    co_await wait_for(1);
  }
}

const bool defined = define_method<&prefetch_scheduler>(ids::prefetch_scheduler_inst, Line{kStartLine});

}  // namespace
}  // namespace model
