#include "support/wrong_path/filler.hpp"

#include "kernel/driver/run_state.hpp"
#include "support/threads/thread_groups.hpp"

namespace wrong_path {

void put_filler(model::Inst_tag& slot, std::int64_t thread) {
  slot = driver::blank_wrong_path;
  slot.etype = kFillerEtype;
  slot.trace = thread;
}

ThreadStamp thread_stamp(std::int64_t thread) {
  const auto t = static_cast<std::uint64_t>(thread);
  return {thread, calc_trace_grup(t), calc_trace_grup_ifu(t), calc_trace_grup_vsx(t)};
}

}  // namespace wrong_path
