// Rejects of the store-data pipe. The causes are the fixed-point pipes' R1 to
// R7; the data half charges its stall reasons more lightly, keeps its targets
// after R3 and hands R1, R2 and R4 their retry values before the wait.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/store_data/store_data.hpp"

namespace model::sd {

using namespace kernel;
using fx::Pipe;
using fx::Reject;

namespace {

constexpr std::uint64_t kColumns = 15;
constexpr int kRejectedRow = 1;
constexpr std::int64_t kFxuStatsRow = 0;  // REJECT_STATS row of the FXU pipe
constexpr std::int64_t kLsuStatsRow = 4;  // ... of the load-store pipes

enum class Rows { Unit, ByPipe, LsuFx };  // the rejected-row counter: FXU, the pipe's own, FX/LS

struct RejectRule {
  std::int64_t stats_row;  // R4 counts by pipe
  std::int64_t stats_column;
  Rows rows;
  int stall_reason;
  std::int64_t stall_at_once;
  std::int64_t waiting_cycles;
  std::int64_t retry_type, retry;  // R1: by reject_me
  bool retry_first;                // the retry values are set before the wait
  std::int64_t milestone;
  bool unsets_targets;  // in the reject cycle
};

constexpr RejectRule kRules[] = {
    {kFxuStatsRow, 1, Rows::Unit, 5, 1, fx::kShortPipe ? 3 : 4, 0, 1, true, 154, true},
    {kFxuStatsRow, 2, Rows::Unit, 82, 1, 3, 1, 1, true, 153, false},
    {kLsuStatsRow, 2, Rows::Unit, 82, 1, 2, 1, 1, false, 153, false},
    {kFxuStatsRow, 0, Rows::ByPipe, 7, 5, 0, 16, 2, true, 40, true},
    {kLsuStatsRow, 2, Rows::LsuFx, 82, 3, 2, 1, 1, false, 100, true},
    {kLsuStatsRow, 3, Rows::LsuFx, 47, 3, 2, 4, 1, false, 111, true},
    {kLsuStatsRow, 4, Rows::LsuFx, 22, 4, 2, 4, 1, false, 101, true},
};

void count_rejected(const fx::View& v, Reject r, const RejectRule& rule) {
  stat_& st = *v.st;
  const std::int64_t side = v.side();
  const auto stage = static_cast<std::uint64_t>(v.op->stage);
  const std::uint64_t c1 = (stage - 1) % kColumns;
  const bool unit_rows = rule.rows == Rows::Unit || (rule.rows == Rows::ByPipe && v.on_fxu());
  if (unit_rows) {
    if (v.simple())
      ++st.POWER_FXU[side][kRejectedRow][r == Reject::R1 ? stage % kColumns : c1].count;
    else if (rule.rows == Rows::Unit)
      ++st.POWER_FXU_MULTI_EXIT[side][r == Reject::R1 ? 1 : 0].count;
    return;
  }
  if (!v.simple()) return;
  if (rule.rows == Rows::ByPipe && v.pipe() == Pipe::Ls)
    ++st.POWER_LSU_ST[side][kRejectedRow][c1].count;
  else
    ++st.POWER_LSU_FX[side][kRejectedRow][c1].count;
}

void debug_line(const fx::View& v, Reject r, std::int64_t at, std::int64_t src) {
  const stat_& st = *v.st;
  if (st.issue_debug == 0 || !in_print_window(st)) return;
  const inst& op = *v.op;
  if (r == Reject::R3)
    std::fprintf(stderr, "id %d trace %d REJECT result_bus_fxls[%d+%d][%d] src %d fxls pipe at %f\n", as_int(op.id),
                 as_int(op.trace), as_int(op.myside), as_int(op.myhalf), as_int(at), as_int(src), pass_time());
  else
    std::fprintf(stderr, "id %d trace %d REJECT result_bus_lsu[%d][%d] src %d stdata LU pipe at %f\n",
                 as_int(op.id), as_int(op.trace), as_int(op.myside), as_int(at), as_int(src), pass_time());
}

}  // namespace

Task<bool> reject(Ctx c, Reject r) {
  fx::View v(c);
  inst& op = *v.op;
  const RejectRule& rule = kRules[static_cast<int>(r)];
  const FatPtr mapper_ptr = v.unit->cmpl;
  const std::int64_t now = v.now();

  const std::int64_t stats_row = r == Reject::R4 && !v.on_fxu() ? kLsuStatsRow : rule.stats_row;
  ++v.st->REJECT_STATS[stats_row][rule.stats_column].count;
  count_rejected(v, r, rule);

  std::int64_t retry_type = rule.retry_type;
  if (r == Reject::R1) {
    if (op.reject_me == 1)
      retry_type = 1;
    else if (op.reject_me == 2)
      retry_type = 4;
    else
      co_await fail(15, Line{__LINE__});
  }
  if (rule.unsets_targets) co_await call(methods::mapper::unset_targets_inst, mapper_ptr);
  if (r == Reject::R5) debug_line(v, r, now, lsu::ring_slot(v.map->result_bus_lsu[v.side()], now).bbusy_src);
  op_milestone(rule.milestone, op);
  add_stall(*v.map, op, rule.stall_reason, rule.stall_at_once);
  if (r == Reject::R1) op.reject_me = 0;
  if (r == Reject::R3) {
    debug_line(v, r, now + 3, lsu::ring_slot(v.map->result_bus_fxls[v.side()], now + 3).bbusy_src);
    co_await call(methods::mapper::clear_fx_unit_busy_inst, mapper_ptr);
  }
  if (rule.retry_first) {
    op.retry_issue_type = retry_type;
    op.retry_issue = rule.retry;
  }

  for (std::int64_t k = 1; k <= rule.waiting_cycles; ++k) {
    co_await wait_for(1);
    if (co_await kernel::call<&reject_wait_flushed>(c.object, r)) co_return true;
    add_stall(*v.map, op, rule.stall_reason);
    if (r == Reject::R2 && k == 2) co_await call(methods::mapper::unset_targets_inst, mapper_ptr);
  }
  op.retry_issue_type = retry_type;
  op.retry_issue = rule.retry;
  co_return false;
}

}  // namespace model::sd
