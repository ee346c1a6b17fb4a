// The flush of a mispredicted branch's thread: the flush is counted, the
// link stack and the global history are repaired to the branch's fetch plus
// its true outcome, the thread's flush record names the branch as the flush
// point, completion and dispatch of the thread are held for a few cycles,
// and the mapper frees everything younger than the branch.
#include <cstdio>
#include <optional>

#include "kernel/method.hpp"
#include "kernel/parm_replace.hpp"
#include "model/common/group_wait.hpp"
#include "model/front/branch/groups.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace branch;

constexpr std::int64_t kBranchFlush = 3;       // flush_type of a branch flush
constexpr std::int64_t kRandomPairCode = 93;   // a 0/1 draw from random stream 93
constexpr std::int64_t kBranchFlushes = 1;     // BHT_ACC row
constexpr std::int64_t kFlushPower = 5;        // POWER_FLUSH column of branch flushes, then one per kind
constexpr std::int64_t kFlushRing = std::extent_v<decltype(stat_::any_flush)>;
constexpr std::int64_t kFlushMark = 310;
constexpr std::int64_t kPrintBranchFlush = 2;  // flush_debug bit

// Completion of the thread is held for 5 cycles from 2 cycles on; dispatch
// for 1 cycle at once after the last operation of a sub-group, else for 6
// cycles from 4 cycles on.
struct Hold {
  std::int64_t delay, length;
};
constexpr Hold kCompletionHold{2, 5};
constexpr Hold kDispatchHoldLast{0, 1};
constexpr Hold kDispatchHold{4, 6};

// The POWER_FLUSH column of the branch's kind.
std::optional<std::int64_t> kind_column(std::int64_t br_type) {
  if (br_type == 3) return kFlushPower + 1;
  if (br_type == 4 || br_type == 5) return kFlushPower + 2;
  if (br_type == 6 || br_type == 7) return kFlushPower + 3;
  return std::nullopt;
}

bool in_current_group(const mapper& map, const inst& b) {
  const std::int64_t current = map.complete[b.trace].cur_gtag;
  for (const Gid_tag& g : map.cmpl[b.cmpl_index].sub_gid)
    if (g.gid != 0 && g.gid == current) return true;
  return false;
}

// Starts the mapper's hold agent; it reads the delay and length from x and y.
void hold(Ctx c, MethodId id, inst& b, Hold h) {
  b.x = h.delay;
  b.y = h.length;
  spawn(id, c.self<ifetch_unit>()->cmpl);
}

Task<> flush_and_correct_br(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto& map = *deref<mapper>(ifu.cmpl);
  auto& st = *deref<stat_>(ifu.stat_);
  auto& b = *c.data<inst>();
  const std::int64_t t = b.trace;
  const std::int64_t now = branch::now();
  st.flush_type[t].type = kBranchFlush;
  if (in_current_group(map, b)) map.flush[t].context_switch = 0;
  if constexpr (CORVANE_THREADS == 1) {
    std::int64_t draw = kRandomPairCode;
    T_parm_replace(&draw);
    map.next_gen_side = draw;
    map.uniq_toggle_same_count = 0;
  }
  st.BHT_ACC[kBranchFlushes].count += 1;
  b.writing_BHT = 2;
  spawn_on_copy(methods::ifetch_unit::correct_br_link_stack_inst, c.agent_data, c.object);
  co_await call(methods::ifetch_unit::correct_global_pattern_inst, c.object);

  const std::optional<std::int64_t> column = kind_column(b.br_type);
  if (!column) co_await unhandled_value();
  st.POWER_FLUSH[t][kFlushPower].count += 1;
  st.POWER_FLUSH[t][*column].count += 1;
  if (kScrollPrints && (st.flush_debug & kPrintBranchFlush) != 0)
    std::fprintf(stderr, "FLUSH -- BRANCH flush - id %d trace %d at %f\n", static_cast<int>(b.id),
                 static_cast<int>(t), pass_time());
  st.POWER_FLUSH_TOT[kFlushPower].count += 1;
  st.any_flush_tr[t].count += 1;
  st.any_flush[now % kFlushRing].tstamp = now;

  Flush_tag& f = map.flush[t];
  f.id = b.id;
  if (map.delayed_flushing == 0) f.on = 1;
  wake_flushed_waiters(map, t);
  f.br_gtag = 0;
  f.si_gtag = 0;
  if (st.end_of_trace_option2 == 1 && b.id < kWrongPath) st.kill_on[t].restart = 0;

  hold(c, methods::mapper::delay_completion_ref, b, kCompletionHold);
  const bool last_of_sub_group = map.cmpl[b.cmpl_index].grp_max_id[b.cmpl_sub_index].iid == b.arch_id;
  hold(c, methods::mapper::delay_dispatch_ref, b, last_of_sub_group ? kDispatchHoldLast : kDispatchHold);
  op_milestone(kFlushMark, b);
  co_await call(methods::mapper::flush_renames_and_cmpl_inst, ifu.cmpl);
}

const bool defined = define_method<&flush_and_correct_br>(methods::ifetch_unit::flush_and_correct_br_inst);

}  // namespace
}  // namespace model
