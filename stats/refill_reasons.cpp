/*
 * Keeps one refill column per thread, which counted cycles read until the next note replaces it.
 */
#include "stats/refill_reasons.hpp"

#include "kernel/driver/run_state.hpp"

namespace {

std::int64_t refill_column[driver::kReaderSlots] = {};

}  // namespace

void note_refill_reason(int thread, std::int64_t column) { refill_column[thread] = column; }

void count_refill_cycle(model::stat_& st, int thread) {
  ++st.CMPL_WAIT_NOWAIT[thread][refill_column[thread]].count;
}
