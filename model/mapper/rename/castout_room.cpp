// Castout room: false castouts hold a place in their thread group's castout
// count for a few cycles, and once a cycle the completion-hold check marks
// the next cycle as a completion stall for a group whose castout room is short.
#include <cstdio>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/rename/amc_access.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace rename;
namespace mm = methods::mapper;

// Holds a place of the group's castout count for `b` cycles (on an op's
// record) or `x` cycles (on the small record a finish starts it on: the
// hold reads only the op's id, thread and groups).
template <class Record>
Task<> sar_false_castout(Ctx c) {
  mapper& m = *c.self<mapper>();
  Record* op = c.data<Record>();
  const stat_& st = stat_of(&m);
  std::int64_t& used = castout_count(m, op->trace_grup);
  const std::int64_t& own = m.castout_queue_used[group_slot(op->trace_grup)].used;
  if constexpr (std::is_same_v<Record, inst>) op->x = op->b;
  ++used;
  if (amc_gate(st, 5))
    std::fprintf(stderr,
                 "IN FALSE in castout queue %d - id %d -trace %d trace_grup %d trace_grup_vsx %d for %d cycles at %f\n",
                 static_cast<int>(own), static_cast<int>(op->id), static_cast<int>(op->trace),
                 static_cast<int>(op->trace_grup), static_cast<int>(op->trace_grup_vsx), static_cast<int>(op->x),
                 pass_time());
  if constexpr (std::is_same_v<Record, bb>) {
    // The small record is the agent's own, read by no one else: one wait of
    // all the cycles ends where the waits of one cycle would.
    if (op->x > 0) co_await wait_for(op->x);
  } else {
    while (op->x > 0) {
      co_await wait_for(1);
      --op->x;
    }
  }
  if (amc_gate(st, 1))
    std::fprintf(stderr, "OUT FALSE in castout queue %d - id %d -trace %d trace_grup %d trace_grup_vsx %d at %f\n",
                 static_cast<int>(own), static_cast<int>(op->id), static_cast<int>(op->trace),
                 static_cast<int>(op->trace_grup), static_cast<int>(op->trace_grup_vsx), pass_time());
  --used;
}

// At finish: every GPR- or FPR-class target holds a place for 3 cycles.
bool check_false_casout(Ctx c) {
  inst* op = c.data<inst>();
  const std::int64_t kept_b = op->b;
  for (const std::int64_t n : {op->reg_write_A, op->reg_write_B, op->reg_write_C}) {
    if (n == kNoRegister || class_of(n) > 1) continue;
    op->reg = n;
    op->b = 3;
    start_false_castout(c.object, *op, op->b);
  }
  op->b = kept_b;
  return true;
}

// The shortage limit of a group's free castout places.
std::int64_t castout_limit(std::int64_t group) { return kFourThreads ? 12 : group == 0 ? 20 : 11; }

bool calc_castout_hold_cmpl(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  stat_& st = stat_of(&m);
  const std::int64_t g = op->trace_grup;
  const std::int64_t used = castout_count(m, g);
  const std::int64_t limit = castout_limit(g);
  const std::int64_t maximum = castout_maximum(g);
  if (amc_gate(st, 5))
    std::fprintf(stderr, "CHECK_CASTOUT_COUNT GROUP%d - count %d limit %d max %d at %f\n", static_cast<int>(g),
                 static_cast<int>(m.castout_queue_used[group_slot(g)].used), static_cast<int>(limit),
                 static_cast<int>(maximum), pass_time());
  const std::uint64_t free = static_cast<std::uint64_t>(maximum - used);
  const bool short_of_room =
      free < static_cast<std::uint64_t>(limit) || (!kFourThreads && static_cast<std::uint64_t>(used) > static_cast<std::uint64_t>(maximum));
  if (!short_of_room) return true;
  const std::int64_t hold_at = now() + (kFourThreads ? 2 : 1);
  if (amc_gate(st, 1))
    std::fprintf(stderr, "SET CMPL STALL (castout) - id %d -trace %d trace_grup %d free %d need %d hold at %d at %f\n",
                 static_cast<int>(op->id), static_cast<int>(op->trace), static_cast<int>(g), static_cast<int>(free),
                 static_cast<int>(m.cmpl[op->cmpl_index].castout_needed), static_cast<int>(hold_at), pass_time());
  ++st.AMC_stats[g][all_threads_row()][19].count;
  m.castout_hold_cmpl[half(g)][hold_at & 15].xtime = hold_at;
  return true;
}

const bool defined = define_method<&sar_false_castout<inst>>(mm::sar_false_castout_inst) &&
                     define_method<&check_false_casout>(mm::check_false_casout_inst) &&
                     define_method<&calc_castout_hold_cmpl>(mm::calc_castout_hold_cmpl_inst);

}  // namespace

namespace rename {

void start_false_castout(Header* mapper_object, const inst& op, std::int64_t cycles) {
  Header* data = kernel::new_agent_data(type_id::bb);
  bb& r = *static_cast<bb*>(user_part(data));
  r.id = op.id;
  r.trace = op.trace;
  r.trace_grup = op.trace_grup;
  r.trace_grup_vsx = op.trace_grup_vsx;
  r.x = cycles;
  kernel::start_on<&sar_false_castout<bb>>(data, mapper_object);
}

}  // namespace rename
}  // namespace model
