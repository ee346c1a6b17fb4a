// The FX/LS issue wait loop's shared words and its phases: each phase is a
// helper run in the operation's agent that waits cycle by cycle and tells the
// loop where to go on. The loop itself makes every hand-over, so the frame
// chain stays one frame deep across rejects.
#pragma once

#include <cstdint>

#include "kernel/method.hpp"
#include "model/mapper/operands/operand_records.hpp"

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

// A `go` word outside 2..9 means the operation was selected.
inline bool selected(std::int64_t go) { return go < 2 || go > 9; }

// The eligibility counter of the operation's queue half; operations of the
// reissue queue are not counted.
void add_eligible(mapper& map, const inst& op, std::int64_t n);

// One more waiting cycle for stall reason k in the operation's GCT entry.
inline void count_stall(mapper& map, const inst& op, int k) {
  ++map.cmpl[op.cmpl_index].stall_reason[op.id % 16].why[k].count;
}

// The index of the operation's entry in its half of the FX/LS queue, or -1.
int queue_entry(const mapper& map, const inst& op);

// Stops the run unless the mailbox belongs to the operation (`where` is
// "enter" or "issue").
void check_mailbox(const mapper& map, inst& op, const char* where);

// The refresh after each wait: the queue tags, and with `cache` the
// register-cache state. With FlushTest the flush test follows: true for a
// flushed operation, whose queue entry the waiting operation's end releases.
template <bool FlushTest>
bool refresh(kernel::Ctx c, bool cache);
inline constexpr auto refresh_only = &refresh<false>;
inline constexpr auto refresh_flushed = &refresh<true>;

// The phases.
kernel::Task<std::int64_t> shadow_load_wait(kernel::Ctx c);
kernel::Task<std::int64_t> dispatch_window(kernel::Ctx c);
kernel::Task<std::int64_t> swap_watch(kernel::Ctx c);
kernel::Task<std::int64_t> retry_and_holds(kernel::Ctx c);
kernel::Task<std::int64_t> queue_wait(kernel::Ctx c, bool no_wait);
kernel::Task<std::int64_t> issue_bookkeeping(kernel::Ctx c);

}  // namespace model::waiting
