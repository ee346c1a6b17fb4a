// Building blocks of wrong-path records, shared by the window code and the
// wrong-path fill.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"
#include "support/wrong_path/wrong_path.hpp"

namespace wrong_path {

// `slot` becomes a copy of the run's filler record for thread `thread`
// (inline: a wrong-path fill puts several a cycle).
inline void put_filler(model::Inst_tag& slot, std::int64_t thread) {
  slot = driver::blank_wrong_path;
  slot.etype = kFillerEtype;
  slot.trace = thread;
}

// A thread and its three thread groups, as a wrong-path record carries them.
struct ThreadStamp {
  std::int64_t trace, trace_grup, trace_grup_ifu, trace_grup_vsx;
};

// The stamp of thread `thread` under the run's thread-group rules.
ThreadStamp thread_stamp(std::int64_t thread);

inline void stamp(model::Inst_tag& slot, const ThreadStamp& s) {
  slot.trace = s.trace;
  slot.trace_grup = s.trace_grup;
  slot.trace_grup_ifu = s.trace_grup_ifu;
  slot.trace_grup_vsx = s.trace_grup_vsx;
}

// Gives `slot` thread `thread` and that thread's three thread groups.
inline void stamp_thread(model::Inst_tag& slot, std::int64_t thread) { stamp(slot, thread_stamp(thread)); }

}  // namespace wrong_path
