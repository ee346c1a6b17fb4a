// The end of a run at the end of a trace, where the end point cannot be the
// trace's last instruction: the trace feed marks the last instruction of a
// thread whose trace has ended (its kill_on count; every other thread's count
// lies above every id), and the run ends once that thread has completed it,
// with every instruction of its trace.
#pragma once

#include <cstdint>
#include <limits>

#include "model/meta/vocabulary.hpp"

namespace driver {

// With several threads the limit counts every thread's instructions; with
// count_thread 4 the end point counts cycles. Either way the feed leaves the
// end point alone and the statistics step moves it to the cycle's count once
// a thread has completed its ended trace. One thread's end by traces is
// its one trace's end; several threads' waits for every trace to end.
inline bool ends_at_finished_thread(const model::stat_& st, int threads) {
  if (threads == 1) return st.count_threadx == 4;
  return st.end_of_trace_option2 == 0;
}

// With several threads the end by traces ends the run once every thread is
// done with its trace, which no one thread's last instruction marks: the feed
// leaves the end point alone and the statistics step moves it to the cycle's
// count once every thread is done, so that the final report, unless the
// user's limit comes first, covers the run to its end.
inline bool ends_when_every_thread_done(const model::stat_& st, int threads) {
  return st.end_of_trace_option2 != 0 && threads > 1;
}

// The first thread of `threads` that has completed the last instruction of
// its ended trace; -1 when none has.
inline int finished_thread(const model::stat_& st, int threads) {
  for (int t = 0; t < threads; ++t)
    if (st.print_trace[t].number >= st.kill_on[t].count) return t;
  return -1;
}

// The id of the first ring record past reader r's ended trace: the branch the
// feed puts behind the trace's last instruction, after which it numbers no
// record. Above every id while the trace has not ended.
inline std::int64_t first_id_past_trace(const model::trace_read& r) {
  return r.end_of_trace != 0 ? r.tail_count : std::numeric_limits<std::int64_t>::max();
}

// The kill_on restart of a thread the end by traces is done with: its trace
// has ended and its last group has completed, or the run does not fetch for it.
inline constexpr std::int64_t kThreadDone = 3;

// Whether the end by traces is done with thread t, whose reader is r.
inline bool thread_done(const model::stat_& st, const model::trace_read& r, int t) {
  return r.end_of_trace != 0 && st.kill_on[t].restart == kThreadDone;
}

}  // namespace driver
