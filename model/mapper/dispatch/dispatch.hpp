// What the dispatch methods share: the objects an operation's dispatch reaches
// from the mapper, the operation's unit class and flush state, the debug gates
// and the stop of an index that lies outside its table.
#pragma once

#include <cassert>
#include <coroutine>
#include <cstdint>
#include <cstdio>
#include <source_location>
#include <type_traits>

#include "kernel/method.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "kernel/structures.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::dispatch {

constexpr bool kOneThread = CORVANE_THREADS == 1;
constexpr bool kFourThreads = CORVANE_THREADS == 4;

constexpr std::int64_t kNoRegister = 900;         // register numbers from here on name no register
constexpr std::int64_t kLastMilestoneId = 699999999;    // dispatch milestones are written up to this id
constexpr std::int64_t kSampleOwnThread = 9999;         // the delay rings' sampling mode of one thread
constexpr std::int64_t kRingSize = 2000;          // a thread's instruction ring
constexpr std::int64_t kFirstBranchSlot = 6;      // decode places a group's branches from this slot on

// The current cycle as a model word.
inline std::int64_t now() { return static_cast<std::int64_t>(cycle()); }

// A printf argument for a model word: its low 32 bits as a signed number, as
// the debug and error lines print every word.
inline int w(std::int64_t v) { return static_cast<int>(v); }

// Bits 28-31 of the type word: 0 vector and others, 1 branch and condition
// register, 2 floating point, 4 fixed point, 8 load-store.
inline std::int64_t unit_class(const inst& op) { return (op.etype >> 28) & 0xF; }

inline bool has(std::int64_t word, std::int64_t bits) { return (word & bits) == bits; }

// The thread-group half of a pool or cache dimension (one half with one thread).
inline int half(std::int64_t group) { return kOneThread ? 0 : static_cast<int>(group & 1); }

// The objects one dispatch step works on. A dispatch step runs on the mapper
// with an operation's record as its agent's data, so neither header is null:
// told so, the compiler finds the mapper and the operation at a fixed offset
// from them instead of testing for null.
struct Dispatch {
  mapper* map;
  Header* map_header;
  inst* op;
  stat_* st;

  explicit Dispatch(Header* object, Header* data)
      : map(static_cast<mapper*>(user_part(present(object)))),
        map_header(object),
        op(static_cast<inst*>(user_part(present(data)))),
        st(deref<stat_>(map->stat_)) {}

  static Header* present(Header* h) {
    assert(h != nullptr);
    __builtin_assume(h != nullptr);
    return h;
  }

  int t() const { return static_cast<int>(op->trace); }
  L1Dcache* dcache() const { return deref<L1Dcache>(map->dcache); }
  // The operation's dispatch-group record (set when it was logged).
  Grup_tag* group() const { return static_cast<Grup_tag*>(op->my_grup.addr); }
  // The thread has an open flush that the operation lies behind: its id is
  // above the flush point (unsigned) or 0.
  bool flushed() const {
    return flush_covers(map->flush[t()], op->id);
  }
  // Points one of the operation's model pointers at a word of the mapper.
  void point(FatPtr& slot, void* target) const { ptr_assign(&slot, header_of(op), target, target ? map_header : nullptr); }
};

// The slots of the dispatch-delay rings (slot = cycle mod this).
inline constexpr std::int64_t kDelaySlots = std::extent_v<decltype(mapper::delay_fpscr_used)>;

// A viewer milestone of an operation at dispatch (ids 1 to 699999999).
inline void dispatch_milestone(std::int64_t value, const inst& op) {
  if (op.id <= kLastMilestoneId) op_milestone(value, op);
}

// Raises dispatch-stall column k of the operation's thread and of the
// all-threads row.
inline void count_stall(stat_& st, const inst& op, int k) {
  ++st.DISPATCH[op.trace][k].count;
  ++st.DISPATCH[all_threads_row()][k].count;
}

// A recorded cycle has been reached: t <= now, as unsigned words.
inline bool reached(std::int64_t t) { return static_cast<std::uint64_t>(t) <= cycle(); }

// A step that is a runtime error (code 15, at the line of the step) when the
// operation reaches a method that reads its group record without one.
struct GroupRecord : kernel::KernelAwaiter {
  bool present;
  std::int32_t line;
  bool await_ready() const noexcept { return present; }
  void await_suspend(std::coroutine_handle<>) const noexcept { kernel::fail_body(15, line); }
  void await_resume() const noexcept {}
};
inline GroupRecord group_record(const Dispatch& d, std::source_location loc = std::source_location::current()) {
  return {{}, d.group() != nullptr, kernel::line_of(loc)};
}
// The same step in a body that never waits: false after the runtime error,
// and the body returns at once.
inline bool has_group_record(const Dispatch& d, std::source_location loc = std::source_location::current()) {
  if (d.group() != nullptr) [[likely]]
    return true;
  kernel::fail_body(15, kernel::line_of(loc));
  return false;
}

// A debug line's gate: the build prints scroll lines, the cycle lies in the
// print window and the switch holds.
inline bool debug(const stat_& s, bool on) { return on && in_print_window(s); }

// Stops the run on an index that lies outside its table: the line names the
// operation, its thread, the table and the index.
[[noreturn]] void index_stop(const inst& op, const char* table, std::int64_t index);
// The same stop for a member of a dispatch group, named by its own id, thread
// and slot.
[[noreturn]] void index_stop(const Op_tag& member, const char* table, std::int64_t index);

// Ends the run after a consistency line (printed by the caller).
[[noreturn]] void stop_run();

}  // namespace model::dispatch
