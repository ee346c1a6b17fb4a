// The decode-thread selection's rules that differ between the thread builds,
// one row per build, and the scans the selection methods share.
#pragma once

#include <cstdint>

#include "kernel/method.hpp"
#include "model/common/common.hpp"

namespace model::decode_select {

enum class Selection : std::uint8_t {
  kNone,         // one thread: no selection, the thread decodes every cycle
  kDual,         // two and eight threads: one thread per thread group
  kFirstThread,  // four threads: one decode-first thread
};

struct SelectionRules {
  int threads;
  Selection selection;
  int gcts_delay;        // cycles back of the completion-table sample
  int gcts_bonus_below;  // completion-table use that earns the +10
  bool division_bonus;   // the +5 lost in a divide window
};

inline constexpr SelectionRules kSelectionByBuild[] = {
    {1, Selection::kNone, 3, 15, false},
    {2, Selection::kDual, 3, 15, false},
    {4, Selection::kFirstThread, 10, 9, false},
    {8, Selection::kDual, 3, 6, true},
};

inline constexpr const SelectionRules& kSelection = build_row(kSelectionByBuild, CORVANE_THREADS);
static_assert(kSelection.threads == CORVANE_THREADS, "every thread build has a row");

inline constexpr int kThreads = CORVANE_THREADS;

// The thread with the highest priority among threads 0..N-1 that pass the
// test: a later thread wins a tie and priority 0 qualifies; -1 for none.
template <class Test>
int highest_priority(const stat_& st, Test passes) {
  int chosen = -1;
  std::int64_t best = 0;
  for (int t = 0; t < kThreads; ++t)
    if (passes(t) && st.decoder[t].priorty >= best) {
      best = st.decoder[t].priorty;
      chosen = t;
    }
  return chosen;
}

// The lowest-numbered thread that passes the test; -1 for none.
template <class Test>
int lowest(Test passes) {
  for (int t = 0; t < kThreads; ++t)
    if (passes(t)) return t;
  return -1;
}

// A thread with something to decode and no flush hold.
inline bool decode_candidate(const stat_& st, int t) {
  return st.decoder[t].clb_count != 0 && st.decoder[t].flush_hold == 0;
}

}  // namespace model::decode_select
