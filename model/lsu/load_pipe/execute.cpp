// The cycles of the load pipe after the issue: the first register-read
// cycle, the execute cycle (source recheck, hand-over to the LSQA,
// result-bus, guarded and prefetch-priority tests, bank request) and the
// cache-access cycle (LRQ tag and lwarx pairing), with their rejects.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/load_pipe/load_pipe.hpp"
#include "model/mapper/waiting/issue_rules.hpp"

namespace model::load_pipe {

using namespace kernel;

namespace {

// Reasons of REJECT_STATS[2] and counters of rej/rej_a (the same index is the
// stall reason).
constexpr std::int64_t kSourcesRow = 0, kResultBusRow = 2, kPrefetchRow = 3, kGuardedRow = 8;
constexpr std::int64_t kNoLrqRow = 37, kNoLsqaRow = 40;
constexpr int kSourcesCounter = 0, kResultBusCounter = 20, kGuardedCounter = 31, kPrefetchCounter = 47;
constexpr int kNoLrqCounter = 58;
constexpr int kSourcesStall = 7;  // + the recheck's offset
constexpr std::int64_t kExecuteReject = 1;  // load_reject_type of a reject in the execute cycle
constexpr std::int64_t kStoreForward = 3;  // bbusy_src of store forwarding and spr moves
constexpr std::int64_t kGuardedState = 17;
constexpr std::int64_t kDefersToPrefetch = 6;  // reject_reason
// Used as an upper bound before a load state indexes LOAD_STATE, so the check follows the table's
// size if that changes.
constexpr auto kLoadStates = static_cast<std::int64_t>(std::extent_v<decltype(stat_::LOAD_STATE)>);
constexpr auto kLwarxSides = static_cast<std::int64_t>(std::extent_v<decltype(L1Dcache::lwarx_touch)>);

void count_cmpl_trace_reject(View& v) {
  const inst& op = *v.op;
  if (v.st->write_cmpl_trace_mode != 0 && op.id < kFirstWrongPathId)
    ++v.st->cmpl_trace_info[op.trace][static_cast<std::uint64_t>(op.arch_id) % 600].reject;
}

// The rejects below each come through here once with their own row. Stage code 1 marks a reject,
// while the flush paths of the hit finish pass 2.
void count_reject(View& v, std::int64_t row) {
  ++v.st->REJECT_STATS[kLsuStats][row].count;
  count_stage(v, 1);
}


// On entry op.x is an input, the offset of the source recheck, and it selects the stall reason:
// offset 2 is booked as 9. It has to be used before the register report below overwrites it.
Task<Exit> source_reject(Ctx c) {
  View v(c);
  inst& op = *v.op;
  count_reject(v, kSourcesRow);
  op_milestone(40, op);
  co_await kernel::call<&withdraw_targets>(c.object, kExecuteReject);
  ++v.st->rej_a[kSourcesCounter].count;
  add_stall(*v.map, op, kSourcesStall + static_cast<int>(op.x), 5);
  if (v.st->reg_usage != 0 && co_await test(methods::mapper::check_load_dep_inst, v.unit->cmpl)) {
    // Set before the spawn because the delayed report runs on a copy of the load and takes its
    // delay from there.
    op.x = 4;
    spawn_on_copy(methods::mapper::delay_WB_inst, c.agent_data, v.unit->cmpl);
  }
  op.retry_issue_type = 16;
  op.retry_issue = 2;
  count_cmpl_trace_reject(v);
  mark_lost_write_back(v);
  co_return Exit::IssueQueue;
}

// The transfer test itself decides the way out. When it succeeds, the pending retry is cleared and
// the load leaves for the LSQA; when it fails, the load is counted as rejected and goes back to
// its issue queue.
Task<Exit> to_lsqa(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (co_await test(methods::mapper::transfer_to_lsqa_inst, v.unit->cmpl)) {
    op.retry_issue = 0;
    co_return Exit::Lsqa;
  }
  count_reject(v, kNoLsqaRow);
  op_milestone(906, op);
  count_cmpl_trace_reject(v);
  op.retry_issue_type = 16;
  op.retry_issue = 2;
  co_return Exit::IssueQueue;
}

// The load lost its write-back cycle on the side's result bus to another
// pipe (the slot's owner).
Task<Exit> result_bus_reject(Ctx c, std::int64_t owner) {
  View v(c);
  inst& op = *v.op;
  op.x = 0;
  count_reject(v, kResultBusRow);
  co_await kernel::call<&withdraw_targets>(c.object, kExecuteReject);
  ++v.st->rej_a[kResultBusCounter].count;
  op_milestone(100, op);
  op.retry_issue = 3;
  if (v.st->issue_debug != 0 && in_print_window(*v.st)) {
    // x and y serve only as scratch for the print here; x gets its real value just below.
    op.x = v.now();
    op.y = owner;
    std::fprintf(stderr, "id %d trace %d REJECT result_bus_lsu[%d][%d] src %d load pipe at %f\n", as_int(op.id),
                 as_int(op.trace), as_int(op.myside), as_int(op.x), as_int(op.y), pass_time());
  }
  // The owner of the slot decides the retry: an ordinary owner gives x 1, retry_issue 3 and a
  // stall argument of 4, while store forwarding gives x 0, retry_issue 2 and a stall argument of
  // 3.
  op.x = 1;
  if (owner == kStoreForward) {
    op.x = 0;
    op.retry_issue = 2;
    co_await call(methods::mapper::check_delay5_ntf_inst, v.unit->cmpl);
  }
  add_stall(*v.map, op, kResultBusCounter, op.x + 3);
  co_await call(methods::fx_unit::load_reject_inst, c.object);
  op.retry_issue_type = 1;
  mark_lost_write_back(v);
  co_return Exit::IssueQueue;
}

Task<Exit> guarded_reject(Ctx c) {
  View v(c);
  inst& op = *v.op;
  count_reject(v, kGuardedRow);
  co_await call(methods::mapper::unset_targets_inst, v.unit->cmpl);
  ++v.st->rej_a[kGuardedCounter].count;
  op_milestone(139, op);
  // A load state outside the table (the second access of a line-crossing
  // load) is not counted.
  if (op.state >= 0 && op.state < kLoadStates) ++v.st->LOAD_STATE[op.state][2].count;
  // Replaced only after the old state has been counted, otherwise the count above would go to the
  // wrong row.
  op.state = kGuardedState;
  ++op.rejected;
  op.x = 6;
  add_stall(*v.map, op, kGuardedCounter, op.x + 3);
  const Exit e = co_await kernel::call<&back_after_wait>(c.object, 4, 1);
  mark_lost_write_back(v);
  co_return e;
}

Task<Exit> prefetch_reject(Ctx c) {
  View v(c);
  inst& op = *v.op;
  count_reject(v, kPrefetchRow);
  op_milestone(111, op);
  // rej counts a load once, at its first reject, and rej_a counts each one. The test therefore has
  // to come before op.rejected is raised below.
  if (op.rejected == 0) ++v.st->rej[kPrefetchCounter].count;
  ++v.st->rej_a[kPrefetchCounter].count;
  op.load_L1_miss = 0;
  co_await kernel::call<&withdraw_targets>(c.object, kExecuteReject);
  op.x = 1;
  ++op.rejected;
  op.reject_reason = kDefersToPrefetch;
  add_stall(*v.map, op, kPrefetchCounter, op.x + 3);
  co_return co_await kernel::call<&back_after_wait>(c.object, 4, 1);
}

Task<Exit> no_lrq_reject(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (v.st->ltag_debug >= 2 && in_print_window(*v.st))
    std::fprintf(stderr, " REJECT no LTAG id %d trace %d lrq_used %2d time %f \n", as_int(op.id), as_int(op.trace),
                 as_int(op.lrq_used), pass_time());
  count_reject(v, kNoLrqRow);
  co_await call(methods::mapper::unset_targets_inst, v.unit->cmpl);
  ++v.st->rej_a[kNoLrqCounter].count;
  op_milestone(1000, op);
  op.x = 5;
  add_stall(*v.map, op, kNoLrqCounter, op.x + 4);
  co_return co_await kernel::call<&back_after_wait>(c.object, 4, 1);
}

}  // namespace

// In the short pipe sides 0 and 1 give milestones 12 and 13, and sides 2 and 3 give 24 and 25;
// otherwise side 2 gives 1003.
void end_register_read(View& v) {
  inst& op = *v.op;
  if constexpr (kShortPipe)
    op_milestone(op.myside + (op.myside < 2 ? 12 : 22), op);
  else
    op_milestone(op.myside + 1001, op);
  op.x = 1;
}

// The first matching test wins, so with the LSQA in use neither the bus nor the guarded test is
// reached. Sources and Prefetch are never returned from here. Only the None result sets op.b and
// books the cache read.
ExecuteStop execute_stop(View& v) {
  inst& op = *v.op;
  if (v.map->use_lsqa != 0) return ExecuteStop::Lsqa;
  const Result_bus_lsu_tag& bus = lsu::ring_slot(v.map->result_bus_lsu[v.side()], v.now());
  // A ring slot may still hold an older cycle, so its time must equal the current one. Source 0,
  // which the fixed-point operations on the load-store pipes reserve with, does not stop a load.
  if (bus.bbusy_time == v.now() && bus.bbusy_src != 0) return ExecuteStop::ResultBus;
  if (op.guarded != 0 && op.guarded_dd1_response != 0 && !waiting::next_to_complete(*v.map, op))
    return ExecuteStop::Guarded;
  op_milestone(41, op);
  // The cycle in which the load reads the cache: at cycle 100 with 1 extra access cycle it is 103.
  // The ring entry announces that cycle to its readers.
  op.b = v.now() + v.l1->extra_cache_access_cycles[v.side()].cyc + 2;
  lsu::ring_slot(v.l1->load_reads_cache_time, op.b).xtime = op.b;
  return ExecuteStop::None;
}

// Relies on op.b, so it is meaningful only after execute_stop has returned None for this pass. A
// prefetch never defers.
bool defers_to_prefetch(const View& v) {
  const inst& op = *v.op;
  return op.prefetch == 0 && lsu::ring_taken(v.map->L1_prefetch_priority_cycle[v.side()], op.b);
}

Task<Exit> stop_execute(Ctx c, ExecuteStop s) {
  View v(c);
  switch (s) {
    case ExecuteStop::Sources: co_return co_await kernel::call<&source_reject>(c.object);
    case ExecuteStop::Lsqa: co_return co_await kernel::call<&to_lsqa>(c.object);
    case ExecuteStop::ResultBus: {
      // The slot is looked up again by the current cycle, so this must run in the same cycle as
      // execute_stop, before any wait.
      const std::int64_t owner = lsu::ring_slot(v.map->result_bus_lsu[v.side()], v.now()).bbusy_src;
      co_return co_await kernel::call<&result_bus_reject>(c.object, owner);
    }
    case ExecuteStop::Guarded: co_return co_await kernel::call<&guarded_reject>(c.object);
    case ExecuteStop::Prefetch: co_return co_await kernel::call<&prefetch_reject>(c.object);
    case ExecuteStop::None: break;
  }
  co_return Exit::GoOn;
}

// The debug call does not decide the exit; the limit test after it does.
Task<Exit> over_lrq_tag_limit(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (lacks_real_lrq(op)) co_await kernel::call<&lrq_debug>(c.object);
  if (past_lrq_tag_limit(op)) co_return co_await kernel::call<&no_lrq_reject>(c.object);
  co_return Exit::GoOn;
}

// The statistics of the two halves of a load-and-reserve sequence: a first
// half leaves its side's record, a second half looks for it on every side.
void pair_lwarx(View& v) {
  inst& op = *v.op;
  stat_& st = *v.st;
  const std::int64_t now = v.now();
  if (op.lwarx == 1 || op.lwarx == 3) {
    // Stored as id + 1 so that the following operation finds it by its own id: a first half with
    // id 41 leaves 42. Each side keeps one record, and a later first half on that side overwrites
    // it.
    v.l1->lwarx_touch[v.side()] = {op.id + 1, now};
    ++st.LWARX[op.lwarx].count;
  } else if (op.lwarx == 2 || op.lwarx == 4) {
    ++st.LWARX[op.lwarx].count;
    for (std::int64_t k = 0; k < kLwarxSides; ++k) {
      if (v.l1->lwarx_touch[k].iid != op.id) continue;
      op.x = k;
      ++st.LWARX[0].count;
      // LWARX[5] sums the cycles between the halves and LWARX[0] counts the pairs found, so their
      // quotient is the mean distance. The loop stops at the first match, so a second half is
      // paired at most once per call.
      st.LWARX[5].count += now - v.l1->lwarx_touch[k].access_time;
      break;
    }
  }
}

}  // namespace model::load_pipe
