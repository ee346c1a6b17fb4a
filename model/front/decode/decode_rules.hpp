// The decode side's limits and rules that differ between the thread builds,
// one row per build. Decode, group formation and the bookkeeping read them
// from here only.
#pragma once

#include "model/common/common.hpp"

namespace model::decode {

struct DecodeRules {
  int threads;
  int buffers;              // fetch-group buffers in the ring
  int group_width;          // instructions per dispatch group (group end 5)
  int cycle_limit;          // instructions per cycle over all threads (group end 5, eligibility, ghost quads)
  int nonbranch_slots;      // non-branch slots per group and width factor (group end 8)
  int cracked_fit_slots;    // first bound of a cracked instruction's fit, per width factor (group end 10)
  int cracked_fit_group;    // second bound
  bool register_read_rule;  // a next instruction reading three registers ends the group (15)
  bool four_thread_branch_rules;  // branch-count ends by 2 x width factor
  bool eligibility_tests;   // a thread's decode cycle is tested for permission and limits
  bool permission_by_selection;   // permission is the thread's `selected` (else `trace_decode_time`)
  bool lr_ctr_limits;       // link/count writers per cycle over all threads
  bool counts_register_reads;     // reg_read_count_ctrl is called and sets the slot flags
  bool one_thread_slot_rule;      // which slot flag a three-read operation sets
  bool quad_done_bubble;    // the quad-word agent marks decode bubbles; no deferred-release wait
  bool clb_gating_delay;    // the release delay includes the power-gating term
  bool producer_kinds;      // logged writers carry fusion producer kinds
  bool fusion;              // instruction fusion applies
  int millicode_group;      // operations of a millicoded instruction per dispatch group
  bool misaligned_extra_ops;  // the misaligned expansion spawns its shifts, address adds and no-ops
  int misaligned_seq_start;   // expand_seq at the start of a misaligned pass of kinds 3 to 8
};

inline constexpr DecodeRules kRulesByBuild[] = {
    // th buf wid cyc slot crk1 crk2 rread 4br   elig  sel    lrctr  reads  1slot  bubble gate   kinds  fuse  milli
    // mis-ops mis-seq
    {1, 30, 8, 8, 6, 6, 8, true, false, false, false, false, true, true, false, true, true, true, 3, false, 0},
    {2, 30, 4, 20, 3, 3, 4, true, false, true, true, true, true, false, false, true, true, true, 3, false, 0},
    {4, 20, 6, 6, 4, 4, 6, false, true, true, false, false, false, false, true, false, false, false, 4, true, 3},
    {8, 30, 4, 20, 3, 3, 4, true, false, true, true, true, true, false, false, false, true, true, 3, false, 0},
};

inline constexpr const DecodeRules& kRules = build_row(kRulesByBuild, CORVANE_THREADS);
static_assert(kRules.threads == CORVANE_THREADS, "every thread build has a row");

}  // namespace model::decode
