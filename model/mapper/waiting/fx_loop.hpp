// The FX/LS issue wait loop's shared words and its phases: each phase is a
// helper run in the operation's agent that waits cycle by cycle and tells the
// loop where to go on. The loop itself makes every hand-over, so the frame
// chain stays one frame deep across rejects.
#pragma once

#include <cassert>
#include <cstdint>

#include "kernel/method.hpp"
#include "model/common/stall_counts.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/completion/real_tags.hpp"
#include "model/mapper/operands/built_calls.hpp"
#include "model/mapper/operands/operand_records.hpp"
#include "model/mapper/rename/sar_reads.hpp"

namespace model::waiting {

using operands::Cycle;

// Where the loop goes on after a phase.
enum Next : std::int64_t {
  kGoOn = 0,          // the next phase in order
  kIssue = 1,         // selected: the issue bookkeeping
  kFlushed = 2,       // flushed: the queue entry is released, the agent ends
  kQueueNoWait = 3,   // the queue wait from its look at the mailbox, without waiting
};

inline Mail_tag* mailbox_of(const inst& op) { return static_cast<Mail_tag*>(op.mailbox.addr); }

// The pointer as a value of one step of a wait loop's cycle, opaque to the
// optimiser and never moved out of the step: the loop's own pointers live in
// its frame, and each use of them there is a load again after any store. A
// step that takes its pointers through this keeps them in registers.
template <class T>
[[gnu::always_inline]] inline T* step_local(T* p) {
  asm volatile("" : "+r"(p));
  return p;
}

// A `go` word outside 2..9 means the operation was selected.
inline bool selected(std::int64_t go) { return go < 2 || go > 9; }

// The eligibility counter of the operation's queue half; operations of the
// reissue queue are not counted.
void add_eligible(mapper& map, const inst& op, std::int64_t n);

// One more waiting cycle for stall reason k in the operation's GCT entry, in
// the row its dispatch noted (`id & 15`, as every stall count takes it).
inline void count_stall(mapper& map, const inst& op, int k) {
  raise_stall_count(map, op.cmpl_index, op.id & 15, k);
}

// The index of the operation's entry in its half of the FX/LS queue, or -1.
int queue_entry(const mapper& map, const inst& op);

// Stops the run unless the mailbox belongs to the operation (`where` is
// "enter" or "issue").
void check_mailbox(const mapper& map, inst& op, const char* where);

// The refresh after each wait: the queue tags, and with `cache` the
// register-cache state. With FlushTest the flush test follows: true for a
// flushed operation, whose queue entry the waiting operation's end releases.
// Inline: every waiting cycle of every phase runs it, with the context's
// mapper and operation as the loop keeps them (`map`, `op`), which spares
// deriving them from a copy of the context; the context itself is copied
// only for a call that has work, and the failure test only follows a call
// that ran a step that can fail. No failure is pending when the refresh
// starts (it opens a waiting cycle after a wait, a body's entry or a step,
// and a callee that fails stops the body at its step): told so, the
// compiler drops the caller's failure test where the refresh called nothing.
// CacheCheck is the register-cache step's in-line body, given `args` after
// the operation.
template <bool FlushTest, auto CacheCheck, class... Args>
[[gnu::always_inline]] inline bool refresh_with(const kernel::Ctx& c, mapper* map, const inst* op, bool cache,
                                                const Args&... args) {
  assert(!kernel::failed());
  if (kernel::failed()) __builtin_unreachable();
  if (run_built_with<methods::mapper::get_real_tag_inst, &get_real_tag, &get_real_tag_of>(c, *map, *op) &&
      kernel::failed())
    return false;
  if (cache &&
      run_built_with<methods::mapper::check_reads_amc_inst, &check_reads_amc, CacheCheck>(c, *op, args...) &&
      kernel::failed())
    return false;
  if constexpr (FlushTest) {
    Flush_tag& flush = map->flush[op->trace];
    if (flush.on == 0 || (operands::cyc(op->id) <= operands::cyc(flush.id) && op->id != 0)) return false;
    map->reject[op->trace].on = 0;
    return true;
  }
  return false;
}
template <bool FlushTest>
[[gnu::always_inline]] inline bool refresh_at(const kernel::Ctx& c, mapper* map, const inst* op, bool cache) {
  return refresh_with<FlushTest, &check_reads_amc_of>(c, map, op, cache);
}
// The same with the flush test for a wait that keeps the operation's filled
// source slots (filled_slots): the register-cache step visits only those.
[[gnu::always_inline]] inline bool refresh_filled(const kernel::Ctx& c, mapper* map, const inst* op,
                                                  unsigned filled) {
  return refresh_with<true, &check_filled_reads_amc>(c, map, op, true, filled);
}
template <bool FlushTest>
bool refresh(kernel::Ctx c, bool cache) {
  return refresh_at<FlushTest>(c, c.self<mapper>(), c.data<inst>(), cache);
}
inline constexpr auto refresh_only = &refresh<false>;
inline constexpr auto refresh_flushed = &refresh_at<true>;

// The groups a GCT entry can hold: its first and one merged into it (the
// merge test refuses an entry that holds two). The member slots past them
// keep the 0 a fresh entry's fill writes.
inline constexpr int kGroupsPerEntry = 2;

// True when the operation's GCT entry holds its thread's next-to-complete
// group, the one group whose oldest unfinished member the next-to-finish
// checks favour (an empty member slot, gid 0, holds none). Only the slots a
// group can take are read: the queue wait asks every cycle.
inline bool in_ntc_group(const mapper& map, const inst& op, std::int64_t gtag) {
  if (gtag == 0) return false;
  const Gid_tag* slots = map.cmpl[op.cmpl_index].sub_gid;
  for (int s = 0; s < kGroupsPerEntry; ++s)
    if (slots[s].gid == gtag) return true;
  return false;
}
inline bool in_ntc_group(const mapper& map, const inst& op) {
  return in_ntc_group(map, op, map.complete[op.trace].cur_gtag);
}

// The bodies of the methods check_ntf_waiting (the next-to-finish operation's
// result-bus exemption, true when this call set it) and test_fx_issue (whether
// the operation may issue now), for the queue wait to call as functions.
bool check_ntf_waiting(kernel::Ctx c);
bool test_fx_issue(kernel::Ctx c);

// The bodies of the readiness census's probe test_fx_ready (the issue test in
// probe mode) and of the simple-operation predicate under its two names
// (test_fx_issue_simple 0, test_fx_issue_2_ls 1), for the census to run in
// its own context.
bool test_fx_ready(kernel::Ctx c);
// Whether the census's probes may take their short ways in this cycle
// (probe_fails_sources, probe_sources.hpp): the tests before the source test
// that are the same for every operation pass silently, and test_fx_ready and
// the unit-busy test are the built ones.
bool unwritten_probes_apply(const mapper& map);
// The unit-busy code that test_fx_ready's body leaves in `b` for entry e of
// queue half `fxu`: the rest of a probe that a short way took. It reads the
// units' and result buses' tables, which no probe writes, and the entry's
// head.
void leave_unit_busy_code(const mapper& map, inst& op, const Fx_slot_tag& e, std::int64_t fxu, Cycle now);
template <int Name>
bool simple_fixed_point(kernel::Ctx c);

// The phases that wait.
kernel::Task<std::int64_t> shadow_load_wait(kernel::Ctx c);
kernel::Task<std::int64_t> dispatch_window(kernel::Ctx c);
kernel::Task<std::int64_t> queue_wait(kernel::Ctx c, bool no_wait);

// The swap watch: one pass over the sources (1 when a swap holds the
// operation, minus a source line for a value with no rule, else 0), and the
// wait a nonzero pass starts, with that pass's answer.
std::int64_t watch_sources(kernel::Ctx c);
kernel::Task<std::int64_t> swap_watch(kernel::Ctx c, std::int64_t held);

// After a reject: the retry decisions (the next-to-finish and next-to-complete
// checks, the targets' producer class, the reject count), never waiting; the
// spin of a reject that asked for `retry_issue` (2 or more) cycles of delay;
// then, for an operation held by a translation miss or the load-miss queue,
// the holds.
void retry_decisions(kernel::Ctx c);
kernel::Task<std::int64_t> spin(kernel::Ctx c);
inline bool holds_apply(const inst& op) { return op.rejected_trans2 != 0 || op.lmq_hold != 0; }
kernel::Task<std::int64_t> holds(kernel::Ctx c);

// The issue bookkeeping of a selected operation, around its power log and its
// dependent-load write: the issue stamps, the side and pipe the issue code
// names, the issue time.
void begin_issue(mapper& map, inst& op);
void take_issue_code(mapper& map, inst& op);
void end_issue(mapper& map, inst& op);

}  // namespace model::waiting
