// The hit finish of a load, one step a cycle: an optional extra stage, the
// result time in the side's write-back ring, the finish with the release of
// the issue slot, the side's write-back delay, the hold while the load's own
// LMQ entry still fills (data source 7) and the finish record. Until the
// write-back stage an all-reject of the thread sends the load back to its
// issue queue; a flush before the issue slot's release goes through the
// mapper's issue-side flush, one after it through the LRQ flush.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/load_pipe/load_pipe.hpp"

namespace model::load_pipe {

using namespace kernel;

namespace {

using U = std::uint64_t;

constexpr std::int64_t kRejectMilestone = 135, kFinishMilestone = 42;
constexpr std::int64_t kOwnEntryReason = 208;  // cmpl_r while the finish waits on the own LMQ entry
constexpr std::int64_t kOwnEntrySource = 7;    // valid_source of an LMQ entry the finish waits on
constexpr int kHoldStall = 90, kHoldStallLwarx = 93;
constexpr std::int64_t kWriteBackCycles = kShortPipe ? 1 : 4;
constexpr std::int64_t kFusedData = 100;  // norm_store_forward above it: the load carries a fused store's data

U line_of(std::int64_t addr) { return (U(addr) >> 7) & 0x1ffffff; }

bool own_entry(const LMQ_tag& e, const inst& op) {
  return e.using_ != 0 && line_of(e.miss_addr) == line_of(op.addr) && e.tag2 == op.addr_b;
}

Finished_tag& finish_record(View& v) { return v.map->cmpl[v.op->cmpl_index].finished[v.op->op_number]; }

// A flush the load made in its last cycle is reset; called only when there
// is one.
Task<> end_flushed_last_cycle(Ctx c) {
  View v(c);
  inst& op = *v.op;
  op.z = op.flushed_last_cycle;
  co_await call(methods::ifetch_unit::reset_flush_inst, v.unit->traces[op.trace].ifu);
  op.flushed_last_cycle = 0;
}

Task<Exit> reject(Ctx c) {
  View v(c);
  inst& op = *v.op;
  count_stage(v, 1);
  co_await call(methods::mapper::unset_targets_inst, v.unit->cmpl);
  op.load_L1_miss = 0;
  op_milestone(kRejectMilestone, op);
  ++op.rejected;
  op.x = 4;
  co_return co_await kernel::call<&back_after_wait>(c.object, 4, 1);
}

// A flush before the issue slot's release; at the extra stage the register
// report goes one cycle later on a copy, at the finish stage now.
Task<Exit> early_flush(Ctx c, bool extra_stage) {
  View v(c);
  inst& op = *v.op;
  if (v.st->reg_usage != 0 && op.prefetch == 0) {
    if (extra_stage) {
      op.x = 1;
      spawn_on_copy(methods::mapper::delay_WB_inst, c.agent_data, v.unit->cmpl);
    } else {
      co_await call(methods::mapper::report_regs_written_inst, v.unit->cmpl);
    }
  }
  count_stage(v, 2);
  if (auto* e = static_cast<LRQ_tag*>(op.cmp_slot_held.addr)) e->iid = 0;
  co_await call(methods::mapper::flush_fx_issue_inst, v.unit->cmpl);
  co_return Exit::Flush;
}

Task<Exit> late_flush(Ctx c) {
  co_await call(methods::fx_unit::flush_lrq_inst, c.object);
  co_return Exit::Flush;
}

void count_finish(View& v) {
  inst& op = *v.op;
  stat_& st = *v.st;
  const std::int64_t side = v.side();
  if (side < 2) ++st.POWER_FINISH[side][0].count;
  ++st.any_finish;
  ++st.any_finish_tr[op.trace].count;
  ++st.lsu_finished[side].count;
  const std::int64_t cls = op.reg_write_A / 100;
  if (side < 2 && (cls == 8 || (cls == 1 && op.reg_write_A % 100 >= 32))) ++st.POWER_FINISH[side][8].count;
  if (st.write_cmpl_trace_mode != 0 && op.id < kFirstWrongPathId) {
    Cmpl_trace_info_tag& slot = st.cmpl_trace_info[op.trace][U(op.arch_id) % 600];
    slot.finish_time = v.now();
    slot.issue_time = op.cycle_issue;
  }
}

// The load's own LMQ entry, when one still brings its line: a load whose data
// came from source 7 waits on it before its finish record. Four threads: no
// search.
void find_own_entry(View& v) {
  if constexpr (kShortPipe) return;
  inst& op = *v.op;
  op.lmq_slot = 0;
  for (std::int64_t k = 0; k < lsu::kLmqEntries; ++k) {
    LMQ_tag& e = v.l1->LMQ[k];
    if (e.using_ == 0 || e.store_forward != 0 || e.tag2 != op.addr_b || line_of(e.miss_addr) != line_of(op.addr))
      continue;
    op.lmq_slot = k;
    ptr_assign(&op.lmq_slot_held, header_of(&op), &e, v.unit->dcache.hdr);
    if (e.valid_source == kOwnEntrySource) {
      op.a = op.cmpl_r;
      op.cmpl_r = kOwnEntryReason;
    }
    return;
  }
}

// The finish stage after its extra cycles: statistics, register report, the
// issue slot's release and the finish times.
Task<> finish(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (op.prefetch == 0) count_finish(v);
  if (op.flushed_last_cycle != 0) co_await kernel::call<&end_flushed_last_cycle>(c.object);
  if (v.st->reg_usage != 0 && op.prefetch == 0) co_await call(methods::mapper::report_regs_written_inst, v.unit->cmpl);
  co_await call(methods::fx_unit::prq_histogram_epoch_inst, c.object);
  if (op.rq != 0) {
    co_await call(methods::mapper::clear_rq_issue_inst, v.unit->cmpl);
  } else {
    co_await call(methods::mapper::set_uq_dealloc_inst, v.unit->cmpl);
    spawn_on_copy(methods::mapper::clear_fx_issue_inst, c.agent_data, v.unit->cmpl);
  }
  op_milestone(kFinishMilestone, op);
  find_own_entry(v);
  Finished_tag& f = finish_record(v);
  if (op.cmpl_r == kOwnEntryReason) {
    f.xtime = v.now();
    f.pmu_r = op.a;
  } else {
    f.ftime = v.now() + v.st->pmu_d_lsu;
    f.pmu_r = op.cmpl_r;
  }
  if (op.prefetch == 0) {
    ++v.st->FINISH[2][v.side()].count;
    ++v.st->FINISH_SUB[2][v.side()][op.access == 1 ? 1 : 0].count;
  }
}

// The hold while the own LMQ entry still fills, one stall count a cycle;
// false when the load is flushed meanwhile. A load with no pause left that
// waits on no own entry does not hold: it is called only otherwise.
bool holds_on_own_entry(const inst& op) { return op.pause1 != 0 || op.cmpl_r == kOwnEntryReason; }

Task<bool> hold_on_own_entry(Ctx c) {
  View v(c);
  inst& op = *v.op;
  for (;;) {
    if (op.pause1 == 0) {
      if (op.cmpl_r != kOwnEntryReason) co_return true;
      const auto* e = static_cast<const LMQ_tag*>(op.lmq_slot_held.addr);
      if (e == nullptr || !own_entry(*e, op)) {
        if constexpr (kShortPipe) co_return true;
        co_await wait_for(1);
        co_return !v.flushed();
      }
      Finished_tag& f = finish_record(v);
      f.pmu_r = op.cmpl_r;
      f.xtime = v.now();
      add_stall(*v.map, op, op.lwarx != 0 ? kHoldStallLwarx : kHoldStall);
      op.pause1 = 1;
    }
    co_await wait_for(1);
    if (v.flushed()) co_return false;
    --op.pause1;
  }
}

}  // namespace

Task<Exit> hit_finish(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (v.st->extra_lsu_load_stage != 0) {
    co_await wait_for(1);
    begin_stage(v);
    if (v.flushed()) co_return co_await kernel::call<&early_flush>(c.object, true);
    if (all_rejected(v)) co_return co_await kernel::call<&reject>(c.object);
    if (op.flushed_last_cycle != 0) co_await kernel::call<&end_flushed_last_cycle>(c.object);
  }
  const std::int64_t t = v.now() + 1;
  if (v.st->load_chain_debug != 0 && in_print_window(*v.st))
    std::fprintf(stderr, "- id %d trace %d side %d in lsu_load_hit setting write_array for %f\n", as_int(op.id),
                 as_int(op.trace), as_int(op.myside), static_cast<double>(t));
  lsu::ring_slot(v.map->load_dep_write[v.side()], t).xtime = t;
  op.x = 0;
  for (;;) {
    co_await wait_for(1);
    begin_stage(v);
    if (v.flushed()) co_return co_await kernel::call<&early_flush>(c.object, false);
    if (op.x == 0) break;
    --op.x;
  }
  if (op.norm_store_forward > kFusedData) spawn_on_copy(methods::mapper::fusion_to_sdq_inst, c.agent_data, v.unit->cmpl);
  if (all_rejected(v)) co_return co_await kernel::call<&reject>(c.object);
  co_await kernel::call<&finish>(c.object);

  co_await wait_for(1);
  begin_stage(v);
  if (v.flushed()) {
    count_stage(v, 2);
    co_return co_await kernel::call<&late_flush>(c.object);
  }
  if (all_rejected(v)) co_return co_await kernel::call<&reject>(c.object);
  op.x = v.map->delay_lsu_ops_side[v.side()].count + kWriteBackCycles;
  do {
    co_await wait_for(1);
    if (v.flushed()) co_return co_await kernel::call<&late_flush>(c.object);
  } while (--op.x > 0);
  if (holds_on_own_entry(op) && !co_await kernel::call<&hold_on_own_entry>(c.object))
    co_return co_await kernel::call<&late_flush>(c.object);
  mark_member_finished(*v.map, op, v.now());
  co_await wait_for(1);
  co_await call(methods::mapper::log_dsp_issue_inst, v.unit->cmpl);
  op.pseudo_rename = 1;
  v.st->GPR_POST_FIN += gpr_target_parity(op);
  co_return Exit::Complete;
}

}  // namespace model::load_pipe
