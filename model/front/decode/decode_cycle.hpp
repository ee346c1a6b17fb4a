// The pieces of one decode cycle of a thread, shared by the decode agent's
// files: the eligibility tests, the logjam word and the per-instruction decode.
#pragma once

#include <cstdint>

#include "kernel/method.hpp"
#include "model/front/decode/decode_support.hpp"

namespace model::decode {

// Whether the thread may decode in this cycle: x := 1 or 0, with the state
// code of a failed permission or millicode test in state_ds.
bool eligible(ifetch_unit& u, ctrl& d, stat_& st, mapper& map);

// Builds the unit's logjam word from the mapper's logjam flags; false when
// the word would come from an lj_serialize other than 0 or 1.
bool compute_logjam(ifetch_unit& u, const mapper& map);

// What the per-instruction decode leaves to the decode cycle.
enum class AfterGroup : std::int64_t { kCycleEnds = 0, kMillicode = 1 };

// Decodes instructions of the current buffer from decode_slot_ptr on, into
// the group opened this cycle, until the group or the cycle ends or a
// millicoded instruction starts (the result). The caller tests
// kernel::failed() after it.
std::int64_t decode_group(kernel::Ctx c);

}  // namespace model::decode
