// The issue cycle of the load pipe: the LSQA issue of a load the LSQA hands
// over, and the normal issue of a load from the unified issue queue with its
// statistics, its result-bus claim and its dispatch-bypass window.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/load_pipe/load_pipe.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model::load_pipe {

using namespace kernel;

namespace {

constexpr std::int64_t kIssueRow = 2;      // ISSUE rows: normal issue of the load-store unit
constexpr std::int64_t kLsqaIssueRow = 5;  // and issue from the LSQA
constexpr std::int64_t kNoLrqReject = 37;
constexpr std::int64_t kLsqaMilestone = 1020;
constexpr std::int64_t kDataReturn = 1;    // bbusy_src of a missed load's returning data
constexpr std::int64_t kFinish = kShortPipe ? 3 : 4;      // issue to finish
constexpr std::int64_t kBypassWindow = kShortPipe ? 3 : 4;  // dispatch-bypass cycles
constexpr std::int64_t kBypassColumn = 11;  // DSP_BYPASS: all issues; 11 + d: d cycles after dispatch

std::int64_t issue_sub_column(const inst& op) { return op.access == 1 ? 1 : 0; }

// The counts by the class of the first target: vector loads by size and the
// rename-tag boards of general, floating-point and vector registers.
void count_target_class(View& v) {
  inst& op = *v.op;
  stat_& st = *v.st;
  const std::int64_t side = v.side();
  const std::int64_t kind = reg_class(op.reg_write_A);
  const bool vector = kind == 8 || (kind == 1 && op.reg_write_A % 100 >= 32);
  if (kind == 8 || kind == 1) {
    op.x = op.addr_end - op.addr + 1;
    if (op.addr_end == op.addr + 7) ++st.POWER_VMX_LD_ISSUE_DW[side].count;
    if (op.x == 16) ++st.POWER_VMX_LD_ISSUE_QW[side].count;
  }
  ++v.map->uthrottle_issues;
  v.map->uthrottle_lsu[side].xtime = v.now();
  if (vector) ++st.POWER_VMX_LD_ISSUE[side].count;
  if (kind == 0) {
    ++st.POWER_LOAD_RTAG_BOARD[0].count;
  } else if (kind == 1 && !vector) {
    ++st.POWER_LOAD_RTAG_BOARD[1].count;
    ++st.POWER_FPU_LD_ISSUE[side].count;
  } else if (vector) {
    ++st.POWER_LOAD_RTAG_BOARD[2].count;
  }
}

// The claim of the side's result bus for the load's write-back cycle (in x):
// a cycle that already belongs to returning miss data announces no targets
// (y 0), and a claimed cycle is left to its claimant. The targets are
// announced between the two steps.
bool announces_targets(View& v) {
  inst& op = *v.op;
  const std::int64_t t = v.now() + fx::kLsuWriteBack;
  op.x = t;
  const Result_bus_lsu_tag& slot = lsu::ring_slot(v.map->result_bus_lsu[v.side()], t);
  op.y = slot.bbusy_time == t && slot.bbusy_src == kDataReturn ? 0 : 1;
  return op.y != 0 && v.map->use_lsqa == 0;
}

void claim_result_bus(View& v) {
  const inst& op = *v.op;
  const std::int64_t t = v.now() + fx::kLsuWriteBack;
  Result_bus_lsu_tag& claim = lsu::ring_slot(v.map->result_bus_lsu[v.side()], t);
  if (claim.bbusy_time == t) return;
  claim = {t, 0, 1};
  if (v.st->issue_debug != 0 && in_print_window(*v.st))
    std::fprintf(stderr, "id %d trace %d SET result_bus_lsu[%d][%d] src 0 load pipe at %f\n", as_int(op.id),
                 as_int(op.trace), as_int(op.myside), as_int(t), pass_time());
}

void count_dispatch_bypass(View& v) {
  const inst& op = *v.op;
  const std::int64_t now = v.now();
  stat_& st = *v.st;
  const std::int64_t all = all_threads_row();
  if (op.cycle_dispatched + kBypassWindow >= now) {
    const std::int64_t d = now - op.cycle_dispatched;
    ++st.DSP_BYPASS[op.trace][kBypassColumn + d].count;
    ++st.DSP_BYPASS[all][kBypassColumn + d].count;
  } else {
    lsu::ring_slot(v.map->block_dsp_3_ls[v.side()], now + 1) = {now + 1, 0};
  }
  ++st.DSP_BYPASS[op.trace][kBypassColumn].count;
  ++st.DSP_BYPASS[all][kBypassColumn].count;
}

// The 4-byte words the access touches.
std::int64_t words_touched(const inst& op) {
  const std::int64_t p = (op.addr_end >> 2) & 0x3fffffff;
  const std::int64_t q = (op.addr >> 2) & 0x3fffffff;
  return p == q ? 1 : (p > q ? p - q : q - p) + 1;
}

// The write time of the targets the load has just published, `cycles` later.
void delay_targets(View& v, std::int64_t cycles) {
  if (cycles == 0) return;
  const inst& op = *v.op;
  for (int j = 0, n = operands::filled_targets(op); j < n; ++j)
    operands::entry_of(op.write[j].rename)->written += cycles;
}

// The mapper's extra cache-access cycle and the extra load stage, which a
// missed load's data pass too.
std::int64_t reload_cycles(View& v) {
  return v.map->dwyn_extra_cache_access_cycle + (v.st->extra_lsu_load_stage != 0 ? 1 : 0);
}

}  // namespace

void hold_back_targets(View& v) {
  delay_targets(v, v.l1->extra_cache_access_cycles[v.side()].cyc + reload_cycles(v));
}

void hold_back_reload_targets(View& v) { delay_targets(v, reload_cycles(v)); }

Task<Exit> lsqa_issue(Ctx c) {
  View v(c);
  inst& op = *v.op;
  const L1Dcache& l1 = *v.l1;
  const double now = pass_time();
  op.a = static_cast<Mail_tag*>(op.mailbox.addr)->go;
  if ((l1.lsqa_debug & 1) != 0 && static_cast<double>(l1.lsqa_print_t0) < now &&
      now < static_cast<double>(l1.lsqa_print_t1))
    std::fprintf(stderr, "ISSUE LSQA       id %d trace %d side %d go %d at %f\n", as_int(op.id), as_int(op.trace),
                 as_int(op.myside), as_int(op.a), now);
  ++v.st->ISSUE[kLsqaIssueRow][v.side()].count;
  ++v.st->ISSUE_SUB[kLsqaIssueRow][v.side()][issue_sub_column(op)].count;
  op_milestone(op.myside + kLsqaMilestone, op);
  if (!co_await test(methods::mapper::get_lsqa_lrq_inst, v.unit->cmpl)) {
    ++v.st->REJECT_STATS[kLsuStats][kNoLrqReject].count;
    co_await call(methods::fx_unit::load_reject_inst, c.object);
  }
  co_await call(methods::mapper::set_targets_inst, v.unit->cmpl);
  co_return Exit::GoOn;
}

Task<> normal_issue(Ctx c) {
  View v(c);
  inst& op = *v.op;
  stat_& st = *v.st;
  const FatPtr map = v.unit->cmpl;
  const std::int64_t side = v.side();
  if (st.issue_debug != 0 && in_print_window(st))
    std::fprintf(stderr, "ISSUE LSU_LOAD - id %d trace %d side %d at %f\n", as_int(op.id), as_int(op.trace),
                 as_int(op.myside), pass_time());
  op.finish_time = v.now() + kFinish;
  co_await call(methods::mapper::log_fin_tm_inst, map);
  if (op.opcode == 31 && op.opcode_ext == 467) ++st.POWER_LSU_MTSPR;
  if (op.opcode == 31 && op.opcode_ext == 339) ++st.POWER_LSU_MFSPR;
  ++st.issued_lsu_op[side].count;
  ++st.POWER_LOAD_ISS[op.trace][side].count;
  count_target_class(v);
  if (st.track_fxu_b2b != 0) co_await call(methods::mapper::log_sources_inst, map);

  op.stage = 0;
  if (v.map->stall_issue_id == op.id && v.map->stall_issue_trace == op.trace) {
    ++st.NTF[6].count;
    v.map->stall_issue_id = 0;
  }
  if (announces_targets(v)) {
    co_await call(methods::mapper::set_targets_inst, map);
    hold_back_targets(v);
  }
  claim_result_bus(v);
  ++st.ISSUE[kIssueRow][side].count;
  ++st.ISSUE_SUB[kIssueRow][side][issue_sub_column(op)].count;
  ++st.cum_issue;
  count_dispatch_bypass(v);
  st.POWER_DC_4B_ACCESS[side].count += words_touched(op);
}

}  // namespace model::load_pipe
