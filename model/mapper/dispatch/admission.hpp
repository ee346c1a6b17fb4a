// What the admission tests of a dispatch group share: the booking of a failed
// test before the reject, the hand-off of an op whose hold will last to its
// thread's dispatch-hold flush, and the end of an op found flushed.
#pragma once

#include <cstdint>
#include <source_location>
#include <utility>

#include "kernel/method.hpp"
#include "model/front/fetch_stats/sampling.hpp"
#include "model/mapper/dispatch/dispatch.hpp"
#include "stats/report_gates.hpp"

namespace model::dispatch {

// A failed test's row: its logjam reason code (0: a row without code, whose
// method has booked its own reason), dispatch-stall column and milestone (0:
// none).
struct RejectRow {
  std::int64_t code;
  int column;
  std::int64_t milestone;
};
inline constexpr RejectRow kOwnReason{0, 0, 0};

// A failed test the reject may retry itself: true while the test still
// fails. Given for a test whose caller, when the reject answers true, checks
// for a flush and retries that test first, with nothing before it written or
// tested and nothing after the reject lowered: a retry that fails again books
// the row and calls the reject again, which the reject then does in its own
// frame, without the return and the new call.
using StillFails = bool (*)(const Dispatch&);

// Books the failed test and sub-calls the dispatch reject, which waits a
// cycle; its answer says whether the caller repeats the test (true) or gives
// up the attempt (false). It does not return for an op flushed meanwhile.
// With a repeat, the reject answers once the test passes.
kernel::SlotCall<bool> reject(const Dispatch& d, const RejectRow& row, StillFails repeat = nullptr,
                              std::source_location loc = std::source_location::current());

// What a reject books of its failed test before the reject's body runs.
inline void book_reject(const Dispatch& d, const RejectRow& row) {
  inst& op = *d.op;
  ++op.dispatch_held;
  if (row.code == 0) {
    d.st->in_dispatch_path_time = now() + 1;
  } else {
    d.map->test_grup_logjam = row.code;
    if (row.milestone != 0) dispatch_milestone(row.milestone, op);
    count_stall(*d.st, op, row.column);
  }
}

// The repeat the call now starting was given: its test, or null, and the
// row, read only with a test (a repeat's row outlives the reject). A call by
// id carries no argument: every reject of a build whose reject answers true
// writes it, and the reject's body takes it as it starts.
struct RejectRepeat {
  const RejectRow* row;
  StillFails still_fails;
};
inline RejectRepeat next_reject_repeat{nullptr, nullptr};
inline RejectRepeat take_reject_repeat() { return std::exchange(next_reject_repeat, {nullptr, nullptr}); }

// The reject's step of the balance-flush decision (check_balance_flush with
// op.x 0: the reject's record and the start of the decision) as a function
// in the reject's context; false, having done nothing, when a test put
// another method in its place.
bool record_balance_reject(kernel::Ctx c);

// Continues as the thread's dispatch-hold flush with the hold code: the op's
// dispatcher is freed and the reason words of its test are cleared first.
kernel::SlotTransfer hold_flush(const Dispatch& d, std::int64_t code, std::int64_t mapper::*test_flag,
                                std::source_location loc = std::source_location::current());

// The dispatch trace line "id <id> trace <thread> <what> at <time>" under
// gct_debug above 1; the switch is tested in line, the line printed apart.
void print_trace_line(const Dispatch& d, const char* what);
inline void trace_line(const Dispatch& d, const char* what) {
  if (debug(*d.st, d.st->gct_debug > 1)) [[unlikely]]
    print_trace_line(d, what);
}

// Whether the group's leader passes the scoreboard and drain tests, as the
// test by id would answer without a hold (its writes made): the admission
// then need not call it. False when a test put another method in its place.
bool scoreboards_pass(const Dispatch& d);

// Marks the op's group slot with the value in the dispatch-stage slot table
// and, for a floating-point op or a fixed-point or load-store op that is no
// store, in its unified-queue side's table; slots beyond the tables get no
// mark. The marks live for one cycle and only the power rows' sampling reads
// them, so a run that reads no power row is given none (a new reader of the
// tables takes them in every run). The test reads `st`, d's statistics
// object as the caller keeps it: a held op's cycle reads no line of d.
void set_stage_slot(const Dispatch& d, std::int64_t value);
inline void mark_stage_slot(const Dispatch& d, const stat_& st, std::int64_t value) {
  if (fetch_stats::power_rows_read(st, stats::access_code_given())) set_stage_slot(d, value);
}

// Blocks dispatch in the next cycle: the virtual LRQ/SRQ room was short.
void block_next_cycle(const Dispatch& d);

// Continues as the end of a dispatch that goes no further.
kernel::SlotTransfer end_dispatch(const Dispatch& d, std::source_location loc = std::source_location::current());

}  // namespace model::dispatch
