// The load pipe from its cache-address step to the verdict of the
// load-hit-store check: the set-predict pre-search and the LMQ reservation,
// the translation stage with its collision rejects, the data ERAT lookup and
// a translation miss (its classification and the EMQ pinning of a load next
// to complete), the stream check, the translation-wait statistics, and the
// rejects and hand-offs of the verdicts that do not let the load look up the
// L1.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/load_pipe/load_pipe.hpp"
#include "model/lsu/prefetch/prefetch.hpp"

namespace model::load_pipe {

using namespace kernel;

namespace {

constexpr std::int64_t kTranslationPenalty = 4;
constexpr int kCollisionStall = 22;
constexpr std::int64_t kEratUpdateReason = 4, kEratMissReason = 7, kHoldReason = 9;
constexpr int kEratUpdateCounter = 22, kWriteBackCounter = 63;
constexpr std::int64_t kTranslationMiss = 201;  // completion (PMU) reason
constexpr std::int64_t kGuardedStates = 15;    // a guarded load's state: + 15
constexpr std::int64_t kPinAt = 8;             // the next-to-complete translation reject that pins an EMQ entry
constexpr std::int64_t kEmqWaitHint = 60;
constexpr std::uint64_t kLongWait = 250;  // LOAD_TRAN_WAIT rows 0..250, then 251 counts and 252 sums the longer
constexpr std::int64_t kLateLhs = 1 << 13;  // issue_flag: late load-hit-store reject
constexpr auto kLoadStates = static_cast<std::int64_t>(std::extent_v<decltype(stat_::LOAD_STATE)>);
constexpr std::int64_t kWays = std::extent_v<decltype(L1Dcache::dir), 1>;

using U = std::uint64_t;

}  // namespace

void pre_search(View& v) {
  inst& op = *v.op;
  const int shift = kShortPipe ? 12 : 13;
  const U set = (U(op.xaddr_a) >> 7) % U(lsu::kSizes.l1d_sets), bits = (U(op.xaddr_a) >> shift) & 7;
  for (std::int64_t w = 0; w < kWays; ++w) {
    const auto& d = v.l1->dir[set][w];
    if (d.tstamp != 0 && d.valid == 1 && ((U(d.xadd) >> shift) & 7) == bits) {
      op.repl_slot = w;
      return;
    }
  }
}

namespace {

// The collision rejects of the translation stage: `rejected` stays.
Task<Exit> collision_reject(Ctx c, bool erat_update) {
  View v(c);
  inst& op = *v.op;
  if (erat_update) ++v.st->REJECT_STATS[kLsuStats][kEratUpdateReason].count;
  count_stage(v, 1);
  co_await call(methods::mapper::unset_targets_inst, v.unit->cmpl);
  if (erat_update)
    ++v.st->rej_a[kEratUpdateCounter].count;
  else
    ++v.st->rej[kWriteBackCounter].count;
  op_milestone(erat_update ? 101 : 130, op);
  op.x = kTranslationPenalty;
  add_stall(*v.map, op, kCollisionStall, op.x + 5);
  co_return co_await kernel::call<&back_after_wait>(c.object, 4, 1);
}

// A next-to-complete load's translation reject: the eighth of its thread
// pins an EMQ entry; one whose own request allocated its EMQ entry in this
// cycle resets the count and unpins the thread's entries.
Task<> pin_for_next_to_complete(Ctx c) {
  View v(c);
  inst& op = *v.op;
  auto& dc = v.st->DC_TRANS;
  const std::int64_t all = all_threads_row();
  auto& n = v.l1->emq_ntc_only_count[op.trace].count;
  const auto* emq = static_cast<const Emq_tag*>(op.emq_held.addr);
  if (emq != nullptr && emq->alloc_time == v.now()) {
    if (n > kPinAt - 1) {
      ++dc[op.trace][0][17].count;
      ++dc[all][0][17].count;
    }
    n = 0;
    co_await call(methods::mapper::unpin_emq_i_inst, v.unit->cmpl);
    co_return;
  }
  if (++n != kPinAt) co_return;
  ++dc[op.trace][0][15].count;
  ++dc[all][0][15].count;
  co_await call(methods::mapper::pin_emq_i_inst, v.unit->cmpl);
}

Task<Exit> translation_miss(Ctx c) {
  View v(c);
  inst& op = *v.op;
  co_await kernel::call<&set_finish_reason>(c.object, kTranslationMiss);
  ++v.st->REJECT_STATS[kLsuStats][kEratMissReason].count;
  op_milestone(103, op);
  if (op.dcbt == 0) {
    op.x = 3;
    co_await call(methods::fx_unit::check_misalligned_load_inst, c.object);
  }
  co_await call(methods::mapper::unset_targets_inst, v.unit->cmpl);
  const auto* mail = static_cast<const Mail_tag*>(op.mailbox.addr);
  const bool tlb = mail != nullptr && mail->message != 0, guarded = op.guarded != 0;
  const int k = guarded ? (tlb ? 32 : 31) : (tlb ? 28 : 27);
  if (op.rejected_trans == 0) ++v.st->rej[k].count;
  ++v.st->rej_a[k].count;
  add_stall(*v.map, op, k, 9);
  const std::int64_t to = tlb ? 2 : 1;
  if (op.state >= 0 && op.state < kLoadStates) ++v.st->LOAD_STATE[op.state][to].count;
  op.state = guarded ? to + kGuardedStates : to;
  op.y = kEmqWaitHint;
  op.x = kTranslationPenalty;
  count_stage(v, 1);
  ++op.rejected_trans;
  op.rejected_trans2 = 1;
  if constexpr (!kShortPipe)
    if (co_await test(methods::mapper::check_my_ntc_i_inst, v.unit->cmpl))
      co_await kernel::call<&pin_for_next_to_complete>(c.object);
  const Exit e = co_await kernel::call<&back_after_wait>(c.object, 4, 1);
  op.lsu_state = 0;
  co_return e;
}

void count_translation_wait(View& v) {
  inst& op = *v.op;
  auto& wait = v.st->LOAD_TRAN_WAIT;
  op.y = v.now() - op.start_wait_time;
  if (U(op.y) <= kLongWait) {
    ++wait[op.y].count;
  } else {
    ++wait[kLongWait + 1].count;
    wait[kLongWait + 2].count += op.y;
  }
}

// Verdict 2: the load-hit-store reject, unless another older store's data
// are ready; then the load goes on marked for a late reject.
Task<Exit> lhs_reject(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (!kShortPipe && op.x == 1 && co_await test(methods::fx_unit::check_lhs_hit_other_rdy_inst, c.object)) {
    if (v.st->issue_debug != 0 && in_print_window(*v.st))
      std::fprintf(stderr, "id %d trace %d late LHS set reject flag at %f\n", as_int(op.id), as_int(op.trace),
                   pass_time());
    op.issue_flag |= kLateLhs;
    co_return co_await kernel::call<&l1_lookup>(c.object);
  }
  co_return Exit::LhsSameReject;
}

// Verdict 7: a same-group store not ready; the penalty is 6 when the
// forwarding copy was started and the check left x 0. The copy's own store
// search writes tempy, so the check's detail is kept aside over the call.
Task<Exit> same_group_reject(Ctx c) {
  View v(c);
  inst& op = *v.op;
  const std::int64_t detail = op.x;
  v.st->tempy = detail;
  const bool started = co_await test(methods::fx_unit::check_false_forward_block_inst, c.object);
  v.st->tempy = started ? detail : 2;
  op.load_L1_miss = 1;
  co_return co_await kernel::call<&reject_load>(c.object, RejectKind{-1, 65, 45, 0, 4, 9}, v.st->tempy == 0 ? 6 : 4);
}

// A copy of the translated demand load goes to the stream engine, which
// confirms, advances or starts the load's stream; the load does not wait.
void show_to_streams(Ctx c) {
  const inst& op = *c.data<inst>();
  if (prefetch::prq_gate(*View(c).st, 3))
    std::fprintf(stderr, "LOAD CHECK PRQ - sending load id %d trace %d to tessel_update_stream time %f\n",
                 as_int(op.id), as_int(op.trace), pass_time());
  spawn_on_copy(methods::fx_unit::tessel_update_stream_inst, c.agent_data, c.object);
}

}  // namespace

Task<Exit> reject_load(Ctx c, RejectKind k, std::int64_t penalty) {
  View v(c);
  inst& op = *v.op;
  if (k.stats_reason >= 0) ++v.st->REJECT_STATS[kLsuStats][k.stats_reason].count;
  if (k.stage_count) count_stage(v, 1);
  co_await call(methods::mapper::unset_targets_inst, v.unit->cmpl);
  if (op.rejected == 0) ++v.st->rej[k.counter].count;
  ++v.st->rej_a[k.counter].count;
  ++op.rejected;
  op.x = penalty;
  op.reject_reason = k.reason;
  add_stall(*v.map, op, k.stall, k.fixed_stall != 0 ? k.fixed_stall : op.x + 5);
  if (k.milestone != 0) op_milestone(k.milestone, op);
  co_return co_await kernel::call<&back_after_wait>(c.object, 4, 1);
}

Task<Exit> extra_cache_access(Ctx c) {
  View v(c);
  if (v.map->dwyn_extra_cache_access_cycle != 1) co_await fail(15, Line{__LINE__});
  co_await wait_for(1);
  if (!stage_clear<Stage::ExtraCacheAccess>(v))
    co_return co_await kernel::call<&leave_stage>(c.object, Stage::ExtraCacheAccess);
  co_return Exit::GoOn;
}

Task<Exit> translate(Ctx c, bool at_stage) {
  View v(c);
  inst& op = *v.op;
  if (at_stage) {
    if (!stage_clear<Stage::Translation>(v))
      co_return co_await kernel::call<&leave_stage>(c.object, Stage::Translation);
    if (v.l1->erat_directory_update_time[op.trace_grup].xtime == v.now())
      co_return co_await kernel::call<&collision_reject>(c.object, true);
    if (v.l1->write_back_busy != 0 && v.st->reject_lds_on_valid != 0)
      co_return co_await kernel::call<&collision_reject>(c.object, false);
  }
  // The translation wait runs from the first request of a series; a load
  // issued from the LSQA joins here, past the stage's tests, and starts its
  // series as a load of the stage does.
  if (op.rejected_trans == 0) op.start_wait_time = v.now();
  if (v.st->d_translate != 0 && op.dcbt <= 4 && op.not_really_a_load == 0) {
    if (!co_await test(methods::L1Dcache::translate_inst, v.unit->dcache))
      co_return co_await kernel::call<&translation_miss>(c.object);
    ++v.st->POWER_LSU_REJECT[v.side()][8].count;
    op.rejected_trans = 0;
    if (v.st->write_cmpl_trace_mode != 0 && op.id < kFirstWrongPathId) {
      auto& src = v.st->cmpl_trace_info[op.trace][U(op.arch_id) % 600].d_trans_src;
      if (src == 0) src = 1;
    }
  }
  if (op.prefetch == 0 && v.st->d_prefetch_select == 2 && v.st->d_prefetch != 0 && op.dcbt == 0)
    show_to_streams(c);
  count_translation_wait(v);
  op.lsu_state = 1;
  const std::int64_t verdict = co_await call(methods::fx_unit::load_checks_load_hit_x_inst, c.object);
  switch (verdict) {
    case 0: co_return co_await kernel::call<&reject_load>(c.object, RejectKind{kHoldReason, 41, 41, 0, 2}, 4);
    case 1: {
      const int k = op.x != 0 ? 43 : 42;
      co_return co_await kernel::call<&reject_load>(c.object, RejectKind{10, k, k, 0, 3}, 4);
    }
    case 2: co_return co_await kernel::call<&lhs_reject>(c.object);
    case 4:
      if (kShortPipe && op.lwarx != 0) co_return co_await kernel::call<&late_lhs_test>(c.object);
      [[fallthrough]];
    case 3: co_return co_await kernel::call<&l1_lookup>(c.object);
    case 5: co_return co_await kernel::call<&reject_load>(c.object, RejectKind{12, 44, 44, 0, 5}, 4);
    case 7: co_return co_await kernel::call<&same_group_reject>(c.object);
    default: break;
  }
  co_await fail(15, Line{__LINE__});
  co_return Exit::GoOn;
}

}  // namespace model::load_pipe
