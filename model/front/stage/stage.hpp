// The stage agent's pieces: the per-cycle bookkeeping steps of every thread's
// agent, thread 0's core-wide steps and the staging of one fetched group.
#pragma once

#include <cstdint>

#include "kernel/method.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/mapper/decode_select/selection_rules.hpp"

namespace model::stage {

// Runtime-error lines of the stage agent.
inline constexpr std::int32_t kBadStageState = 127540;
inline constexpr std::int32_t kBadFlushAlgorithm = 127541;
inline constexpr std::int32_t kBadDouble = 127542;

// After a flush (fetch state 3 or 6, or a pending flush of the thread) no
// buffer of the ring is used or valid and decode starts afresh.
void empty_after_flush(fetch::Unit& u);
// Completed stores above the thread's total stop the run; else the stores
// waiting for completion are published.
void check_store_queue(const fetch::Unit& u);
// The per-cycle signals of the data cache, the branch unit, completion,
// dispatch and decode that other units raise and the stage agent clears, with
// the branch-issue and miss-request histograms and the copied fetch state.
void clear_cycle_signals(fetch::Unit& u);
// Thread 0: the decode turn of the next cycle.
void mark_decode_turn(fetch::Unit& u);
// The thread's unresolved branch-queue entries, as dispatch weighs them.
void count_open_branches(fetch::Unit& u);
// The per-thread decode, completion-wait and buffer-hold histograms, and the
// carry of the branch history into the next cycle.
void count_thread_histograms(fetch::Unit& u);
// The end of every cycle: the buffer counts the decode selection reads, four
// cycles delayed, with a speculative count of 1 for a recent fetch.
void publish_buffer_counts(fetch::Unit& u);

// Thread 0's core-wide steps, in this order around the statistics step: the
// fetch turn (and the logjam word cleared) before it; after it the rotation
// of the L1.5's instruction-touch slot, the delayed flushes (called only
// while the mapper has some) and the delayed load-miss-queue view, which
// shows the queue as it was delay_lmq_info cycles earlier (any delay: its
// ten-slot ring takes it modulo 10; of an entry not in use then it shows only
// using_ 0).
void start_core_steps(fetch::Unit& u);
void rotate_touch_slot(fetch::Unit& u);
kernel::Task<> inspect_delayed_flushes(kernel::Ctx c);
void delay_lmq_view(fetch::Unit& u);
// The view's one reader is the decode selection: the one-thread build, which
// selects no thread, keeps no view.
inline constexpr bool kLmqViewRead = decode_select::kSelection.selection != decode_select::Selection::kNone;
// Stages the group at stager_count when its instructions have arrived. The
// caller tests kernel::failed() after it.
void stage_next_group(kernel::Ctx c);

}  // namespace model::stage
