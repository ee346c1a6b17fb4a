// What the floating-point pipes of an fp_unit and the vector pipes of the
// vmx_unit share: the records of one operation, the narrow milestones and the
// stall charge, the dispatch-distance counts of an issue, the finish record,
// the completion counts and the steps around the group's completion.
#pragma once

#include <cstdint>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"

namespace model::fp {

inline constexpr bool kFourThreads = CORVANE_THREADS == 4;
inline constexpr std::int64_t kLastNarrowMilestoneId = 699999999;  // the narrow milestones: ids up to this

// The records of one operation on a unit of either kind (its cmpl and stat
// links), from the method's context.
struct Records {
  inst* op;
  mapper* map;
  stat_* st;

  template <class Unit>
  Records(kernel::Ctx c, const Unit& unit)
      : op(c.data<inst>()), map(deref<mapper>(unit.cmpl)), st(deref<stat_>(unit.stat_)) {}

  std::int64_t side() const { return op->myside; }
  std::int64_t now() const { return static_cast<std::int64_t>(cycle()); }
  bool flushed() const { return flush_covers(map->flush[op->trace], op->id); }
  // The side's VSX result-bus slot of the operation's finish cycle.
  Bbusy_time_tag& bus_slot() const {
    return map->result_bus_vsx[side()][static_cast<std::uint64_t>(op->finish_time) % 128];
  }
};

// A milestone written only for ids up to 699999999.
inline void narrow_milestone(std::int64_t value, const inst& op) {
  if (op.id <= kLastNarrowMilestoneId) op_milestone(value, op);
}

// The stall weight of a cause in the operation's completion-table entry.
inline void charge_stall(const Records& v, int cause, std::int64_t n) { add_stall(*v.map, *v.op, cause, n); }

// The dispatch distance of an issue: close to its dispatch it counts as a
// bypass, later it marks the dispatch ring of the next cycle.
void count_dispatch_distance(const Records& v);

// The finish: milestone 42, the finish record in the completion table (with
// the unit's PMU delay), the finish counters in the columns given and the
// completion-trace slot.
void record_finish(const Records& v, int power_column, int sub_column, std::int64_t pmu_delay);

// The completion counters in the column given and milestone 20.
void count_completed(const Records& v, int sub_column);

// The end of a completed operation's bookkeeping: the context-switch count
// and the completion logs, the mailbox, the in-flight counts and the
// completion-trace record.
template <class Unit>
kernel::Task<> log_completion(kernel::Ctx c);

// Three cycles after completion: the register-cache update (not with four
// threads), the rename bookkeeping and the end of the agent.
template <class Unit>
kernel::Task<> leave_after_completion(kernel::Ctx c);

}  // namespace model::fp
