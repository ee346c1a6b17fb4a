// The end of a run of several threads at the end of a trace: the trace feed
// marks the last instruction of a thread whose trace has ended (its kill_on
// count; every other thread's count lies above every id), and the run ends
// once that thread has completed it, with every instruction of its trace.
#pragma once

#include "model/meta/vocabulary.hpp"

namespace driver {

// The first thread of `threads` that has completed the last instruction of
// its ended trace; -1 when none has.
inline int finished_thread(const model::stat_& st, int threads) {
  for (int t = 0; t < threads; ++t)
    if (st.print_trace[t].number >= st.kill_on[t].count) return t;
  return -1;
}

}  // namespace driver
