// The end of the store address pipe: the finish on the pipe, the flush test
// of the next cycle, the store-queue delay with the SRQ entry marked in the
// completion table, the instruction-synchronise wait, the finish in the
// completion table and the wait for the group's completion; then the
// completed store (completed_store.cpp).
#include <cstdio>

#include "model/common/operation.hpp"
#include "model/front/flush/flush.hpp"
#include "model/lsu/store_pipe/completion.hpp"
#include "model/lsu/store_pipe/store_pipe.hpp"
#include "model/mapper/waiting/issue_rules.hpp"

namespace model::store {

using namespace kernel;

namespace {

using U = std::uint64_t;

constexpr std::int64_t kEtypeIsync = 0x10000;
constexpr std::int64_t kPipeFinished = 200;      // cmpl_r until the finish
constexpr std::int64_t kFinished = 212;          // ... after it
constexpr std::int64_t kStoreConditional = 33;   // ... of a store-conditional
constexpr std::int64_t kFinishRow = 2;           // FINISH row of the load-store pipes
constexpr std::int64_t kFastSync = 2;            // hwsync of an entry whose sync may take the fast path
constexpr std::int64_t kQueueCycles = 4;         // the store-queue delay beyond the side's delay_lsu_ops_side
constexpr std::int64_t kContextSwitchWait = 31;  // cycles an isync waits once while a context switch is pending
constexpr std::int64_t kIsyncFlushKind = 6;      // cmp_slot_match of the isync flush
constexpr int kIsyncFlushColumn = 3;             // POWER_FLUSH, POWER_FLUSH_TOT
constexpr std::int64_t kIsyncFlushMilestone = 306;

bool is_x_form(const inst& op, std::int64_t ext) { return op.opcode == 31 && op.opcode_ext == ext; }
bool is_store_conditional(const inst& op) { return is_x_form(op, 150) || is_x_form(op, 214); }

// cmpl_r at a finish: the pipe's code becomes the finished one; a
// store-conditional's is its own.
void set_finish_reason(inst& op) {
  if (op.cmpl_r == kPipeFinished) op.cmpl_r = kFinished;
  if (is_store_conditional(op)) op.cmpl_r = kStoreConditional;
}

// The address part of a store-conditional that is not a synchronising
// operation: it neither finishes in the completion table nor waits there for
// more than its group's turn.
bool stwcx_address_part(const inst& op) { return op.store_agen_for_stwcx == 1 && (op.etype & kEtypeSync) == 0; }

// The flush test of a cycle of the later stages, without the stage count.
bool flush_test(Ctx c) {
  fx::View v(c);
  if (!v.flushed()) return false;
  run_now<methods::fx_unit::flush_store_inst>(c.object);
  return true;
}

// The step of a cycle after a wait without other checks: stage + 1 and the
// flush test.
bool quiet_cycle_flushed(Ctx c) {
  ++c.data<inst>()->stage;
  return flush_test(c);
}

// The flush that a flush of younger work left behind is reset; called only
// when there is one.
Task<> reset_left_flush(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  op.z = op.flushed_last_cycle;
  co_await call(methods::ifetch_unit::reset_flush_inst, v.unit->traces[op.trace].ifu);
  op.flushed_last_cycle = 0;
}

void count_finish(fx::View& v) {
  const inst& op = *v.op;
  stat_& st = *v.st;
  const std::int64_t side = v.side();
  ++st.FINISH[kFinishRow][side].count;
  ++st.FINISH_SUB[kFinishRow][side][op.access == 1 ? 1 : 0].count;
}

void count_pipe_finish(fx::View& v) {
  stat_& st = *v.st;
  const std::int64_t side = v.side();
  if (side < 2) ++st.POWER_FINISH[side][0].count;
  ++st.any_finish;
  ++st.any_finish_tr[v.op->trace].count;
  ++st.fxu_finished[side].count;
}

// The finish on the pipe, in the cycle after the hazard checks: the flush
// and all-reject tests, the release of the issue-queue entry, the finish
// stamp in the completion table. Go, or where the operation goes instead.
Task<Next> finish_on_pipe(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  const FatPtr map = v.unit->cmpl;
  co_await call(methods::fx_unit::prq_histogram_epoch_inst, c.object);
  op_milestone(42, op);
  count_finish(v);
  if (v.flushed()) {
    count_last_stage(v, kFlushed);
    co_await call(methods::mapper::flush_fx_issue_inst, map);
    co_return Next::Flushed;
  }
  if (all_rejected(v)) co_return co_await kernel::call<&reject>(c.object, Row::AllReject);
  count_pipe_finish(v);
  co_await call(methods::mapper::set_uq_dealloc_inst, map);
  spawn_on_copy(methods::mapper::clear_fx_issue_inst, c.agent_data, map);
  co_await call(methods::mapper::log_dsp_issue_inst, map);
  set_finish_reason(op);
  if (Cmpl_tag* e = gct_entry(*v.map, op); e != nullptr && op.cmpl_r != kStoreConditional) {
    e->finished[op.op_number].xtime = v.now();
    e->finished[op.op_number].pmu_r = op.cmpl_r;
  }
  fx::record_cmpl_trace_slot(v);
  if (op.flushed_last_cycle != 0) co_await kernel::call<&reset_left_flush>(c.object);
  if (v.st->reg_usage != 0) co_await call(methods::mapper::report_regs_written_inst, map);
  co_return Next::Go;
}

// The flush test of the cycle after the finish (31/210 waits one more): a
// flushed store gives back its SRQ entry and counts. True when flushed.
Task<bool> flushed_after_finish(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  ++v.st->POWER_LSU_ST[v.side()][kActive][U(op.stage) % kStageColumns].count;
  ++op.stage;
  if (co_await kernel::call<&flush_test>(c.object)) co_return true;
  if (!is_x_form(op, 210)) co_return false;
  co_await wait_for(1);
  co_return co_await kernel::call<&flush_test>(c.object);
}

// The synchronising operation of an entry marked for the fast path finishes
// in the completion table at once. True when it did.
bool fast_sync(fx::View& v) {
  inst& op = *v.op;
  if ((op.etype & kEtypeSync) == 0) return false;
  ++v.st->ISYNC[3].count;
  const Cmpl_tag* e = gct_entry(*v.map, op);
  if (e == nullptr || e->hwsync != kFastSync || v.map->hwsync_fast_path != 1) return false;
  finish_member(*v.map, op, v.now());
  return true;
}

// The store-queue delay: delay_lsu_ops_side + 4 cycles, the SRQ entry marked
// in the completion table on the second. True when flushed.
Task<bool> store_queue_delay(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  const std::int64_t delay = v.map->delay_lsu_ops_side[v.side()].count;
  for (op.x = delay + kQueueCycles; op.x > 0; --op.x) {
    if (op.x == delay + kQueueCycles - 1) {
      if (Cmpl_tag* e = gct_entry(*v.map, op)) e->stagen[op.op_number & 31].srq = op.cmp_slot_num;
    }
    co_await wait_for(1);
    if (co_await kernel::call<&quiet_cycle_flushed>(c.object)) co_return true;
  }
  op.a = 0;
  co_return false;
}

// The flush of everything after an isync, once its context switch has waited.
Task<> isync_flush(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  stat_& st = *v.st;
  Flush_tag& f = v.map->flush[op.trace];
  const FatPtr ifu = v.unit->traces[op.trace].ifu;
  st.isync_dispatched[op.trace].count = 0;
  ++st.ISYNC[1].count;
  st.ISYNC[2].count += f.context_switch;
  f.context_switch = 0;
  op_milestone(kIsyncFlushMilestone, op);
  flush::count_flush(st, static_cast<int>(op.trace), kIsyncFlushColumn);
  ++st.POWER_GTAG_FLUSH;
  op.z = op.id + op.expand_max - op.expand_seq;
  f.si_gtag = 0;
  op.cmp_slot_match = kIsyncFlushKind;
  co_await call(methods::ifetch_unit::handle_flush_inst, ifu);
  const std::int64_t younger = next_younger_entry(*v.map, op);
  v.map->flush[op.trace].br_gtag = younger < 0 ? 0 : v.map->cmpl[younger].gid;
  co_await call(methods::mapper::flush_renames_and_cmpl_inst, v.unit->cmpl);
  op.z = op.id + op.expand_max - op.expand_seq;
  op.flushed_last_cycle = op.z;
  if ((st.flush_debug & 4) != 0)
    std::fprintf(stderr, "FLUSH -- ISYNC flush - id %d trace %d flush id %d at %f\n", as_int(op.id),
                 as_int(op.trace), as_int(op.z), pass_time());
}

// The instruction-synchronise wait: an isync waits for its group's turn, 31
// cycles more once when its thread has a context switch pending, then flushes
// everything after itself if the switch is still pending. True when flushed.
// An operation with no pause left that is no isync does not wait: it is
// called only otherwise.
bool waits_as_isync(const inst& op) { return op.pause1 != 0 || (op.etype & kEtypeIsync) != 0; }

Task<bool> isync_wait(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  for (;;) {
    for (; op.pause1 != 0; --op.pause1) {
      co_await wait_for(1);
      if (co_await kernel::call<&quiet_cycle_flushed>(c.object)) co_return true;
    }
    if ((op.etype & kEtypeIsync) == 0) co_return false;
    if (!waiting::next_to_complete(*v.map, op)) {
      op.pause1 = 1;
      continue;
    }
    const Flush_tag& f = v.map->flush[op.trace];
    if (op.a++ == 0 && f.context_switch != 0) {
      op.pause1 = kContextSwitchWait;
      continue;
    }
    if (f.context_switch != 0) co_await kernel::call<&isync_flush>(c.object);
    co_return false;
  }
}

// The finish in the completion table (not for a store-conditional's address
// part), one cycle, and the finished operation's register and issue marks.
Task<> finish_in_table(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  set_finish_reason(op);
  if (!stwcx_address_part(op)) finish_member(*v.map, op, v.now());
  co_await wait_for(1);
  ++op.stage;
  if (op.flushed_last_cycle != 0) co_await kernel::call<&reset_left_flush>(c.object);
  op.pseudo_rename = 1;
  v.st->GPR_POST_FIN += gpr_target_parity(op);
  if (op.want_issue_q == 0 && (op.etype & kEtypeStore) != 0) {
    if (Cmpl_tag* e = gct_entry(*v.map, op)) e->stagen[op.op_number & 31].issue = 1;
  }
}

// The wait for completion: the operation may leave its pipe when its group
// has completed or, for a store-conditional's address part, is completing;
// or when it is flushed. The operation's words the tests read, which do not
// change while it waits, are copied: a cycle's test then reads the mapper's
// words, not the operation's lines.
//
// A store-conditional's address part tests its own group, not any group of
// its completion-table entry: in an entry two groups share, the younger's
// would leave while the older is completing and take its thread's one record
// of the store-conditional in progress from one of the older group still
// waiting for the nest. In an entry's first group the two tests agree.
struct CompletionWait {
  const mapper* map;
  std::int64_t trace, id, gtag;
  bool stwcx_part;

  CompletionWait(const mapper& m, const inst& o)
      : map(&m), trace(o.trace), id(o.id), gtag(o.gtag), stwcx_part(stwcx_address_part(o)) {}
  bool flushed() const { return flush_covers(map->flush[trace], id); }
  bool may_proceed() const {
    const Thread_complete_tag& done = map->complete[trace];
    return U(stwcx_part ? done.cur_gtag : done.cmpl_gtag) >= U(gtag);
  }
};

}  // namespace

Task<> finish_store(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  const FatPtr map = v.unit->cmpl;

  const Next n = co_await kernel::call<&finish_on_pipe>(c.object);
  if (n != Next::Go) co_await transfer(after(n), map);
  co_await wait_for(1);
  if (co_await kernel::call<&flushed_after_finish>(c.object))
    co_await transfer(methods::mapper::clear_and_die_inst, map);
  if (!fast_sync(v)) {
    if (co_await kernel::call<&store_queue_delay>(c.object) ||
        (waits_as_isync(op) && co_await kernel::call<&isync_wait>(c.object)))
      co_await transfer(methods::mapper::clear_and_die_inst, map);
    co_await kernel::call<&finish_in_table>(c.object);
  }

  // The wait for completion, from this cycle on.
  if (const CompletionWait w(*v.map, op); !w.flushed() && !w.may_proceed())
    co_await wait_until([w] { return w.flushed() || w.may_proceed(); });
  if (v.flushed()) {
    co_await call(methods::fx_unit::flush_store_inst, c.object);
    if (!stwcx_address_part(op)) op.cmpl_index = kNoGctEntry;
    co_await transfer(methods::mapper::clear_and_die_inst, map);
  }
  co_await kernel::call<&fx::log_completion>(c.object);
  co_await kernel::transfer<&complete_store>(c.object);
}

}  // namespace model::store
