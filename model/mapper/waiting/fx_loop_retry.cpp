// The FX/LS wait loop after a reject: the retry decisions, the spin a reject
// may ask for, and the translation and load-miss-queue holds.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/mapper/waiting/fx_loop.hpp"
#include "model/mapper/waiting/own_test.hpp"

namespace model::waiting {

using namespace kernel;
using namespace operands;

namespace {

// Targets of this class are left as they are when retry_decisions resets the producer class.
constexpr std::int64_t kLongLatencyClass = 25;

// The largest start time of the sources' loads that started fast, or 0.
[[maybe_unused]] std::int64_t fast_load_start(const inst& op) {
  std::int64_t x = 0;
  for (int k = 0, n = filled_sources(op); k < n; ++k) {
    const Rename_entry_tag& r = *entry_of(op.read[k].rename);
    // Both parts are needed: a start time whose lsu_start_parent is 0 does not count, however
    // recent it is.
    if (r.lsu_start_parent != 0 && cyc(r.lsu_start_time) > cyc(x)) x = r.lsu_start_time;
  }
  return x;
}

// No backing-store bypass read is booked for the operation in cycle x.
bool no_bypass_booked(mapper& map, inst& op, Cycle x) {
  stat_& st = stat_of(map);
  // A fixed-point operation sent to the load-store side looks in row 0, as load-store operations
  // do; this is why fx_on_lsu has to stay set until the spin ends.
  const std::int64_t row = op.fx_on_lsu != 0 ? 0 : op.fxu;
  auto booked = [&](const Gpr_sar_bypass_req_tag& e) {
    // The tables are rings of 16 cycles: cycle 37 falls in slot 5, as cycle 21 did. Comparing the
    // full time keeps an old booking from matching.
    return cyc(e.xtime) == x && e.iid == op.id && e.ttrace == op.trace ? 1 : 0;
  };
  st.tempx = booked(map.gpr_sar_bypass_req[row][op.myside][x % 16]);
  st.tempy = booked(map.fpr_sar_bypass_req[row][op.myside][x % 16]);
  return st.tempx == 0 && st.tempy == 0;
}

}  // namespace

Task<std::int64_t> spin(Ctx c) {
  auto* map = pinned(c.self<mapper>());
  auto* op = pinned(c.data<inst>());
  const stat_& st = stat_of(*map);
  // w counts the waits left, one per pass of the loop. It is decremented before it is tested, so
  // it must be at least 1 here: a w of 3 gives three waits.
  op->w = op->retry_issue;
  if (co_await test(methods::mapper::check_not_in_amc_inst, c.object))
    op->w += op->swap_req_max + 2;
  else
    co_await test(methods::mapper::check_load_dep2_inst, c.object);
  if (shows(st, st.issue_debug != 0))
    std::fprintf(stderr, "LOOP spin IN AWAIT_FX - id %d trace %d w %d at %f\n", as_int(op->id), as_int(op->trace),
                 as_int(op->w), time_now());
  for (;;) {
    co_await kernel::call<refresh_only>(c.object, true);
    co_await wait_for(1);
    // A flush leaves at once, skipping the rest of the countdown and the clearing of fx_on_lsu.
    if (co_await test_own<refresh_flushed>(c, map, op, true)) co_return kFlushed;
    // The early out gets one chance, when the countdown reaches this value. With swap_req_max 4
    // and retry_issue 2, w starts at 8 and is 5 after the fourth wait; if nothing is booked the
    // spin ends there instead of after eight waits.
    if (op->w == op->swap_req_max + 1 && co_await test(methods::mapper::check_not_in_amc_inst, c.object)) {
      const Cycle x = cycle() + (kFourThreads ? 4 : 5);
      op->x = word(x);
      if (no_bypass_booked(*map, *op, x)) {
        if (shows(st, st.amc_debug != 0))
          std::fprintf(stderr, "BYPASS REJECT EARLY OUT fx - id %d -trace %d trace_grup %d trace_grup_vsx %d at %f\n",
                       as_int(op->id), as_int(op->trace), as_int(op->trace_grup), as_int(op->trace_grup_vsx),
                       time_now());
        // The decrement below turns this into 0 and leaves the loop, so the passing on of start
        // times is skipped too.
        op->w = 1;
      }
    }
    if (--op->w == 0) break;
    if constexpr (kFourThreads) {
      // Tested after the decrement, so exactly one wait is still to come.
      if (op->w == 1) {
        // A source whose load started fast passes its start time on before the last cycle.
        op->x = fast_load_start(*op);
        // Only a start at most two cycles old is passed on: at cycle 100, 98 qualifies and 97 does
        // not. The 0 for no fast load fails here as well once the run is past its first cycles.
        if (cyc(op->x) >= cycle() - 2) {
          if (shows(st, st.issue_debug != 0))
            std::fprintf(stderr, "Propagating lsu start time %d from id %d trace %d at %f\n", as_int(op->x),
                         as_int(op->id), as_int(op->trace), time_now());
          for (int j = 0, n = filled_targets(*op); j < n; ++j) {
            Rename_entry_tag& t = *entry_of(op->write[j].rename);
            t.lsu_start_time = op->x;
            // With the parent at 0, fast_load_start in an operation that reads this target ignores
            // the time, so it is not handed on a second time from here.
            t.lsu_start_parent = 0;
          }
        }
        co_await call(methods::mapper::check_lsu_start_inst, c.object);
      }
    }
  }
  // retry_decisions leaves the flag set for a reject that spins, and it is cleared here once the
  // bypass tables need no more looking up.
  op->fx_on_lsu = 0;
  co_return kGoOn;
}

// The translation hold and the load-miss-queue hold with its penalty cycles.
Task<std::int64_t> holds(Ctx c) {
  auto* map = pinned(c.self<mapper>());
  auto* op = pinned(c.data<inst>());
  const stat_& st = stat_of(*map);
  if (op->rejected_trans2 != 0) {
    for (;;) {
      // The flush test comes before the hold test in every pass, so a flushed operation leaves
      // even while it is still held. A hold that has ended goes on in the same cycle, with no
      // stall counted.
      if (co_await test_own<refresh_flushed>(c, map, op, true)) co_return kFlushed;
      if (!co_await test(methods::mapper::check_emq_hold_inst, c.object)) break;
      count_stall(*map, *op, 85);
      co_await wait_for(1);
    }
  }
  if (op->lmq_hold != 0) {
    for (;;) {
      if (shows(st, st.print_hold_lmq != 0)) {
        // c and y are filled here only for the print; the penalty loop below sets y afresh.
        op->c = st.lmq_suspend_busy;
        op->y = st.lmq_suspend_wake_time;
        std::fprintf(stderr, "## inst id %d trace %d check lmq hold %d busy %d wake_time %d at %f\n", as_int(op->id),
                     as_int(op->trace), as_int(op->lmq_hold), as_int(op->c), as_int(op->y), time_now());
      }
      if (co_await test_own<refresh_flushed>(c, map, op, true)) co_return kFlushed;
      if (!co_await test(methods::mapper::check_lmq_hold_inst, c.object)) break;
      count_stall(*map, *op, 86);
      co_await wait_for(1);
    }
    if (op->rejected_other == 0) {
      // Five penalty cycles after the hold, each counted under the same stall reason as the hold
      // itself. The count lives in the operation's y, which is 0 when the loop runs out.
      for (op->y = 5; op->y != 0; --op->y) {
        count_stall(*map, *op, 86);
        co_await wait_for(1);
        if (shows(st, st.print_hold_lmq != 0))
          std::fprintf(stderr, "^^ inst id %d trace %d penalty lmq hold %d y %d at %f\n", as_int(op->id),
                       as_int(op->trace), as_int(op->lmq_hold), as_int(op->y), time_now());
        if (co_await test_own<refresh_flushed>(c, map, op, true)) co_return kFlushed;
      }
    }
  }
  co_return kGoOn;
}

void retry_decisions(Ctx c) {
  auto* map = c.self<mapper>();
  auto* op = c.data<inst>();
  stat_& st = stat_of(*map);
  // Read before the operation returns to the queue, where return_to_queue clears both the type and
  // retry_issue.
  const std::int64_t ct = op->retry_issue_type;
  op->j = 0;
  // The method call stands last, so it runs only when the cheaper conditions already hold.
  if (!kFourThreads && op->retry_issue != 0 && (ct & 0x10) != 0 &&
      test_now<methods::mapper::check_not_in_amc_inst>(c.object))
    op->j = 1;
  // Bits 0x3 ask for the next-to-finish check on their own, while 0x8 counts only with a nonzero
  // retry_issue: type 0x8 with retry_issue 0 leaves j at 0.
  if ((op->retry_issue != 0 && (ct & 0x8) != 0) || (ct & 0x3) != 0) op->j = 1;
  if (op->j == 1) run_now<methods::mapper::check_ntf_inst>(c.object);
  if (!kFourThreads && (ct & 0x1) == 0 && op->fxu == 0) run_now<methods::mapper::check_ntc_please_inst>(c.object);
  if (op->fxu == 1 && op->complex == 0) {
    for (int j = 0, n = filled_targets(*op); j < n; ++j) {
      Rename_entry_tag& t = *entry_of(op->write[j].rename);
      // Puts back class 1 where take_issue_code wrote 0 for an issue to the load-store side.
      if (t.written_from_unit != kLongLatencyClass) t.written_from_unit = 1;
      t.fxu_on_lsu_r = 0;
    }
  }
  if (op->fxu == 0 && op->retry_issue != 0) ++st.POWER_LSU_REJECT[op->access][op->rejected_trans2 == 0 ? 1 : 0].count;
  // Below 2 no spin follows to clear the flag, so it is cleared here; from 2 up the spin still
  // reads it.
  if (op->retry_issue < 2) op->fx_on_lsu = 0;
}

}  // namespace model::waiting
