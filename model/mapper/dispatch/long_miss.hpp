// A thread's long misses as the flush holds and the balance-flush decision
// see them in the L1 data cache's load-miss queue.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

namespace model::dispatch {

// Whether the load-miss queue holds an entry in use by thread t that passes
// the test.
template <class Test>
bool lmq_has(const L1Dcache& dc, std::int64_t t, Test test) {
  for (const LMQ_tag& e : dc.LMQ)
    if (e.using_ != 0 && e.trace_lmq == t && test(e)) return true;
  return false;
}

// A demand load whose L2 miss is outstanding.
inline bool demand_l2_miss(const LMQ_tag& e) { return e.L2_miss_pending != 0 && e.prefetched == 0; }

// A demand load whose nest request waits in state 7.
inline bool nest_wait(const LMQ_tag& e) { return e.nest_status == 7 && e.prefetched == 0; }

}  // namespace model::dispatch
