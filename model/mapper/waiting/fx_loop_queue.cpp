// The FX/LS wait loop's queue wait: back in the queue after a reject, the
// operation looks at its mailbox once a cycle until a selector's issue code
// is there, and meanwhile polls its sources for the readiness counts.
#include <cassert>
#include <cstddef>
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/operands/source_test.hpp"
#include "model/mapper/operands/unwritten_source.hpp"
#include "model/mapper/waiting/fx_loop.hpp"
#include "model/mapper/waiting/own_test.hpp"
#include "model/meta/record_lines.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::waiting {

using namespace kernel;
using namespace operands;

namespace {

void print_return(const stat_& st, const inst& op, const Mail_tag& mail) {
  if (shows(st, st.issue_debug != 0))
    std::fprintf(stderr, "load %d trace %d prefetch %d go %d is going back to the issue queue at %f\n", as_int(op.id),
                 as_int(op.trace), as_int(op.prefetch), as_int(mail.go), time_now());
}

// A rejected operation goes back to the queue, eligible again.
void return_to_queue(mapper& map, inst& op, Mail_tag& mail) {
  const stat_& st = stat_of(map);
  print_return(st, op, mail);
  mail.go = 2;
  print_return(st, op, mail);
  add_eligible(map, op, 1);
  op.retry_issue_type = 0;
  op.retry_issue = 0;
  op.fx_exe_time = 0;
  if (op.rq != 0) return;
  const int x = queue_entry(map, op);
  if (x < 0) {
    std::fprintf(stderr, "1 fx issue slot dispeared %d trace %d at %f\n", as_int(op.id), as_int(op.trace), time_now());
    java_exit(time_now());
  }
  fx_entry(map, op.fxu, x).tstamp_retry = word(cycle());
}

// The issue-unit control slot that marks the operation's place among the
// ready operations of its unit.
bool control_slot(const mapper& map, const inst& op) {
  const auto& control = op.fxu == 1 && (op.issue_flag & 0x200) == 0 ? map.issue_unit_control_fxu
                                                                    : map.issue_unit_control_lsu;
  return op.myslot == control[op.myslot / 2].slot;
}

// The words of the operation that a waiting cycle reads or writes, beside its
// sources, lie on the line of `id` and the next; the sources follow them, so
// that the register-cache check and the first-source test of an operation
// with up to two sources touch one line more, and with three two more (each
// source's entry pointer and writer id). What the source test and a ready
// operation read of it lies on the line after the sources (the record's
// layout keeps them so).
constexpr std::size_t kWaitWords[] = {
    offsetof(inst, id),          offsetof(inst, trace),      offsetof(inst, etype),       offsetof(inst, access),
    offsetof(inst, serialize),   offsetof(inst, cmpl_index), offsetof(inst, retry_issue), offsetof(inst, prefetch),
    offsetof(inst, fx_exe_time), offsetof(inst, fxu),        offsetof(inst, x),           offsetof(inst, y),
    offsetof(inst, srq_used),    offsetof(inst, uses_a_srq), offsetof(inst, lrq_used)};
constexpr std::size_t kReadyWords[] = {offsetof(inst, myside), offsetof(inst, cycle_dispatched),
                                       offsetof(inst, read_from_unit), offsetof(inst, cycle_in_q),
                                       offsetof(inst, myslot)};
// The words of source k that the waiting cycle reads.
constexpr std::size_t source_word(std::size_t k, std::size_t field) {
  return offsetof(inst, read) + k * sizeof(Inst_read_tag) + field;
}
constexpr std::size_t kFirstSourcesWords[] = {source_word(0, offsetof(Inst_read_tag, rename)),
                                              source_word(0, offsetof(Inst_read_tag, inst_wid)),
                                              source_word(1, offsetof(Inst_read_tag, rename)),
                                              source_word(1, offsetof(Inst_read_tag, inst_wid))};
constexpr std::size_t kThirdSourceWords[] = {source_word(2, offsetof(Inst_read_tag, rename)),
                                             source_word(2, offsetof(Inst_read_tag, inst_wid))};
constexpr std::size_t kIdLine = record_line(offsetof(inst, id));
static_assert(starts_line(offsetof(inst, id)));
static_assert(on_lines(kWaitWords, kIdLine, 1));
static_assert(on_lines(kFirstSourcesWords, kIdLine, 2));
static_assert(on_lines(kThirdSourceWords, kIdLine, 3));
static_assert(on_lines(kReadyWords, record_line(offsetof(inst, read) + sizeof(inst::read)) + 1, 0));

// One cycle of the wait after its wait: the refresh, the look at the mailbox,
// the exemption check, the stall count and the source poll. kEnds when the
// wait ends, with where the loop goes on in `next`. A callee that fails ends
// the cycle at once (kStopped), as the body's step of that call would stop
// it. The wait's frame keeps two things it took of the operation's record at
// its start, neither of which changes during the wait: the mailbox `box`
// (taken once at dispatch), whose pointer lies on a line of the record the
// cycle otherwise leaves unread, and the filled source slots (filled_slots),
// so that the register-cache step reads no record of an empty slot.
StepEnd wait_cycle(const Ctx& c, mapper* m, inst* o, Mail_tag* box, unsigned filled, Next* next) {
  mapper& map = *step_local(m);
  inst& op = *step_local(o);
  Mail_tag& mail = *step_local(box);
  assert(&mail == mailbox_of(op));
  const stat_& st = stat_of(map);
  if (op.retry_issue != 0) op.retry_issue_type = op.retry_issue = 0;
  const bool flushed = refresh_filled(c, &map, &op, filled);
  if (failed()) return StepEnd::kStopped;
  if (flushed) {
    *next = kFlushed;
    return StepEnd::kEnds;
  }
  const std::int64_t go = mail.go;
  if (selected(go)) {
    *next = kIssue;
    return StepEnd::kEnds;
  }
  if (shows(st, st.issue_debug != 0)) {
    op.stage = go;
    std::fprintf(stderr, "WAIT FROM AWAIT_FX - id %d trace %d retry_issue %d go %d at %f\n", as_int(op.id),
                 as_int(op.trace), as_int(op.retry_issue), as_int(op.stage), time_now());
    op.stage = 0;
  }
  // The exemption check concerns the next-to-complete group's members only:
  // for any other operation it gives false and changes nothing.
  if (in_ntc_group(map, op)) {
    const bool exempt = check_ntf_waiting(c);
    if (failed()) return StepEnd::kStopped;
    if (exempt && op.rq == 0 && op.fxu == 0) {
      const bool may_issue = test_fx_issue(c);
      if (failed()) return StepEnd::kStopped;
      if (may_issue) map.rq_block_xt = word(cycle() + 1);
    }
  }
  // A selector tested the operation and did not issue it: it waits this
  // cycle out and is eligible again for the next selection.
  if (mail.go == 3) {
    mail.go = 2;
    return StepEnd::kGoesOn;
  }
  if (mail.go != 2) return StepEnd::kGoesOn;
  count_stall(map, op, op.fxu == 1 ? 5 : 6);
  if (op.serialize != 0 && op.serialize != 1) {
    fail_body(15, __LINE__);
    return StepEnd::kStopped;
  }
  if (!real_op(op) || op.serialize != 0) {
    op.fx_exe_time = 0;
    return StepEnd::kGoesOn;
  }
  // Nearly every wait's source test fails on a first source whose producer
  // has not written: that outcome, with all the test leaves, is taken here
  // without the call.
  op.prefetch = 1;
  bool ready = false;
  if (!fails_on_first_unwritten<BackToBack::kPrefetching>(map, op, cycle())) {
    ready = source_test(map, op);
    if (failed()) return StepEnd::kStopped;
  }
  op.prefetch = 0;
  if (!ready) {
    op.fx_exe_time = 0;
    return StepEnd::kGoesOn;
  }
  op_milestone(control_slot(map, op) ? 44 : 138, op);
  if (op.fxu == 1) {
    ++map.fx_ready_no_issue[op.trace].count;
    ++map.fx_ready_no_issue[all_threads_row()].count;
  }
  ++(op.fxu == 1 ? map.fx_sources_rdy : map.ls_sources_rdy)[op.myside].count;
  ++op.fx_exe_time;
  return StepEnd::kGoesOn;
}

}  // namespace

// The frame keeps the operation, its mailbox and its filled slots, and the
// mapper is found from the context: with the context they fill the frame's
// first line, the one the resume reads anyway, and a waiting cycle reads no
// other line of the frame.
Task<std::int64_t> queue_wait(Ctx c, bool no_wait) {
  auto* op = pinned(c.data<inst>());
  Mail_tag* mail = mailbox_of(*op);
  const unsigned filled = pinned(filled_slots(*op));
  Next next = kGoOn;
  for (;;) {
    if (!no_wait) {
      if (op->retry_issue != 0) return_to_queue(*c.self<mapper>(), *op, *mail);
      co_await wait_for(1);
    }
    no_wait = false;
    if (co_await test_own<&wait_cycle>(c, c.self<mapper>(), op, mail, filled, &next)) co_return next;
  }
}

}  // namespace model::waiting
