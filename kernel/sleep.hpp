// Sleep and wake: an agent that waits one cycle at a time for a test only
// other agents' writes can pass sleeps through its waits instead of polling,
// and whoever writes what the test reads wakes it.
//
// A sleeper keeps its place in its schedule list, with an execute time no pass
// reaches. Its cycle count goes on as a polling agent's would: the pass that
// reaches it moves it on to the next cycle, whose time joins the search for
// the next time. A wake makes it due at the end of its current wait: in this
// pass when the pass has not reached it yet (as its poll would have seen the
// write), else in the next cycle. A woken sleeper runs its body as the end of
// that wait would, tests again and may sleep again; so a wake that changes
// nothing costs one poll and no result.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <source_location>

#include "kernel/method.hpp"

namespace kernel {

// The execute time of a sleeper.
inline constexpr double kAsleep = std::numeric_limits<double>::infinity();

// The agents asleep on one kind of change, linked through their sleep fields.
struct SleepList {
  Agent* head = nullptr;
};

// The kernel's sleep lists, by id; ids beyond the table share its lists (a
// shared list only wakes more often). reset() and T_initialize_execution()
// empty them.
inline constexpr std::size_t kSleepLists = 256;
extern SleepList sleep_lists[kSleepLists];
inline SleepList& sleep_list(std::size_t id) { return sleep_lists[id % kSleepLists]; }
void clear_sleep_lists();

// The running pass's next time, null between passes: a new sleeper lowers it
// to the end of its wait, as its wait's execute time would.
extern double* pass_next;

// The running agent, whose one-cycle wait has just begun, sleeps through it.
void fall_asleep(Agent* a, SleepList& l);

// Every sleeper of the list wakes (the list is empty after).
[[gnu::noinline]] void wake_all(SleepList& l);
inline void wake(SleepList& l) {
  if (l.head) [[unlikely]]
    wake_all(l);
}

// An agent ended or destroyed asleep leaves its list.
void leave_sleep_list(Agent* a);

// One sleeper wakes; the sleepers of a list for which `woken(agent)` holds
// wake, the others sleep on.
void wake_one(Agent* a);
template <class Pred>
void wake_where(SleepList& l, Pred woken) {
  for (Agent* a = l.head; a;) {
    Agent* next = a->sleep_next;
    if (woken(static_cast<const Agent*>(a))) wake_one(a);
    a = next;
  }
}

// The pass reaches a sleeper: its cycle count moves on to the first cycle
// after the pass at `now`, where the one-cycle wait of a polling agent
// (period 1) would end.
inline std::uint64_t cycle_after_pass(double now) {
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(now)) + 1;
}

struct SleepUntilChanged : KernelAwaiter {
  SleepList* list;
  bool quiet;
  std::int32_t label;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> self) const noexcept {
    wait_cycles(1, label, self);
    if (quiet && pass_next && running.agent->cycle_time == 1.0) fall_asleep(running.agent, *list);
  }
  void await_resume() const noexcept {}
};

// Waits one cycle; asleep through it, and through the cycles after it until a
// wake, when `quiet` holds: when the body's next cycle would change nothing
// unless a writer that wakes the list changes what it reads. Agents of period
// 1 sleep; others, and any agent outside a pass, wait only.
inline SleepUntilChanged sleep_until_changed(SleepList& list, bool quiet,
                                             std::source_location loc = std::source_location::current()) {
  return {{}, &list, quiet, line_of(loc)};
}

}  // namespace kernel
