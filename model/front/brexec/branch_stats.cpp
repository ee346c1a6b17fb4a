/*
 * Adds one completing branch to the statistics counters in three steps, which the branch unit runs
 * in order once the group has completed. A converted branch stops after the first step. The steps
 * read what execution left in the branch record, such as its direction, its misprediction flag and
 * the latency in y. An unexpected value comes back as a Bad, which the caller turns into a stop.
 */
#include "model/front/brexec/branch_stats.hpp"

#include <cstdio>

#include "kernel/agents.hpp"
#include "model/mapper/brcr_queue/brcr.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::brexec {
namespace {

using branch::bad_here;
using branch::Bad;

constexpr std::int64_t kNoStwcx = 3;
constexpr std::int64_t kLoopForm = 1 << 25;     // a bc that ignores the condition
constexpr std::int64_t kTageLatency = 1 << 16;  // tage_update bit of the latency mark

// Adds to an outcome counter array in the thread's row and the totals row.
template <class Table>
void both_rows(Table& table, std::int64_t thread, std::int64_t kind, const inst& op, std::int64_t state,
               std::int64_t n = 1) {
  // The direction and the state are used directly as indices, so both must already be in range.
  table[thread][kind][op.actually_taken][state].count += n;
  table[all_threads_row()][kind][op.actually_taken][state].count += n;
}

// Column 0 takes mispredicted branches and column 1 the others. Rows 30 to 32 nest: a type 3
// branch with the loop bit, a target below its own address and priori 3 adds to all three.
void count_loop_forms(stat_& st, const inst& op) {
  const std::int64_t w = op.branch_wrong == 1 ? 0 : 1;
  if (op.br_type == 3 && (op.image & kLoopForm) != 0) {
    ++st.decode_loops[30][w].count;
    if (op.target_addr < op.iaddr) {
      ++st.decode_loops[31][w].count;
      if (op.priori == 3) ++st.decode_loops[32][w].count;
    }
  }
  if (op.br_type == 2 && op.priori == 4) ++st.decode_loops[33][w].count;
}

}  // namespace

Bad count_completed(stat_& st, inst& op, std::int64_t r) {
  const std::int64_t t = op.trace;
  // Tested before the first count, so a bad r leaves the counters unchanged.
  if (r < 0 || r > kNoStwcx) return bad_here();
  if (r != kNoStwcx) {
    ++st.stwcx_pass[t][r].count;
    ++st.stwcx_pass[all_threads_row()][r].count;
  }
  op.a = all_threads_row();
  if (op.actually_taken != 0) ++st.POWER_CMPL[t][4].count;
  ++st.number_of_comp_brs[t].count;
  return {};
}

Bad count_outcome(stat_& st, inst& op) {
  const std::int64_t t = op.trace;
  // A hedged branch of class 3 or more counts as a-priori class 1.
  const bool hedged = op.br_hedge > 2;
  if (hedged) op.priori = 1;
  switch (op.priori) {
    case 0:
    case 1: {
      const std::int64_t kind = op.priori == 0 ? op.br_type : 0;
      both_rows(st.BHT, t, kind, op, op.state);
      // Adds the latency y, not 1, so this entry is a sum of cycles to set against the count
      // above.
      both_rows(st.BRTIME, t, kind, op, op.state, op.y);
      break;
    }
    case 2:
    case 3:
      both_rows(st.BHT, t, 1, op, op.state);
      break;
    case 4:
      break;
    default:
      return bad_here();
  }
  // Must run before priori is reset: a hedged branch still has priori 1 here and so misses rows 32
  // and 33.
  count_loop_forms(st, op);
  if (hedged) op.priori = 0;
  return {};
}

Bad count_confidence(stat_& st, const inst& op) {
  const std::int64_t t = op.trace;
  if ((op.tage_update & kTageLatency) != 0) both_rows(st.BRTIME, t, 1, op, op.state);
  if (op.my_BIQ.id != op.id) {
    std::fprintf(stderr, " id %d tr %d BIQ? %d t %f \n", static_cast<int>(op.id), static_cast<int>(t),
                 static_cast<int>(op.my_BIQ.id), kernel::pass_time());
    java_exit(kernel::pass_time());
  }
  switch (op.my_BIQ.br_confidence) {
    case 0:
      both_rows(st.BHTconf[0], t, op.br_type, op, op.state);
      // Table 2 is a second view of confidence 0, with hedge class 2 moved to state 0; confidence
      // 2 itself adds nothing.
      both_rows(st.BHTconf[2], t, op.br_type, op, op.br_hedge == 2 ? 0 : op.state);
      break;
    case 1:
    case 3:
      both_rows(st.BHTconf[op.my_BIQ.br_confidence], t, op.br_type, op, op.state);
      break;
    case 2:
      break;
    default:
      return bad_here();
  }
  if (op.actually_taken != 0) {
    if (op.br_type == 6 || op.br_type == 7) ++st.POWER_BR_COMPL[t][0].count;
    if (op.br_type == 4 || op.br_type == 5) ++st.POWER_BR_COMPL[t][1].count;
  }
  return {};
}

}  // namespace model::brexec
