// Thread groups: a thread's group number under the rule chosen by a run
// parameter (trace_grup_alg for rename, dispatch and flush, trace_grup_alg_ifu
// for fetch, trace_grup_alg_vsx for the vector-scalar side).
#pragma once

#include <cstdint>

int calc_trace_grup(std::uint64_t thread);
int calc_trace_grup_ifu(std::uint64_t thread);  // rules 1 to 3 only
int calc_trace_grup_vsx(std::uint64_t thread);
