// The completion agent of a dispatched group (mapper::completion_bb): what its
// steps share. The agent runs on the mapper with the group's bb record.
#pragma once

#include <cstdint>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/group_wait.hpp"
#include "model/common/operation.hpp"
#include "model/mapper/completion/serializer_queue.hpp"

namespace model::completion {

inline constexpr bool kFourThreads = CORVANE_THREADS == 4;  // no GCT positions, no sync or castout holds
inline constexpr std::int64_t kGroupsPerCycle = CORVANE_THREADS == 1 ? 1 : 2;
inline constexpr std::int64_t kNoNextToFinish = 999;
inline constexpr std::int64_t kFreeNextStep = 1111;  // cmpl_sub_index of a group whose entry is freed next
inline constexpr std::int64_t kTogetherFlag = 0x4000;  // issue_flag: completes together with the next group

// Charge codes of the CPI stack.
inline constexpr std::int64_t kChargeRule = 10;        // held by a completion rule
inline constexpr std::int64_t kChargeCompletion = 11;
inline constexpr std::int64_t kChargeNoFinisher = 12;  // held (or flushed) without a next-to-finish member

// The records of the agent, from its context.
struct Group {
  mapper* map;
  bb* b;
  stat_* st;
  L1Dcache* l1;

  explicit Group(kernel::Ctx c)
      : map(c.self<mapper>()), b(c.data<bb>()), st(deref<stat_>(map->stat_)), l1(deref<L1Dcache>(map->dcache)) {}

  Cmpl_tag& entry() const { return map->cmpl[b->cmpl_index]; }
  Thread_complete_tag& thread() const { return map->complete[b->trace]; }
  Flush_tag& flush() const { return map->flush[b->trace]; }
  std::int64_t now() const { return static_cast<std::int64_t>(cycle()); }
  std::int64_t count() const { return entry().count[b->cmpl_sub_index].count; }
  bool flushed() const { return flush_covers(flush(), b->id); }
};

// The thread's completion serializer is free: the group waiting for it that
// runs first after the releasing agent (of ticket `releaser`) wakes.
inline void free_serializer(Thread_complete_tag& t, std::int64_t thread, std::uint64_t releaser) {
  t.serializer = 0;
  serializer_queue[thread].wake_first_after(thread, releaser);
}

// Whether gct_line writes lines of the level now: a caller that runs every
// cycle tests it first, sparing the line's arguments.
inline bool gct_lines_on(const stat_& st, int level) { return st.gct_debug >= level && in_print_window(st); }

// Writes a debug line of the GCT family to standard error.
[[gnu::format(printf, 1, 2)]] void write_gct_line(const char* format, ...);

// A debug line of the GCT family, written when gct_debug is at least level
// and the cycle lies in the print window (scroll builds only). The test is
// made in line: a line left unwritten costs its caller no call.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wgcc-compat"  // the format check of a variadic template
template <class... Args>
[[gnu::format(printf, 3, 4)]] void gct_line(const stat_& st, int level, const char* format, Args... args) {
  if (gct_lines_on(st, level)) [[unlikely]]
    write_gct_line(format, args...);
}
#pragma clang diagnostic pop

// Sets the charge code in u and charges the thread's CPI stack.
void charge(kernel::Ctx c, std::int64_t code);

// Counts one held cycle of the group.
inline void count_hold(const Group& g) {
  ++g.st->grup_cmpl_stall[g.b->trace].count;
  ++g.st->POWER_CMPL[g.b->trace][2].count;
  g.entry().castout_needed = 0;
}

// Finds the group's next-to-finish member: the unfinished member of its
// sub-group with the smallest id that is not known to finish by now.
void find_next_to_finish(Group& g);

// The flushed group's share of its GCT entry, freed with its last group.
void free_flushed_entry(Group& g);

// The reason of the last completion (or flush) from y.
void update_last_reason(Group& g);

// Starts the fetch unit's agent that charges the cycles of an empty GCT;
// u tells it whether the entry held a member finished with code 501.
void start_empty_gct_charge(kernel::Ctx c, bool flushed);

// What one pass of the completion checks finds.
enum class Checked : std::uint8_t { held, passed, flushed };

// One pass of the completion checks: whether the group may complete in this
// cycle, or is flushed (and then leaves by leave_flushed_holding).
Checked completion_checks(kernel::Ctx c);

// The exit of a flushed group that holds its thread's serializer: the held
// cycle is charged, the serializer released and the agent ended.
kernel::Task<> leave_flushed_holding(kernel::Ctx c);

// At the normal end of a run: waits while stores still drain into the nest,
// then stops the run, naming it, when anything the run took is still held.
kernel::Task<> check_run_end(kernel::Ctx c);

}  // namespace model::completion
