// The floating-point pipes of an fp_unit (the arithmetic pipe and the
// store-data pipe): what the steps of one operation share.
#pragma once

#include <cstdint>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"

namespace model::fp {

inline constexpr bool kFourThreads = CORVANE_THREADS == 4;
inline constexpr std::int64_t kLastNarrowMilestoneId = 699999999;  // milestones 8, 38, 153: ids up to this

// The records of one operation, from the method's context.
struct View {
  fp_unit* unit;
  inst* op;
  mapper* map;
  stat_* st;

  explicit View(kernel::Ctx c)
      : unit(c.self<fp_unit>()), op(c.data<inst>()), map(deref<mapper>(unit->cmpl)), st(deref<stat_>(unit->stat_)) {}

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
inline void charge_stall(const View& v, int cause, std::int64_t n) { add_stall(*v.map, *v.op, cause, n); }

// The issue-position release: the deallocation stamp of the targets, and the
// release agent on a copy of the operation.
kernel::Task<> release_position(kernel::Ctx c);

// The completion block of an operation that holds its thread's completion for
// `cycles` cycles from now; an end already later stays.
inline void block_completion(const View& v, std::int64_t cycles) {
  const std::int64_t trace = v.op->trace;
  if (trace < 0 || trace >= std::ssize(v.map->block_completion)) return;  // the table has one row per thread group
  Block_completion_tag& b = v.map->block_completion[trace];
  const std::int64_t now = v.now();
  b.start = now;
  if (b.end < now + cycles) b.end = now + cycles;
}

// The class row of the ISSUE_SUB, FINISH_SUB and COMPLETE_SUB counters.
enum class Row : int { Short = 0, Store = 1, Long = 2 };

// The counts of an accepted issue: the unit tables and the dispatch distance
// (an issue close to its dispatch counts as a bypass; a later one marks the
// dispatch ring of the next cycle).
void count_accepted(const View& v, Row row);

// The finish: milestone 42, the finish record in the completion table, the
// finish counters and the completion-trace slot.
void record_finish(const View& v, Row row);

// The completion counters and milestone 20.
void count_completed(const View& v, Row row);

// The end of a completed operation's bookkeeping shared by the pipes: the
// context-switch count and the completion logs, the mailbox, the in-flight
// counts and the completion-trace record.
kernel::Task<> log_completion(kernel::Ctx c);

// Three cycles after completion: the register-cache update (not with four
// threads), the rename bookkeeping and the end of the agent.
kernel::Task<> leave_after_completion(kernel::Ctx c);

// The wait for the operation's group to complete; true when it was flushed
// meanwhile.
kernel::Task<bool> await_group(kernel::Ctx c);

}  // namespace model::fp
