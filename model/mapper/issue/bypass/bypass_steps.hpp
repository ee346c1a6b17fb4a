// The first tests of the dispatch-bypass test (test_dsp_bypass), which the
// FX/LS and FP dispatch windows decide in place.
#pragma once

#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/built_steps.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/bypass/bypass_log.hpp"
#include "model/mapper/issue/issue_words.hpp"

namespace model::issue::bypass {

// The bypass test of the context's operation in its bypass cycle: whether it
// takes the unit its place was selected for.
kernel::Task<bool> test_dsp_bypass(kernel::Ctx c);

// Whether the bypass test of the operation in cycle t gives false before it
// takes a step: no bypass in the build, no place in the log, another
// operation holding the issue block, or its place found and not selected.
// False for a place not found, which the test reports before it stops the run.
inline bool bypass_refused(mapper& m, const inst& op, std::int64_t t) {
  if (kFourThreads || !has_place(op)) return true;
  if (m.block_issue_id != 0 && (m.block_issue_id != op.id || m.block_issue_trace != op.trace)) return true;
  const Dsp_bypass_log_tag& e = place_of(m, op, t);
  return e.xtime == t && e.selected != 1;
}

// Whether a window may take the bypass test of its operation in cycle t as
// failed without calling it: the built test stands in its slot and gives
// false at once. A stand-in a test puts in the slot is called.
inline bool bypass_test_fails_at_once(mapper& m, const inst& op, std::int64_t t) {
  return body_stands_built<methods::mapper::test_dsp_bypass_inst, &test_dsp_bypass>() && bypass_refused(m, op, t);
}

}  // namespace model::issue::bypass
