// The fetch-thread selection's rules that differ between the thread builds,
// one row per build.
#pragma once

#include <cstdint>
#include <iterator>

#include "model/common/common.hpp"

namespace model::fetch_select {

enum class Rule : std::uint8_t {
  kNone,           // one thread: no master, the thread holds every fetch slot
  kPositionBonus,  // two threads: priorities with a bonus by place from the pattern thread
  kCyclePattern,   // four threads: the first able thread of the four-slot pattern
  kThreadGroups,   // eight threads: the two thread groups alternate by cycle
};

struct SelectionRules {
  int threads;
  Rule rule;
  bool ntc_lock;           // a next-to-complete lock holder keeps fetch to itself
  bool full_buffer_test;  // the access test refuses after 7 cycles of full buffers
};

inline constexpr SelectionRules kSelectionByBuild[] = {
    {1, Rule::kNone, false, false},
    {2, Rule::kPositionBonus, true, true},
    {4, Rule::kCyclePattern, false, false},
    {8, Rule::kThreadGroups, true, true},
};

inline constexpr const SelectionRules& kSelection = build_row(kSelectionByBuild, CORVANE_THREADS);
static_assert(kSelection.threads == CORVANE_THREADS, "every thread build has a row");

inline constexpr int kThreads = CORVANE_THREADS;

// The lowest-numbered thread (of all eight entries) whose fetch slot is the
// cycle's; -1 for none.
inline int slot_holder(const stat_& st, std::int64_t now) {
  for (int t = 0; t < static_cast<int>(std::size(st.trace_ifetch_time)); ++t)
    if (st.trace_ifetch_time[t].xt == now) return t;
  return -1;
}

}  // namespace model::fetch_select
