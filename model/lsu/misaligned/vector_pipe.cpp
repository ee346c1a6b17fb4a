// The misaligned vector-load pipe of the four-thread build: a vector load
// crossing into a line already in the L1 data cache takes the side's result
// bus, writes its targets with a fixed delay, holds its issue resources for
// a fixed number of stages, finishes and is handed to the load's completion.
// A flush of its thread ends it at the next stage: early in stages A to G
// (a prefetch is not caught there), late after them (the load's LRQ counts
// go back unless it shares another load's entry).
#include <cstdio>
#include <type_traits>

#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/misaligned/misaligned.hpp"

namespace model::misaligned {
namespace {

using namespace kernel;

constexpr std::int64_t kBusSource = 4;   // bbusy_src of the misaligned pipe
constexpr std::int64_t kBusAhead = 3;    // the result bus is taken for this many cycles on
constexpr std::int64_t kWriteDelay = 6;  // + dwyn_extra_cache_access_cycle: result delay of the targets
constexpr std::int64_t kCompletionDelay = 4;  // + delay_lsu_ops_side: finish to the member slot's mark
constexpr std::int64_t kLsuFinishRow = 2;     // FINISH, FINISH_SUB
constexpr std::int64_t kReleaseMilestone = 46, kFinishMilestone = 42;
constexpr auto kPowerSides = 2;  // POWER_FINISH counts sides 0 and 1
constexpr auto kTraceRing = static_cast<std::uint64_t>(std::extent_v<decltype(stat_::cmpl_trace_info), 1>);

bool window(const stat_& st, std::int64_t debug) { return debug != 0 && in_print_window(st); }

void free_completion_slot(inst& op) {
  if (auto* slot = static_cast<LRQ_tag*>(op.cmp_slot_held.addr)) slot->iid = 0;
}

// The early test and flush, on entry to each of stages A to G.
Task<> early_test(Ctx c) {
  View v(c);
  if (v.op->prefetch != 0 || !v.flushed()) co_return;
  free_completion_slot(*v.op);
  co_await call(methods::mapper::flush_fx_issue_inst, v.unit->cmpl);
  co_await transfer(methods::mapper::clear_and_die_inst, v.unit->cmpl);
}

Task<> enter_stage(Ctx c) {
  ++c.data<inst>()->stage;
  co_await kernel::call<&early_test>(c.object);
}

// The late test and flush, on entry to each late stage.
Task<> late_test(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (!v.flushed()) co_return;
  if (op.lrq_merged == 0) {
    --v.l1->load_q_used;
    --v.l1->r_load_q_used;
    Flush_tag& own = v.map->flush[op.trace];
    --own.lrq_used;
    --own.r_lrq_used;
    Flush_tag& group = v.map->flush[op.trace_grup];
    --group.lrq_used_trg;
    --group.r_lrq_used_trg;
  }
  free_completion_slot(op);
  co_await transfer(methods::mapper::clear_and_die_inst, v.unit->cmpl);
}

void clear_ntc_reject(View& v) {
  std::int64_t& rejected = v.map->complete[v.op->trace].load_ntc_rejected;
  if (v.op->rejected_ntc_time != 0 && rejected != 0) rejected = 0;
}

void reserve_result_bus(View& v) {
  const inst& op = *v.op;
  const std::int64_t at = v.now() + kBusAhead;
  Result_bus_lsu_tag& slot = lsu::ring_slot(v.map->result_bus_lsu[v.side()], at);
  slot.count = slot.bbusy_time == at ? slot.count + 1 : 1;
  slot.bbusy_time = at;
  slot.bbusy_src = kBusSource;
  if (window(*v.st, v.st->issue_debug))
    std::fprintf(stderr, "id %d trace %d SET result_bus_lsu[%d][%d] src 4 misaligned pipe at %f\n", as_int(op.id),
                 as_int(op.trace), as_int(op.myside), as_int(at), pass_time());
}

// Stage A after its count-down: the result bus, the targets and the load's
// own write in its targets' load-dependence lists.
Task<> write_targets(Ctx c) {
  View v(c);
  inst& op = *v.op;
  reserve_result_bus(v);
  co_await kernel::call<&early_test>(c.object);
  if (op.prefetch == 0) co_await call(methods::mapper::set_targets_inst, v.unit->cmpl);
  op.u = 1;
  op.w = v.map->dwyn_extra_cache_access_cycle + kWriteDelay + (v.st->extra_lsu_load_stage != 0 ? 1 : 0);
  if (window(*v.st, v.st->load_chain_debug))
    std::fprintf(stderr, "+ id %d trace %d calling set_dep_load_write from load_store_foward with x = %d at %f\n",
                 as_int(op.id), as_int(op.trace), as_int(op.w), pass_time());
  co_await call(methods::mapper::set_dep_load_write_inst, v.unit->cmpl);
}

// The release of the issue resources after stage F (or G).
Task<> release(Ctx c) {
  View v(c);
  inst& op = *v.op;
  co_await call(methods::mapper::set_uq_dealloc_inst, v.unit->cmpl);
  spawn_on_copy(methods::mapper::clear_fx_issue_inst, c.agent_data, v.unit->cmpl);
  co_await call(methods::mapper::log_dsp_issue_inst, v.unit->cmpl);
  op_milestone(kReleaseMilestone, op);
  if (window(*v.st, v.st->load_chain_debug))
    std::fprintf(stderr, "- id %d trace %d side %d in load_store_foward setting write_array for %f\n", as_int(op.id),
                 as_int(op.trace), as_int(op.myside), pass_time() + 1);
  const std::int64_t next = v.now() + 1;
  lsu::ring_slot(v.map->load_dep_write[v.side()], next).xtime = next;
}

void account_finish(View& v) {
  stat_& st = *v.st;
  const inst& op = *v.op;
  const std::int64_t side = v.side();
  if (side >= 0 && side < kPowerSides) ++st.POWER_FINISH[side][0].count;
  ++st.any_finish;
  ++st.any_finish_tr[op.trace].count;
  ++st.lsu_finished[side].count;
  op_milestone(kFinishMilestone, op);
  if (op.prefetch == 0) {
    ++st.FINISH[kLsuFinishRow][side].count;
    ++st.FINISH_SUB[kLsuFinishRow][side][1].count;
  }
  if (st.write_cmpl_trace_mode != 0 && static_cast<std::uint64_t>(op.id) < static_cast<std::uint64_t>(kFirstWrongPathId)) {
    Cmpl_trace_info_tag& r = st.cmpl_trace_info[op.trace][static_cast<std::uint64_t>(op.arch_id) % kTraceRing];
    r.finish_time = v.now();
    r.issue_time = op.cycle_issue;
  }
  if (Cmpl_tag* e = gct_entry(*v.map, op)) {
    Finished_tag& f = e->finished[op.op_number];
    f.ftime = v.now() + st.pmu_d_lsu;
    f.pmu_r = op.cmpl_r;
  }
}

Task<> vsx_load_misaligned(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (static_cast<std::uint64_t>(v.map->oldest_agen_id) >= static_cast<std::uint64_t>(op.id)) v.map->oldest_agen_id = 0;
  op.w = 1;
  co_await wait_for(1);
  co_await kernel::call<&enter_stage>(c.object);  // A
  while (--op.w != 0) {
    co_await wait_for(1);
    co_await kernel::call<&enter_stage>(c.object);
  }
  co_await kernel::call<&write_targets>(c.object);
  co_await wait_for(1);
  co_await kernel::call<&enter_stage>(c.object);  // B
  clear_ntc_reject(v);
  op.x = 1;
  co_await wait_for(1);
  do {  // C
    co_await kernel::call<&enter_stage>(c.object);
    clear_ntc_reject(v);
    --op.x;
    co_await wait_for(1);
  } while (op.x != 0);
  for (int s = 0; s < 2; ++s) {  // D, E
    co_await kernel::call<&enter_stage>(c.object);
    co_await wait_for(1);
  }
  co_await kernel::call<&enter_stage>(c.object);  // F
  if (v.st->extra_lsu_load_stage != 0) {
    co_await wait_for(1);
    co_await kernel::call<&enter_stage>(c.object);  // G
  }
  co_await kernel::call<&release>(c.object);
  co_await wait_for(1);
  co_await kernel::call<&late_test>(c.object);
  account_finish(v);
  co_await wait_for(1);
  co_await kernel::call<&late_test>(c.object);
  op.x = v.map->delay_lsu_ops_side[v.side()].count + kCompletionDelay;
  co_await wait_for(1);
  for (;;) {
    co_await kernel::call<&late_test>(c.object);
    if (--op.x == 0) break;
    co_await wait_for(1);
  }
  mark_member_finished(*v.map, op, v.now());
  co_await wait_for(1);
  co_await transfer(methods::fx_unit::load_complete_inst, c.object);
}

const bool defined = define_method<&vsx_load_misaligned>(methods::fx_unit::vsx_load_misaligned_inst);

}  // namespace
}  // namespace model::misaligned
