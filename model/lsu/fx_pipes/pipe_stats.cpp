// The issue, finish and completion statistics of the fixed-point pipes. The
// unit tables keep the FXU pipe in row 3 and the load-store pipes in row 2;
// their sub-columns tell simple (1), other (0) and complex (2) operations apart.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/pipe.hpp"

namespace model::fx {

using namespace kernel;

namespace {

constexpr int kFxuRow = 3;
constexpr int kLsuRow = 2;
constexpr std::int64_t kComplexColumn = 2;
constexpr std::int64_t kSimpleColumn = 1;
constexpr std::int64_t kBranchRegisters[] = {300, 301};  // link and count register numbers
// Classes 1 to 6 have their own POWER_FX_MULTI counter at index class - 1; a higher class still
// counts as complex elsewhere but gets none there.
constexpr std::int64_t kLastComplexClass = 6;
constexpr std::int64_t kBypassColumn = 11;  // DSP_BYPASS: issues, then 12.. by cycles after dispatch
constexpr std::int64_t kLastBypassDelay = 4;

using Totals = Count_tag[10][8];
using SubTotals = Count_tag[10][8][16];

// The FXU pipe's sub-column of the operation: complex, simple or other.
std::int64_t fxu_column(Ctx c) {
  View v(c);
  // A complex operation returns before the mapper's test runs, so that test only separates simple
  // from other.
  if (!v.simple()) return kComplexColumn;
  return test_now<methods::mapper::test_fx_issue_simple_inst>(v.unit->cmpl) ? kSimpleColumn : 0;
}

// One event of the unit tables; the load-store pipes count into the column
// given (the FXU pipe's is its operation's class).
std::int64_t count_unit_event(Ctx c, Totals* totals, SubTotals* sub, std::int64_t lsu_column) {
  View v(c);
  const int row = v.on_fxu() ? kFxuRow : kLsuRow;
  const std::int64_t column = v.on_fxu() ? kernel::invoke<&fxu_column>(c.object) : lsu_column;
  // The test behind the FXU column may have failed. Both tables then stay untouched, and a caller
  // with more to count has to check failed() itself, as count_pipe_issue does.
  if (failed()) return column;
  ++(*totals)[row][v.side()].count;
  ++(*sub)[row][v.side()][column].count;
  return column;
}

bool is_branch_register(std::int64_t r) { return r == kBranchRegisters[0] || r == kBranchRegisters[1]; }

void count_dispatch_bypass(View& v) {
  stat_& st = *v.st;
  const std::int64_t now = v.now();
  const std::int64_t d = now - v.op->cycle_dispatched;
  const std::int64_t tr = v.op->trace;
  const std::int64_t all = all_threads_row();
  // Dispatched in cycle 100 and issued in 103, an operation has d = 3 and counts in column 14.
  // Issued in 107, it has d = 7, gets no delay column and writes the block record of cycle 108 in
  // slot 8 instead.
  if (d <= kLastBypassDelay) {
    ++st.DSP_BYPASS[tr][kBypassColumn + d].count;
    ++st.DSP_BYPASS[all][kBypassColumn + d].count;
  } else {
    Block_dsp_3_fx_tag& late = (v.on_fxu() ? v.map->block_dsp_3_fx : v.map->block_dsp_3_ls)[v.side()][(now + 1) % 10];
    // The slot index repeats every ten cycles, so the full cycle number is stored to show which
    // cycle the record is for.
    late.xtime = now + 1;
    late.seen = 0;
  }
  // The issue total grows on both paths, for the thread and for all threads.
  ++st.DSP_BYPASS[tr][kBypassColumn].count;
  ++st.DSP_BYPASS[all][kBypassColumn].count;
}

}  // namespace

void count_issue(Ctx c) {
  View v(c);
  stat_& st = *v.st;
  const inst& op = *v.op;
  // An operation that reads one branch register and writes another counts in both columns.
  if (is_branch_register(op.reg_read_A)) ++st.POWER_BR_ISSUE[2].count;
  if (is_branch_register(op.reg_write_A)) ++st.POWER_BR_ISSUE[3].count;
  if (op.complex >= 1 && op.complex <= kLastComplexClass) ++st.POWER_FX_MULTI[v.side()][op.complex - 1].count;
  kernel::invoke<&count_pipe_issue>(c.object);
}

void count_pipe_issue(Ctx c) {
  View v(c);
  stat_& st = *v.st;
  const inst& op = *v.op;
  const std::int64_t side = v.side();
  const std::int64_t now = v.now();
  switch (v.pipe()) {
    case Pipe::FxLs:
    case Pipe::Ls:
      ++v.map->uthrottle_issues;
      v.map->uthrottle_lsu[side].xtime = now;
      ++(v.pipe() == Pipe::FxLs ? st.POWER_FX_LSU_ISS : st.POWER_STORE_ISS)[op.trace][side].count;
      // On these pipes the sub-column names the pipe, not the operation's class: 2 for FX/LS, 1
      // for LS.
      kernel::invoke<&count_unit_event>(c.object, &st.ISSUE, &st.ISSUE_SUB,
                                        v.pipe() == Pipe::FxLs ? kComplexColumn : kSimpleColumn);
      break;
    case Pipe::Fxu:
      st.fxu_issue[side][now % 10].tstamp = now;
      // The 0 passed here is never used, since an FXU operation gets its column from its class.
      // Only a simple operation stamps the FXU throttle.
      if (kernel::invoke<&count_unit_event>(c.object, &st.ISSUE, &st.ISSUE_SUB, 0) == kSimpleColumn)
        v.map->uthrottle_fxu[side].xtime = now;
      break;
    default:
      return fail_body(15, __LINE__);
  }
  // An unknown pipe or a failed class test ends here, before the overall issue count and the
  // bypass counts.
  if (failed()) return;
  ++st.cum_issue;
  count_dispatch_bypass(v);
}

void count_finish(Ctx c) {
  View v(c);
  stat_& st = *v.st;
  const std::int64_t side = v.side();
  ++st.POWER_FINISH[side][v.on_fxu() ? 1 : 0].count;
  ++(v.on_fxu() ? st.fxu_finished : st.lsu_finished)[side].count;
  ++st.any_finish;
  ++st.any_finish_tr[v.op->trace].count;
  // From here on both load-store pipes share sub-column 2, so the LS pipe's issues in sub-column 1
  // have no matching finishes or completions there.
  kernel::invoke<&count_unit_event>(c.object, &st.FINISH, &st.FINISH_SUB, kComplexColumn);
}

void count_completion(Ctx c) {
  View v(c);
  kernel::invoke<&count_unit_event>(c.object, &v.st->COMPLETE, &v.st->COMPLETE_SUB, kComplexColumn);
}

void record_cmpl_trace_slot(const View& v) {
  const inst& op = *v.op;
  if (v.st->write_cmpl_trace_mode == 0 || op.id > kLastTracedId) return;
  // Slots are reused every 600 instructions of a thread: arch_id 34 and 634 both write slot 34,
  // and the later write stays.
  Cmpl_trace_info_tag& slot = v.st->cmpl_trace_info[op.trace][op.arch_id % 600];
  // The finish time is the current cycle, so the call has to come in the cycle the operation
  // finishes.
  slot.finish_time = v.now();
  slot.issue_time = op.cycle_issue;
}

void count_execution_times(const View& v, std::int64_t column) {
  const inst& op = *v.op;
  if (op.serialize != 0) return;
  stat_& st = *v.st;
  for (const std::int64_t row : {op.trace, all_threads_row()}) {
    // WCA counts every operation that gets here, WC only those with a nonzero time, and WT sums
    // the times. Times 0, 2 and 4 give 3, 2 and 6, so WT / WC is an average of 3 without the zero.
    ++st.FX_EXE_WCA[row][column].count;
    if (op.fx_exe_time != 0) {
      ++st.FX_EXE_WC[row][column].count;
      st.FX_EXE_WT[row][column].count += op.fx_exe_time;
    }
  }
}

}  // namespace model::fx
