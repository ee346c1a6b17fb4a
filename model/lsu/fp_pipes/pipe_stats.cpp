// The statistics of the issue, finish and completion of an operation that the
// floating-point and vector pipes share.
#include "model/lsu/fp_pipes/fp_pipe.hpp"

namespace model::fp {

namespace {
// An issue at exactly this distance still counts as a bypass, since the test below is a strict
// less-than.
constexpr std::int64_t kDispatchClose = kFourThreads ? 3 : 4;  // an issue at most this after dispatch: a bypass
constexpr std::int64_t kBypassColumn = 11;                     // DSP_BYPASS: the issues, then 11 + d
}  // namespace

void count_dispatch_distance(const Records& v) {
  const inst& op = *v.op;
  stat_& st = *v.st;
  const std::int64_t now = v.now();
  const std::int64_t all = all_threads_row();
  // With a limit of 4, an operation dispatched at 100 and issued at 104 counts in column 11 + 4 =
  // 15; issued at 105 it writes {106, 0} to slot 106 % 10 = 6 instead.
  if (static_cast<std::uint64_t>(op.cycle_dispatched + kDispatchClose) < static_cast<std::uint64_t>(now)) {
    v.map->block_dsp_3_fp[v.side()][(now + 1) % 10] = {now + 1, 0};
  } else {
    const std::int64_t d = now - op.cycle_dispatched;
    ++st.DSP_BYPASS[op.trace][kBypassColumn + d].count;
    ++st.DSP_BYPASS[all][kBypassColumn + d].count;
  }
  ++st.DSP_BYPASS[op.trace][kBypassColumn].count;
  ++st.DSP_BYPASS[all][kBypassColumn].count;
}

// The upper pipe calls this only after the result-bus test, so a bus reject is not counted as
// accepted. Column 3 advances on each call, next to the row's own column.
void count_accepted(const View& v, Row row) {
  stat_& st = *v.st;
  const std::int64_t side = v.side();
  ++st.ISSUE[4][side].count;
  ++st.ISSUE_SUB[4][side][static_cast<int>(row)].count;
  ++st.ISSUE_SUB[4][side][3].count;
  ++st.cum_issue;
  count_dispatch_distance(v);
}

void record_finish(const Records& v, int power_column, int sub_column, std::int64_t pmu_delay) {
  const inst& op = *v.op;
  stat_& st = *v.st;
  const std::int64_t now = v.now();
  op_milestone(42, op);
  // Without a completion-table entry only the finish record is skipped; the counters below still
  // advance.
  if (Cmpl_tag* e = gct_entry(*v.map, op)) {
    // The delay shifts only this time; the trace slot below keeps the undelayed cycle.
    e->finished[op.op_number].ftime = now + pmu_delay;
    e->finished[op.op_number].pmu_r = op.cmpl_r;
  }
  ++st.POWER_FINISH[v.side()][power_column].count;
  ++st.any_finish;
  ++st.any_finish_tr[op.trace].count;
  ++st.FINISH[4][v.side()].count;
  ++st.FINISH_SUB[4][v.side()][sub_column].count;
  if (st.write_cmpl_trace_mode != 0 && op.id <= kLastTracedId) {
    // Slots repeat every 600 arch ids: 1234 and 634 both use slot 34, so the later finish
    // overwrites these times.
    Cmpl_trace_info_tag& slot = st.cmpl_trace_info[op.trace][op.arch_id % 600];
    slot.finish_time = now;
    slot.issue_time = op.cycle_issue;
  }
}

void count_completed(const Records& v, int sub_column) {
  ++v.st->COMPLETE[4][v.side()].count;
  ++v.st->COMPLETE_SUB[4][v.side()][sub_column].count;
  op_milestone(20, *v.op);
}

}  // namespace model::fp
