// The fixed-point operation pipes: what the steps of one execution share. An
// operation runs on the fixed-point pipe of its side (FXU), the fixed-point
// pipe on the load-store side (FX/LS) or the store-data port of the
// load-store pipe (LS); its record carries the pipe in fx_on_lsu.
#pragma once

#include <cstdint>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"

namespace model::fx {

enum class Pipe : std::int64_t { Fxu = 0, FxLs = 1, Ls = 2 };

inline constexpr bool kShortPipe = CORVANE_THREADS == 4;  // no pipe cycle 2, one cycle earlier from there on

// From the issue on a load-store pipe to the cycle of its result bus: the
// write-back a load or a fixed-point operation claims at issue, and the cycle
// the store address pipe checks at address generation, which a same-side
// issue of the cycle before or after never claims.
inline constexpr std::int64_t kLsuWriteBack = kShortPipe ? 2 : 3;

// The cycles of an execution, as the activity and flush counters tell them
// apart: the pipe steps, then the waits without one.
enum class Cycle {
  Pipe1,
  Pipe2,
  Pipe3,
  Pipe45,
  Exec,
  ExtraLs,      // the extra load-store cycle after the execution
  FinishDelay,  // the first finish-delay cycle and the mtmsr hold
  UnitRejectWait,  // the waiting cycles of rejects R1 to R3
  LsuRejectWait,   // the waiting cycles of rejects R5 to R7
  Quiet,           // the delay to completion and the completion wait
};

// The records of one execution, from the method's context.
struct View {
  fx_unit* unit;
  inst* op;
  mapper* map;
  stat_* st;
  L1Dcache* l1;

  explicit View(kernel::Ctx c)
      : unit(c.self<fx_unit>()),
        op(c.data<inst>()),
        map(deref<mapper>(unit->cmpl)),
        st(deref<stat_>(unit->stat_)),
        l1(deref<L1Dcache>(unit->dcache)) {}

  Pipe pipe() const { return static_cast<Pipe>(op->fx_on_lsu); }
  bool on_fxu() const { return op->fx_on_lsu == 0; }
  bool simple() const { return op->complex == 0; }
  // The unit the pipe runs on: an operation from the LSQA keeps its LSQA side.
  std::int64_t side() const { return unit_of_side(op->myside); }
  std::int64_t now() const { return static_cast<std::int64_t>(cycle()); }
  // Execution cycles; an ebusy of 0 runs as 1 (the count-down would wrap).
  std::int64_t busy() const { return op->ebusy == 0 ? 1 : op->ebusy; }
  bool flushed() const { return flush_covers(map->flush[op->trace], op->id); }
  // The context's object and agent data, found from the records (which a
  // context with both gives: no null test).
  Header* object() const {
    __builtin_assume(unit != nullptr);
    return header_of(unit);
  }
  Header* data() const {
    __builtin_assume(op != nullptr);
    return header_of(op);
  }
};

// Counters of the pipes' activity rows (0 a normal cycle, 1 a rejected one, 2
// a flushed one). The rows of a normal cycle are power rows: they are counted
// only when `power` says a report of the run reads them
// (fetch_stats::power_rows_read); the register-read counts always are.
void count_activity(View& v, Cycle k, bool power);
void count_flushed(View& v, Cycle k);

// The pipe step of a pipe, execution, extra or first finish-delay cycle: the
// activity count (`power` as there) and stage + 1. True when the operation was
// flushed: the caller runs flush_test, which gives back what it holds, and
// hands it to the common end.
bool pipe_step(View& v, Cycle k, bool power);

// The flush test of a cycle of the kind k, and the release of a flushed
// operation; true when it was flushed. The steps of every cycle test
// View::flushed() first, which needs no call.
kernel::Task<bool> flush_test(kernel::Ctx c, Cycle k);

// The milestone of pipe cycle 1, by side and pipe (FXU, FX/LS, LS).
inline constexpr std::int64_t kPipe1Milestones[2][4][3] = {
    {{10, 1001, 1005}, {11, 1002, 1006}, {18, 1003, 1007}, {19, 1004, 1008}},
    {{10, 21, 12}, {11, 22, 13}, {18, 23, 24}, {19, 26, 25}},  // four-thread build
};
inline std::int64_t pipe1_milestone(std::int64_t side, Pipe p) {
  return kPipe1Milestones[kShortPipe][side][static_cast<int>(p)];
}

enum class Reject { R1, R2, R3, R4, R5, R6, R7 };

// Where a rejected operation goes on: back to its issue queue, or to the
// common end when a flush came during the reject's wait.
inline MethodId after_reject(bool flushed) {
  return flushed ? methods::mapper::clear_and_die_inst : methods::mapper::await_fx_issue_inst;
}

// A reject: its counters and actions, its stall charge and its waiting cycles
// up to the hand-back cycle, with the retry values set. True when a flush
// ended it during the wait (the operation is released; the caller hands it
// to the common end), false when it goes back to its issue queue.
kernel::Task<bool> reject(kernel::Ctx c, Reject r);

// The statistics of the issue, finish and completion of an operation. The
// issue's pipe counts (count_pipe_issue: the unit tables, the issue throttle,
// the dispatch bypass) are what the store-data pipe shares; count_issue adds
// the branch-register and complex-class counts of a fixed-point operation.
void count_issue(kernel::Ctx c);
void count_pipe_issue(kernel::Ctx c);
void count_finish(kernel::Ctx c);
void count_completion(kernel::Ctx c);

// The finish and issue cycles in the operation's completion-trace slot, and
// the execution-time counts of a completing operation (in the column of its
// pipe: 2 the fixed-point pipes, 1 the store pipe).
void record_cmpl_trace_slot(const View& v);
void count_execution_times(const View& v, std::int64_t column = 2);

// The completion of an operation: its first steps (the context-switch count
// and the completion logs), and its end: GPR_POST_FIN back and the
// register-cache castout check (start_leaving), then, kLeaveDelay cycles later,
// the cache update, the release of older renames and the end record
// (finish_leaving), after which the caller ends its agent.
void log_completion(kernel::Ctx c);
inline constexpr std::int64_t kLeaveDelay = 3;
void start_leaving(kernel::Ctx c);
void finish_leaving(kernel::Ctx c);

// The rules of the context-synchronising and performance-monitor operations
// at the fixed points of the pipe.
bool is_system_call(const inst& op);                  // scv, rfscv: then, in pipe cycle 3,
kernel::Task<> system_call_flush(kernel::Ctx c);      // the flush of the younger groups
void count_mtspr(View& v);                             // pipe cycle 3
void release_mf_xer_id(const View& v);                 // execution start
bool system_call_flush_ends(const inst& op);          // every execution cycle: then end_flush
kernel::Task<> end_flush(kernel::Ctx c);
bool holds_for_mtmsr(inst& op);                       // first finish-delay cycle: the hold count set; then
kernel::Task<bool> hold_mtmsr(kernel::Ctx c);          // for an mtmsr, the hold; true when flushed
void block_completion_after_mtmsr(View& v);            // completion

}  // namespace model::fx
