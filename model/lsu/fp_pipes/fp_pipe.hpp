// The floating-point pipes of an fp_unit (the arithmetic pipe and the
// store-data pipe): what the steps of one operation share.
#pragma once

#include <cstdint>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/fp_pipes/pipe_records.hpp"

namespace model::fp {

// The records of one operation, from the method's context.
struct View : Records {
  fp_unit* unit;

  explicit View(kernel::Ctx c) : Records(c, *c.self<fp_unit>()), unit(c.self<fp_unit>()) {}
};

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

// The counts of an accepted issue: the unit tables and the dispatch distance.
void count_accepted(const View& v, Row row);

// The finish and the completion counts of a floating-point operation.
inline constexpr int kFinishPowerColumn = 2;  // POWER_FINISH of the floating-point pipes
inline void record_finish(const View& v, Row row) {
  record_finish(v, kFinishPowerColumn, static_cast<int>(row), v.st->pmu_d_fpu);
}
inline void count_completed(const View& v, Row row) { count_completed(v, static_cast<int>(row)); }

// The wait for the operation's group to complete; true when it was flushed
// meanwhile.
kernel::Task<bool> await_group(kernel::Ctx c);

}  // namespace model::fp
