// Thread groups: a thread's group number under the rule chosen by a run
// parameter (trace_grup_alg for rename, dispatch and flush, trace_grup_alg_ifu
// for fetch, trace_grup_alg_vsx for the vector-scalar side).
#pragma once

#include <cstdint>

int calc_trace_grup(std::uint64_t thread);
int calc_trace_grup_ifu(std::uint64_t thread);  // rules 1 to 3 only
int calc_trace_grup_vsx(std::uint64_t thread);

// The four-thread build refuses, at start-up, a thread-group rule that puts
// more threads in a rename pool half than it holds the architected registers
// of: a line naming the rule on standard error, status 1.
void check_rename_group_parameters();
