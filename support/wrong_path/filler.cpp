#include "support/wrong_path/filler.hpp"

#include "kernel/driver/run_state.hpp"
#include "support/threads/thread_groups.hpp"

namespace wrong_path {

void put_filler(model::Inst_tag& slot, std::int64_t thread) {
  slot = driver::blank_wrong_path;
  slot.etype = kFillerEtype;
  slot.trace = thread;
}

void stamp_thread(model::Inst_tag& slot, std::int64_t thread) {
  const auto t = static_cast<std::uint64_t>(thread);
  slot.trace = thread;
  slot.trace_grup = calc_trace_grup(t);
  slot.trace_grup_ifu = calc_trace_grup_ifu(t);
  slot.trace_grup_vsx = calc_trace_grup_vsx(t);
}

}  // namespace wrong_path
