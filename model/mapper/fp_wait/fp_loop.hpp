// The FP/VSX issue wait loop's shared words and its phases: each phase is a
// helper run in the operation's agent that waits cycle by cycle and tells the
// loop where to go on. The loop itself makes every hand-over, so a pipe that
// re-enters it after a reject replaces the frame and the chain never grows.
#pragma once

#include <cassert>
#include <cstdint>

#include "kernel/method.hpp"
#include "model/mapper/fp_wait/place_hint.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/built_calls.hpp"
#include "model/mapper/operands/operand_records.hpp"
#include "model/mapper/rename/sar_reads.hpp"

namespace model::fp_wait {

using operands::Cycle;

// Where the loop goes on after a phase.
enum Next : std::int64_t {
  kGoOn = 0,     // the next phase in order
  kIssue = 1,    // selected (or the bypass won): the issue
  kFlushed = 2,  // flushed: the flush exit
};

// The slot-lost messages of the slot search, one per place of the loop.
inline constexpr const char* kSlotLost = "1 issue slot dispeared %d";
inline constexpr const char* kWindowSlotLost = "11 issue slot dispeared %d";
inline constexpr const char* kTailSlotLost = "vmx's fp issue slot dispeared %d time %f ";
inline constexpr const char* kFirstWaitSlotLost = "vmx's 4 fp issue slot dispeared %d time %f ";
inline constexpr const char* kSwapWaitSlotLost = "vmx's 6 fp issue slot dispeared %d time %f ";

// Prints `lost` (with the id and the time) and stops the run.
[[noreturn]] void slot_lost(const inst& op, const char* lost);

// The operation's FP queue slot, the first by index: its index goes to `x`.
// Without one, `lost` is printed (with the id and the time) and the run stops.
// Inline: the look after each wait searches it.
inline Fp_slot_tag& own_slot(mapper& map, inst& op, const char* lost) {
  const int x = PlaceHint::first_place(map, op.id, op.trace);
  if (x < 0) [[unlikely]]
    slot_lost(op, lost);
  op.x = x;
  return map.fp_slot[x];
}

// The flush test of a waiting operation.
inline bool flushed(const mapper& map, const inst& op) { return flush_covers(map.flush[op.trace], op.id); }

// The look after each wait, for the loop's own mapper and operation: the
// register-cache state, the slot search and the flush test. True when
// flushed. It never waits: a plain step, with its register-cache check run by
// id at once. Inline: every waiting cycle of every phase runs it, and nearly
// every register-cache check finds nothing to do. Every look follows a wait,
// so no failure is pending when it starts, and the failure test follows only
// a check that re-pointed a source (or ran by id). CacheCheck is the
// register-cache check's in-line body, given `args` after the operation.
template <auto CacheCheck, class... Args>
[[gnu::always_inline]] inline bool look_with(const kernel::Ctx& c, mapper* map, inst* op, const Args&... args) {
  assert(!kernel::failed());
  if (kernel::failed()) __builtin_unreachable();
  if (run_built_with<methods::mapper::check_reads_amc_inst, &check_reads_amc, CacheCheck>(c, *op, args...) &&
      kernel::failed())
    return false;
  own_slot(*map, *op, kSlotLost);
  return flushed(*map, *op);
}
[[gnu::always_inline]] inline bool look_flushed(const kernel::Ctx& c, mapper* map, inst* op) {
  return look_with<&check_reads_amc_of>(c, map, op);
}
// The same for a wait that keeps the operation's filled source slots
// (filled_slots): the register-cache check visits only those.
[[gnu::always_inline]] inline bool look_filled_flushed(const kernel::Ctx& c, mapper* map, inst* op,
                                                       unsigned filled) {
  return look_with<&check_filled_reads_amc>(c, map, op, filled);
}

// One more waiting cycle for stall reason k.
inline void count_stall(mapper& map, const inst& op, int k) { add_stall(map, op, k); }

// The phases.
kernel::Task<std::int64_t> bypass_window(kernel::Ctx c);
kernel::Task<std::int64_t> retry_and_swaps(kernel::Ctx c);
kernel::Task<std::int64_t> reject_spin(kernel::Ctx c);
kernel::Task<std::int64_t> queue_wait(kernel::Ctx c);

}  // namespace model::fp_wait
