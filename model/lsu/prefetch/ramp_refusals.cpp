/*
 * Checks ramp parameters by replaying a ramp's steps as plain offset arithmetic, reading only the
 * statistics record and leaving the touch table alone. A bad value prints one error line and ends
 * the run, so returning means the check passed.
 */
#include "model/lsu/prefetch/ramp_refusals.hpp"

#include <cstdio>
#include <type_traits>

#include "model/common/operation.hpp"
#include "model/lsu/prefetch/touch_tables.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::prefetch {
namespace {

constexpr std::int64_t kRamps = std::extent_v<decltype(stat_::tessel_ramp_cycles)>;
constexpr std::int64_t kRampSteps = std::extent_v<decltype(stat_::tessel_ramps), 2>;

[[noreturn]] void refuse() { java_exit(kernel::pass_time()); }

// The L2 row of the steady state, or -1 when a step leaves the table.
std::int64_t steady_row(const stat_& st, std::int64_t r, std::int64_t steps) {
  std::int64_t offset = 0;
  for (std::int64_t k = 0; k < steps; ++k) {
    const std::int64_t b = st.tessel_ramps[0][r][k].count;
    if (b < 0) return -1;
    if (b == 0) {
      offset = offset_after_empty_step(offset);
      continue;
    }
    // The step's last row is offset + b - 1, so from offset 0 a count of kL2Rows still fits and
    // one more does not.
    if (offset + b - 1 >= kL2Rows) return -1;
    offset = offset_after_step(offset, b, k);
    if (k == 0 && b != 1) --offset;  // the allocation's first step
  }
  const std::int64_t first = st.tessel_ramps[0][r][0].count;
  if (steps == 0 && first != 0 && first != 1) --offset;  // allocated in the steady state
  // The steady state needs a row of its own, so offset == kL2Rows is refused; a negative offset
  // also reads as refusal in the caller.
  return offset < kL2Rows ? offset : -1;
}

}  // namespace

void refuse_unsafe_ramp_count(const stat_& st) {
  if (st.prefetch_ramp_cycles >= 1 && st.prefetch_ramp_cycles <= kRamps) return;
  std::fprintf(stderr, "ERROR: prefetch_ramp_cycles %d names no ramp: it must lie in 1 to %d\n",
               as_int(st.prefetch_ramp_cycles), as_int(kRamps));
  refuse();
}

// r indexes the tables unchecked, so it must already be in 0 to kRamps - 1.
void refuse_unsafe_ramp(const stat_& st, std::int64_t r) {
  const std::int64_t steps = st.tessel_ramp_cycles[r].count;
  // Must precede steady_row, which uses steps as its loop bound into the table.
  if (steps < 0 || steps >= kRampSteps) {
    std::fprintf(stderr, "ERROR: ramp %d has %d ramp cycles in tessel_ramp_cycles; a ramp has 0 to %d\n", as_int(r),
                 as_int(steps), as_int(kRampSteps - 1));
    refuse();
  }
  if (steady_row(st, r, steps) >= 0) return;
  std::fprintf(stderr, "ERROR: ramp %d of tessel_ramps places L2 touches outside the %d rows of the touch table\n",
               as_int(r), as_int(kL2Rows));
  refuse();
}

}  // namespace model::prefetch
