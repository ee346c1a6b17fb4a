// The dispatch-bypass test: in the bypass cycle an op that the arbitration
// marked takes the marked unit when it is still free and no queued op of the
// pair of sides is ready for it, and issues at once.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/front/fetch_stats/fx_rename_count.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/bypass/bypass_log.hpp"
#include "model/mapper/issue/bypass/bypass_steps.hpp"
#include "model/mapper/issue/fp_queue/fp_pipe.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::issue::bypass {
namespace {

using namespace kernel;
namespace ids = methods::mapper;

constexpr std::int64_t kSameIssueWindow = 4;  // issued this close to dispatch: issued 2

// One line per outcome; every text takes the side first.
void outcome(const mapper& m, const char* text, std::int64_t side, const inst& op) {
  // The text is itself the printf format, so each one passed in has to consume four integers, one
  // hex word and one double in exactly this order.
  if (issue_gate(stat_of(m)))
    std::fprintf(stderr, text, w(side), w(op.id), w(op.trace), w(op.cycle_dispatched),
                 static_cast<unsigned>(op.issue_flag), pass_time());
}

// The ready ops of the pair of sides of the op's (new) side, over the named counts.
template <class... Counts>
std::int64_t ready(std::int64_t side, const Counts&... counts) {
  // Sides pair up as 0 with 1 and 2 with 3: for side 3, even is 2 and each named count adds its
  // entries 2 and 3.
  const std::int64_t even = side < 2 ? 0 : 2;
  return ((counts[even].count + counts[even + 1].count) + ...);
}

Mail_tag& mailbox(const inst& op) { return *deref<Mail_tag>(op.mailbox); }

// Sides 0 and 1 keep their number, while 2 and 3 become 12 and 13.
std::int64_t unit_code(std::int64_t side) { return side < 2 ? side : side + 10; }

// The op's queue entry records the issue.
void stamp_entry(mapper& m, const inst& op, std::int64_t t) {
  // Id, trace and sub id must all match; a negative position means the op has no queue entry,
  // which stops the run below.
  const int p = first_fx_position(m, op.fxu, [&op](const Fx_slot_tag& e) {
    return e.iid == op.id && e.trace_iss == op.trace && e.sub_iid == op.sub_id;
  });
  if (p >= 0) {
    Fx_slot_tag& e = fx_entry(m, op.fxu, p);
    e.last_issue_time = t;
    // An op dispatched in cycle 100 reaches its bypass cycle at 103, within 100 + 4, and so is
    // recorded as 2.
    fetch_stats::set_fx_slot_issued(e, t <= op.cycle_dispatched + kSameIssueWindow ? 2 : 1);
    return;
  }
  std::fprintf(stderr, "1 fx issue slot dispeared id %d trace %d log_fx_unit_busy at %f\n", w(op.id), w(op.trace),
               pass_time());
  java_exit(pass_time());
}

// Books the fixed-point unit or load-store pipe the op takes and stamps its entry.
Task<> take_fx_unit(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& op = *c.data<inst>();
  // The load-store path arrives here without having set z; take_fxu has already set it for its
  // busy check.
  op.z = op.fxu;
  // By now the caller has set the unit's issued flag, so a false result is treated as unhandled
  // and not as a refusal.
  if (!co_await test(ids::log_fx_unit_busy_inst, c.object)) co_await unhandled_value();
  stamp_entry(m, op, issue::now());
}

// The issued flag, the eligible count and the go code change only after every test has passed, but
// a refusal past the first test leaves mode and z written.
Task<bool> take_fxu(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& op = *c.data<inst>();
  const std::int64_t side = op.myside;
  if (m.fxu_issue[side].issued != 0) {
    outcome(m, "USE DSP BYPASS FAIL FXU%d - id %d trace %d cycle_dispatched %d issue_flag %08x at %f\n", side, op);
    co_return false;
  }
  op.mode = 1;
  op.z = op.fxu;
  if (co_await test(ids::check_fx_unit_busy_inst, c.object)) co_return false;
  mailbox(op).reject_him = op.reject_me;
  // Queued ops have priority: one ready op on either side of the pair is enough to refuse the
  // bypass.
  if (ready(side, m.fxls_issue_ready, m.fxu_issue_ready) != 0) {
    outcome(m, "USE DSP BYPASS FAIL FXU%d - id %d trace %d cycle_dispatched %d issue_flag %08x FXonLSU at %f\n",
            side, op);
    co_return false;
  }
  ++m.fxu_eligible;
  mailbox(op).go = unit_code(side);
  m.fxu_issue[side].issued = 1;
  co_await kernel::call<&take_fx_unit>(c.object);
  outcome(m, "USE DSP BYPASS FXU%d - id %d trace %d cycle_dispatched %d issue_flag %08x at %f\n", 0, op);
  co_return true;
}

// Uses reject_me as a running verdict: each test is skipped once an earlier one has refused, so at
// most one failure line is printed, and the field is 0 again on either return.
Task<bool> take_load_store_pipe(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& op = *c.data<inst>();
  const std::int64_t side = op.myside;
  op.reject_me = 0;
  if (m.lsu_reuse[side].issued != 0) {
    ++op.reject_me;
    outcome(m, "USE DSP BYPASS FAIL LSU%d - id %d trace %d cycle_dispatched %d issue_flag %08x at %f\n", side, op);
  }
  // Rounds down to the even side of the pair, where the arbitration places FXU work: side 3 looks
  // at entry 2.
  const Fxu_issue_tag& even_fxu = m.fxu_issue[side / 2 * 2];
  if (op.reject_me == 0 && op.fxu == 1 && even_fxu.issued != 0 && even_fxu.simple_fx != 0) {
    ++op.reject_me;
    outcome(m, "USE DSP BYPASS FAIL LSU%d - id %d trace %d cycle_dispatched %d issue_flag %08x FXonLSU at %f\n",
            side, op);
  }
  // The parity of the side picks which queues compete, yet ready still sums both sides of the
  // pair: side 1 counts the lu_load entries of sides 0 and 1.
  const std::int64_t queued = side % 2 == 0
                                  ? ready(side, m.fxls_issue_ready, m.load_issue_ready, m.store_issue_ready)
                                  : ready(side, m.fxls_issue_ready, m.lu_load_issue_ready);
  if (op.reject_me == 0 && queued != 0) {
    ++op.reject_me;
    outcome(m,
            "USE DSP BYPASS FAIL LSU%d - id %d trace %d cycle_dispatched %d issue_flag %08x FXonLSU ready at %f\n",
            side, op);
  }
  if (op.reject_me != 0) {
    op.reject_me = 0;
    co_return false;
  }
  if (op.fxu != 0 && op.fxu != 1) co_await unhandled_value();
  // The same condition under which the claim takes an FXU order. Such an op on side 3 gets go 23;
  // other work there gets 13.
  if (op.fxu == 1 && (op.issue_flag & 0x200) == 0) {
    ++m.fxu_eligible;
    mailbox(op).go = side + 20;
  } else {
    ++m.lsu_eligible;
    mailbox(op).go = unit_code(side);
  }
  m.lsu_reuse[side].issued = 1;
  op.mode = 0;
  co_await kernel::call<&take_fx_unit>(c.object);
  outcome(m, "USE DSP BYPASS LSU%d - id %d trace %d cycle_dispatched %d issue_flag %08x at %f\n", side, op);
  co_return true;
}

bool take_fpu(Ctx c) {
  mapper& m = *c.self<mapper>();
  const inst& op = *c.data<inst>();
  const std::int64_t side = op.myside;
  if (m.fpu_issue[side].issued != 0) {
    outcome(m, "USE DSP BYPASS FAIL FPU%d - id %d trace %d cycle_dispatched %d issue_flag %08x at %f\n", side, op);
    return false;
  }
  if (ready(side, m.fp_issue_ready) != 0) {
    outcome(m, "USE DSP BYPASS FAIL FPU%d - id %d trace %d cycle_dispatched %d issue_flag %08x FXonLSU at %f\n",
            side, op);
    return false;
  }
  m.fpu_issue[side].issued = 1;
  // The issued flag is already set here, so a failed booking fails the run instead of counting as
  // an ordinary refusal.
  if (!book_fp_pipe(m, side, op.complex, issue::now())) {
    fail_unhandled();
    return false;
  }
  outcome(m, "USE DSP BYPASS FPU%d - id %d trace %d cycle_dispatched %d issue_flag %08x at %f\n", side, op);
  return true;
}

}  // namespace

Task<bool> test_dsp_bypass(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& op = *c.data<inst>();
  const std::int64_t t = issue::now();
  // Has to come first: it turns away op numbers without a place, which would index outside the log
  // below.
  if (bypass_refused(m, op, t)) co_return false;
  const Dsp_bypass_log_tag& e = place_of(m, op, t);
  // Rows are reused every kRows cycles, so the target cycle is what tells a claim for t from an
  // older one left in the same place.
  if (e.xtime != t) {
    std::fprintf(stderr,
                 "ERROR: id %d trace %d did not find itself; dsp_bypass_log[%d][%d][%d] is taken by id %d trace %d "
                 "xtime %d at %f\n",
                 w(op.id), w(op.trace), w(op.myside / 2), w(t % kRows), w(op.op_number), w(e.iid), w(e.ttrace),
                 w(e.xtime), pass_time());
    java_exit(pass_time());
  }
  // Set after the place lookup and before the unit is taken, because the functions below read
  // myside. The half cannot change: the arbitration of half 1 hands out only sides 2 and 3.
  op.myside = e.selected_side;  // stays even when the unit turns out taken
  switch (e.selected_type) {
    case kLoadStorePipe:
      co_return co_await kernel::test<&take_load_store_pipe>(c.object);
    case kFxu:
      co_return co_await kernel::test<&take_fxu>(c.object);
    case kFpu:
      co_return co_await kernel::test<&take_fpu>(c.object);
    default:
      co_return false;
  }
}

namespace {
const bool defined = define_method<&test_dsp_bypass>(ids::test_dsp_bypass_inst);

}  // namespace
}  // namespace model::issue::bypass
