#include "support/threads/thread_groups.hpp"

#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "kernel/parms/run_parameters.hpp"
#include "model/meta/vocabulary.hpp"
#include "support/threads/group_rules.hpp"

namespace {

// The four-thread core casts no architected value out of a rename pool half
// (no castout at finish, no age-out): an entry leaves it only when its
// thread's next write of the register finishes. So the half holds every
// register each of its threads has written, and threads whose registers
// outnumber its entries fill it for good and stop dispatch.
struct PoolSide {
  GroupRule rule;
  const char* registers;  // the class's name
  int architected;        // registers of the class a thread holds
  int entries;            // entries of a pool half
};

constexpr PoolSide kSides[] = {
    {kGprGroups, "GPR", 32, static_cast<int>(std::extent_v<decltype(model::mapper::gpr_rename), 1>)},
    {kFprGroups, "FPR", 64, static_cast<int>(std::extent_v<decltype(model::mapper::fpr_rename), 1>)},
};

void check_side(const PoolSide& s) {
  int threads[2] = {};
  for (std::uint64_t t = 0; t < CORVANE_THREADS; ++t) ++threads[s.rule.group_of(t) & 1];
  const int most = s.entries / s.architected;
  for (int g = 0; g < 2; ++g) {
    if (threads[g] <= most) continue;
    std::fprintf(stderr,
                 " %s = %d ??? it puts %d threads in thread group %d; a group's %d %s rename entries hold the %d "
                 "architected %ss of at most %d threads, and the four-thread core casts none of them out\n",
                 s.rule.name, kernel::run_parameters.*s.rule.value, threads[g], g, s.entries, s.registers,
                 s.architected, s.registers, most);
    std::exit(1);
  }
}

}  // namespace

void check_rename_group_parameters() {
  if constexpr (CORVANE_THREADS != 4) return;
  for (const PoolSide& s : kSides) check_side(s);
}
