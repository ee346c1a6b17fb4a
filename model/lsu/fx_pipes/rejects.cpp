// Rejects of the fixed-point pipes: the execution is withdrawn and, after its
// waiting cycles, the operation goes back to its issue queue with a retry hint.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/fx_pipes/pipe.hpp"

namespace model::fx {

using namespace kernel;

namespace {

constexpr std::uint64_t kColumns = 15;
constexpr int kRejectedRow = 1;
constexpr std::int64_t kFxuStatsRow = 0;  // REJECT_STATS row of the FXU pipe
constexpr std::int64_t kLsuStatsRow = 4;  // ... of the fixed-point work on the load-store pipes

struct RejectRule {
  std::int64_t stats_row;     // REJECT_STATS[row][column]; R4 counts by pipe
  std::int64_t stats_column;  // 0 sources not ready, 1 unit busy, 2 write-back conflict, 3 L1 prefetch, 4 d-ERAT
  int stall_reason;           // R4: 7 + the re-check's reason
  std::int64_t stall_at_once;
  std::int64_t waiting_cycles;  // to the hand-back cycle
  std::int64_t retry_type, retry;  // R1: by reject_me
  std::int64_t milestone;
  bool unsets_targets;  // in the reject cycle
};

// R1 forced reject, R2 FXU result bus taken, R3 FX/LS result bus taken by the
// nest, R4 sources not valid, R5 load-store result bus taken, R6 L1 prefetch,
// R7 data-ERAT directory update.
constexpr RejectRule kRules[] = {
    {kFxuStatsRow, 1, 5, 2, kShortPipe ? 3 : 4, 0, 1, 154, true},
    {kFxuStatsRow, 2, 82, 2, 3, 1, 1, 153, false},
    {kLsuStatsRow, 2, 82, 2, 2, 1, 1, 153, false},
    {kFxuStatsRow, 0, 7, 5, 0, 16, 2, 40, true},
    {kLsuStatsRow, 2, 82, 4, 2, 1, 1, 100, true},
    {kLsuStatsRow, 3, 47, 4, 2, 4, 1, 111, true},
    {kLsuStatsRow, 4, 22, 5, 2, 4, 1, 101, true},
};

// The rejected-row counters of the pipe the reject belongs to.
void count_rejected(View& v, Reject r) {
  stat_& st = *v.st;
  const std::int64_t side = v.side();
  const bool simple = v.simple();
  const std::uint64_t stage = static_cast<std::uint64_t>(v.op->stage);
  const std::uint64_t c1 = (stage - 1) % kColumns;
  const bool unit_rows = r == Reject::R1 || r == Reject::R2 || r == Reject::R3 || (r == Reject::R4 && v.on_fxu());
  if (unit_rows) {
    if (simple)
      ++st.POWER_FXU[side][kRejectedRow][r == Reject::R1 ? stage % kColumns : c1].count;
    else
      ++st.POWER_FXU_MULTI_EXIT[side][r == Reject::R1 ? 1 : 0].count;
    return;
  }
  if (!simple) return;
  if (r == Reject::R4 && v.pipe() == Pipe::Ls)
    ++st.POWER_LSU_ST[side][kRejectedRow][c1].count;
  else
    ++st.POWER_LSU_FX[side][kRejectedRow][c1].count;
}

void debug_line(const View& v, const char* bus, std::int64_t at, std::int64_t src) {
  const stat_& st = *v.st;
  if (st.issue_debug == 0 || !in_print_window(st)) return;
  const inst& op = *v.op;
  if (bus[0] == 'f')
    std::fprintf(stderr, "id %d trace %d REJECT result_bus_fxls[%d+%d][%d] src %d fxls pipe at %f\n", as_int(op.id),
                 as_int(op.trace), as_int(op.myside), as_int(op.myhalf), as_int(at), as_int(src), pass_time());
  else
    std::fprintf(stderr, "id %d trace %d REJECT result_bus_lsu[%d][%d] src %d fxls pipe at %f\n", as_int(op.id),
                 as_int(op.trace), as_int(op.myside), as_int(at), as_int(src), pass_time());
}

}  // namespace

Task<bool> reject(Ctx c, Reject r) {
  View v(c);
  inst& op = *v.op;
  const RejectRule& rule = kRules[static_cast<int>(r)];
  const FatPtr mapper_ptr = v.unit->cmpl;
  const std::int64_t now = v.now();

  const std::int64_t stats_row = r == Reject::R4 && !v.on_fxu() ? kLsuStatsRow : rule.stats_row;
  ++v.st->REJECT_STATS[stats_row][rule.stats_column].count;
  count_rejected(v, r);

  std::int64_t retry_type = rule.retry_type;
  int stall_reason = rule.stall_reason;
  switch (r) {
    case Reject::R1:
      if (op.reject_me == 1)
        retry_type = 1;
      else if (op.reject_me == 2)
        retry_type = 4;
      else
        co_await fail(15, Line{__LINE__});
      op.reject_me = 0;
      break;
    case Reject::R2:
    case Reject::R3:
      op_milestone(rule.milestone, op);
      if (r == Reject::R3)
        debug_line(v, "fxls", now + 3, lsu::ring_slot(v.map->result_bus_fxls[v.side()], now + 3).bbusy_src);
      co_await call(methods::mapper::clear_fx_unit_busy_inst, mapper_ptr);
      break;
    case Reject::R4:
      stall_reason += static_cast<int>(op.x);
      if (v.on_fxu() && v.st->reg_usage != 0 && v.busy() == 1 &&
          !lsu::ring_taken(v.map->result_bus_fxu[v.side()], now)) {
        op.x = 2;
        spawn_on_copy(methods::mapper::delay_WB_inst, c.agent_data, mapper_ptr);
      }
      break;
    case Reject::R5:
    case Reject::R6:
    case Reject::R7:
      break;
  }
  if (rule.unsets_targets) co_await call(methods::mapper::unset_targets_inst, mapper_ptr);
  if (r == Reject::R5)
    debug_line(v, "lsu", now, lsu::ring_slot(v.map->result_bus_lsu[v.side()], now).bbusy_src);
  if (r != Reject::R2 && r != Reject::R3) op_milestone(rule.milestone, op);
  if (r == Reject::R4) co_await call(methods::mapper::clear_fx_unit_busy_inst, mapper_ptr);
  add_stall(*v.map, op, stall_reason, rule.stall_at_once);

  const Cycle waiting = r <= Reject::R3 ? Cycle::UnitRejectWait : Cycle::LsuRejectWait;
  for (std::int64_t k = 1; k <= rule.waiting_cycles; ++k) {
    co_await wait_for(1);
    if (co_await kernel::call<&flush_test>(c.object, waiting)) co_return true;
    add_stall(*v.map, op, stall_reason);
    if (r == Reject::R2 && k == 2) co_await call(methods::mapper::unset_targets_inst, mapper_ptr);
  }
  op.retry_issue_type = retry_type;
  op.retry_issue = rule.retry;
  co_return false;
}

}  // namespace model::fx
