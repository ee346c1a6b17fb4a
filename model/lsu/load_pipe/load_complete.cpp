// The load finish: a finished load waits for its group's completion, keeps
// the completion statistics, updates the register cache and its dependants
// three cycles later and gives back its LRQ count; a flush on the way frees
// its LRQ entry and ends it through the mapper. Also the LRQ flush itself and
// two methods no unit starts: the one-cycle dependency update and the drop of
// a load's real-LRQ grant.
#include <cstdio>

#include "model/common/group_wait.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/fx_pipes/pipe.hpp"
#include "model/lsu/load_pipe/load_pipe.hpp"
#include "model/mapper/dispatch/mailbox_mark.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::load_pipe {

using namespace kernel;

namespace {

using U = std::uint64_t;

constexpr std::int64_t kDependencyDelay = 3;          // cycles from the completion to the dependency update
constexpr std::int64_t kLoopCycles = kShortPipe ? 5 : 3;
constexpr std::int64_t kCompleteMilestone = 20;
constexpr std::int64_t kRealLrqDropDelay = 3;

void release_lrq_count(View& v) {
  inst& op = *v.op;
  if (op.lrq_merged != 0) return;
  Flush_tag& own = v.map->flush[op.trace];
  Flush_tag& grp = v.map->flush[op.trace_grup];
  --v.l1->load_q_used;
  --own.lrq_used;
  --grp.lrq_used_trg;
  --own.r_lrq_used;
  --grp.r_lrq_used_trg;
  --v.l1->r_load_q_used;
}

void count_completion(View& v) {
  inst& op = *v.op;
  stat_& st = *v.st;
  if (op.serialize == 0) {
    for (const std::int64_t row : {op.trace, all_threads_row()}) {
      ++st.FX_EXE_WCA[row][0].count;
      if (op.fx_exe_time != 0) {
        ++st.FX_EXE_WC[row][0].count;
        st.FX_EXE_WT[row][0].count += op.fx_exe_time;
      }
    }
  }
  free_mailbox(op);
  count_out_of_flight(st, op);
  if (op.sub_id < 2) write_op_cmpl_trace(st, op);
  ++st.POWER_LSU_CMPL[v.side()].count;
  if (op.prefetch == 0) {
    ++st.COMPLETE[2][v.side()].count;
    ++st.COMPLETE_SUB[2][v.side()][op.access == 1 ? 1 : 0].count;
  }
  op_milestone(kCompleteMilestone, op);
  if (op.pseudo_rename == 1) {
    op.pseudo_rename = 0;
    st.GPR_POST_FIN -= gpr_target_parity(op);
  }
}

// The load's LSQA entry is freed on a copy; a load without its LSQA tag stops
// the run.
void drop_lsqa_tag(Ctx c) {
  View v(c);
  const inst& op = *v.op;
  if (v.map->use_lsqa == 0) return;
  if (op.lsqa_ls_tag == 1) {
    spawn_on_copy(methods::mapper::drop_lsqa_tag_inst, c.agent_data, v.unit->cmpl);
    return;
  }
  const std::int64_t go = op.mailbox.addr != nullptr ? deref<Mail_tag>(op.mailbox)->go : 0;
  std::fprintf(stderr, " No lsqa_ls_tag load !! id %d tr %d go %d tag %d t %f \n", as_int(op.id), as_int(op.trace),
               as_int(go), as_int(op.lsqa_ls_tag), pass_time());
  java_exit(pass_time());
}

// The dependency update is due in the cycle the completion set in a; the
// load calls it only then.
bool dependants_due(const View& v) { return v.now() == v.op->a; }

Task<> update_dependants(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if constexpr (!kShortPipe) co_await call(methods::mapper::update_amc_inst, v.unit->cmpl);
  co_await call(methods::mapper::complete_dependency_inst, v.unit->cmpl);
  if (op.dst == 0) op_destroy_end(op);
  op.a = 0;
}

Task<> load_complete(Ctx c) {
  View v(c);
  inst& op = *v.op;
  while (U(op.gtag) > U(v.map->complete[op.trace].cmpl_gtag)) {
    if (v.flushed()) break;
    co_await wait_for_group(*v.map, op);
  }
  if (v.flushed()) {
    co_await call(methods::fx_unit::flush_lrq_inst, c.object);
    co_await transfer(methods::mapper::clear_and_die_inst, v.unit->cmpl);
  }
  drop_lsqa_tag(c);
  co_await kernel::call<&fx::log_completion>(c.object);
  if (op.bcp8 != 0) co_await call(methods::fx_unit::update_bcp8_stats_inst, c.object);
  count_completion(v);
  if constexpr (!kShortPipe) co_await call(methods::mapper::check_false_casout_inst, v.unit->cmpl);
  op.a = v.now() + kDependencyDelay;
  co_await wait_for(1);
  if (auto* e = static_cast<LRQ_tag*>(op.cmp_slot_held.addr)) e->iid = 0;
  op.x = 0;
  op.b = kLoopCycles;
  co_await wait_for(1);
  for (;;) {
    if (dependants_due(v)) co_await kernel::call<&update_dependants>(c.object);
    if (--op.b == 0) break;
    co_await wait_for(1);
  }
  release_lrq_count(v);
  if (op.lrq_merged == 0 && op.lrq_alloc_time != 0) {
    ++v.st->PMU_LRQ_num;
    v.st->PMU_LRQ_tot += v.now() - op.lrq_alloc_time;
  }
  co_await wait_for(1);
  if (dependants_due(v)) co_await kernel::call<&update_dependants>(c.object);
  co_await wait_for(1);
  if (dependants_due(v)) co_await kernel::call<&update_dependants>(c.object);
  co_await end_agent();
}

std::int64_t flush_lrq(Ctx c) {
  View v(c);
  release_lrq_count(v);
  if (auto* e = static_cast<LRQ_tag*>(v.op->cmp_slot_held.addr)) e->iid = 0;
  return 1;
}

Task<> load_complete_1(Ctx c) {
  co_await wait_for(1);
  co_await call(methods::mapper::complete_dependency_inst, c.self<fx_unit>()->cmpl);
  co_await end_agent();
}

std::int64_t drop_real_lrq(Ctx c) {
  View v(c);
  const inst& op = *v.op;
  Real_lrq_alloc_tag& grant = v.map->real_lrq_alloc[unit_of_side(op.myside)];
  if (grant.iid == op.id && grant.ttrace == op.trace && grant.xtime == v.now()) {
    grant.xtime = 0;
    grant.iid = 0;
    return 1;
  }
  for (std::int64_t u = 0; u < std::ssize(v.map->real_lrq); ++u) {
    Real_lrq_tag& e = v.map->real_lrq[u];
    if (e.iid != op.id || e.ttrace != op.trace || e.invalid_time != 0) continue;
    if (v.st->ltag_debug != 0 && in_print_window(*v.st))
      std::fprintf(stderr, "drop load_wants_coming real_lrq[%d] to id %d trace %d at %f\n", as_int(u), as_int(op.id),
                   as_int(op.trace), pass_time());
    e.invalid_time = v.now() + kRealLrqDropDelay;
    return 1;
  }
  std::fprintf(stderr, "ERROR1 id %d trace %d can't find real_lrq[] on load_wants_coming at %f\n", as_int(op.id),
               as_int(op.trace), pass_time());
  java_exit(pass_time());
}

const bool defined = define_method<&load_complete>(methods::fx_unit::load_complete_inst) &&
                     define_method<&flush_lrq>(methods::fx_unit::flush_lrq_inst) &&
                     define_method<&load_complete_1>(methods::fx_unit::load_complete_1_inst) &&
                     define_method<&drop_real_lrq>(methods::fx_unit::drop_real_lrq_inst);

}  // namespace
}  // namespace model::load_pipe
