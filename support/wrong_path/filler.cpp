#include "support/wrong_path/filler.hpp"

#include "support/threads/thread_groups.hpp"

namespace wrong_path {

ThreadStamp thread_stamp(std::int64_t thread) {
  const auto t = static_cast<std::uint64_t>(thread);
  return {thread, calc_trace_grup(t), calc_trace_grup_ifu(t), calc_trace_grup_vsx(t)};
}

}  // namespace wrong_path
