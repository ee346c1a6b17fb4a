// Which LK/CT rail an op takes, by its rank among its dispatch group's link
// and count writers (1, 2, ...): thread group 0 takes rails 0, 1, ... upward
// and thread group 1 rails 3, 2, ... downward; with one thread the rank's
// rail; with four threads an op that is no branch takes its group position
// and a branch the rail of its rank's row.
#pragma once

#include <cstdint>

#include "model/mapper/dispatch/dispatch.hpp"

namespace model::dispatch {

struct LkctRail {
  enum Kind { rail, unranked_branch, no_rule } kind;  // no_rule: a runtime error
  std::int64_t index;
};

inline LkctRail lkct_rail_of(std::int64_t rank, bool branch, std::int64_t slot, std::int64_t thread_group) {
  if constexpr (kFourThreads) {
    if (!branch) return {LkctRail::rail, slot};
    switch (rank) {
      case 0: return {LkctRail::unranked_branch, 0};
      case 1: case 2: return {LkctRail::rail, 2};
      case 3: return {LkctRail::rail, 1};
      case 4: return {LkctRail::rail, 3};
      default: return {LkctRail::no_rule, 0};
    }
  }
  if constexpr (kOneThread) return {LkctRail::rail, rank - 1};
  if (thread_group == 1) return {LkctRail::rail, 4 - rank};
  if (thread_group == 0) return {LkctRail::rail, rank - 1};
  return {LkctRail::no_rule, 0};
}

// The stop of a four-thread branch that writes a link or count register
// without a rank.
[[noreturn]] inline void unranked_lkct_stop() {
  std::fprintf(stderr, "ERROR saw a class 3 reg but lkct_write was 0\n");
  stop_run();
}

}  // namespace model::dispatch
