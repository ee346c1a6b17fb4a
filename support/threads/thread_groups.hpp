// Thread groups: a thread's group number under the rule chosen by a run
// parameter (trace_grup_alg for rename, dispatch and flush, trace_grup_alg_ifu
// for fetch, trace_grup_alg_vsx for the vector-scalar side).
#pragma once

#include <cstdint>

namespace model {
struct mapper;
}

int calc_trace_grup(std::uint64_t thread);
int calc_trace_grup_ifu(std::uint64_t thread);  // rules 1 to 3 only
int calc_trace_grup_vsx(std::uint64_t thread);

// The four-thread build refuses, at start-up, a thread-group rule that puts
// more threads in a rename pool half than it holds the architected registers
// of: a line naming the rule on standard error, status 1.
void check_rename_group_parameters();

// The eight-thread build refuses, in the first cycle, a fetch-group rule that
// puts a thread of the run beyond the first four members of its fetch group,
// which the fetch choice never offers the fetch slot: a line naming the rule
// on standard error, status 1.
void check_fetch_group_members();

// The builds with dispatch-slot tables (all but the four-thread one) refuse,
// in the first cycle, tables that disagree with a thread's groups: the
// thread's decode group positions must take slots of their own (grup_slot of
// its fetch group), and every such slot must serve the thread's rename group
// in slot_grup and its vector-scalar group in slot_grup_fpr, or its first
// target there would stop the run. A line naming the setting, status 1.
void check_slot_group_tables(int thread, const model::mapper& map);
