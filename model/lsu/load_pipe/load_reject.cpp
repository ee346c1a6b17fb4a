// The wait of a rejected load before it goes back to its issue queue: the
// penalty, stretched by the wake-ups of the LMQ entry it waits for, with the
// LRQ entry given up after two cycles and a flush test every cycle; a load
// the LSQA handles goes back to the LSQA at once. And the wait of a load for
// its group to become next to complete.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/load_pipe/load_pipe.hpp"
#include "model/mapper/waiting/issue_rules.hpp"

namespace model::load_pipe {
namespace {

using namespace kernel;

constexpr std::int64_t kLateLhs = 1 << 13;  // issue_flag: late load-hit-store reject
constexpr std::int64_t kPmuReject = 204, kPmuPlain = 200;  // cmpl_r reasons
constexpr int kLmqWakeStall = 86;
constexpr std::int64_t kLmqWakeDelay = 5;
constexpr std::uint64_t kColumns = 15;

// The load gives up its LRQ entry while the entry is still its own (its iid
// and thread name the load). The wait drops the entry after two cycles but
// keeps the reference: by a flush later in the wait the entry may be another
// load's, of this thread or another, and clearing it would take that load
// out of the store-hits-load search.
void drop_lrq_entry(const inst& op) {
  auto* entry = static_cast<LRQ_tag*>(op.cmp_slot_held.addr);
  if (entry != nullptr && entry->iid == op.id && entry->trace_cpr == op.trace) entry->iid = 0;
}

// The completion reason the CPI stack reads, by its mode.
void set_cpi_reason(Ctx c) {
  View v(c);
  inst& op = *v.op;
  switch (v.st->cosk_pmu_cpi_stackx) {
    case 0: break;
    case 1:
      if (op.cmpl_r == kPmuPlain) op.cmpl_r = kPmuReject;
      break;
    case 2:
    case 3:
      if (op.cmpl_r == kPmuPlain)
        if (Cmpl_tag* e = gct_entry(*v.map, op)) e->finished[op.op_number].pmu_r = kPmuReject;
      op.cmpl_r = kPmuPlain;
      break;
    default: return fail_body(15, __LINE__);
  }
}

// The LMQ entry this load gave up in the previous cycle stays taken two
// cycles more; the four-thread build reserves its entries otherwise.
void hold_released_lmq_entry(View& v) {
  if constexpr (kShortPipe) return;
  inst& op = *v.op;
  const std::int64_t now = v.now();
  const std::int64_t prefetched = op.prefetch != 0 ? 1 : 0;
  for (std::int64_t k = 0; k < lsu::kLmqEntries; ++k) {
    auto& e = v.l1->LMQ[k];
    if (e.using_ == 0 && e.alloc_time == now - 1 && e.inst_id == op.id && e.trace_lmq == op.trace &&
        e.prefetched == prefetched) {
      op.lmq_num = k;
      e.dealloc_time = now + 2;
      return;
    }
  }
}

Task<bool> load_reject(Ctx c) {
  View v(c);
  inst& op = *v.op;
  const FatPtr map = v.unit->cmpl;
  const auto* mail = static_cast<const Mail_tag*>(op.mailbox.addr);
  if (v.map->use_lsqa != 0 && mail != nullptr && mail->go > 99) {
    const double now = pass_time();
    if ((v.l1->lsqa_debug & 1) != 0 && static_cast<double>(v.l1->lsqa_print_t0) < now &&
        now < static_cast<double>(v.l1->lsqa_print_t1))
      std::fprintf(stderr, " load_reject to await_lsqa_issue id %d tr %d retry_issue %d t %f \n", as_int(op.id),
                   as_int(op.trace), as_int(op.retry_issue), now);
    drop_lrq_entry(op);
    op.retry_issue = 1;
    co_await transfer(methods::mapper::await_lsqa_issue_inst, map);
  }
  co_await kernel::call<&set_cpi_reason>(c.object);
  hold_released_lmq_entry(v);
  op.stage = 0;
  if (op.id < kFirstWrongPathId && v.st->write_cmpl_trace_mode != 0 && op.rejected_trans == 0)
    ++v.st->cmpl_trace_info[op.trace][static_cast<std::uint64_t>(op.arch_id) % 600].reject;
  Thread_complete_tag& done = v.map->complete[op.trace];
  if (op.rejected_ntc_time == v.now() && done.load_ntc_rejected == 0) {
    done.load_ntc_rejected = 1;
    done.load_ntc_rejected_time = v.now() + 2;
    done.load_ntc_rejected_id = op.id;
  }
  if constexpr (kShortPipe) spawn_on_copy(methods::fx_unit::cancel_load_inst, c.agent_data, c.object);

  const std::int64_t lrq_drop = (op.issue_flag & kLateLhs) != 0 ? 4 : 2;
  for (op.y = 0;; --op.x, ++op.y) {
    if (op.y == lrq_drop && op.cmp_slot_held.addr != nullptr) {
      drop_lrq_entry(op);
      if (v.st->issue_debug != 0 && in_print_window(*v.st))
        std::fprintf(stderr, "rejeced load id %d trace %d drops LRQ iid flush at %f\n", as_int(op.id),
                     as_int(op.trace), pass_time());
    }
    if (op.lmq_hold != 0 && !co_await test(methods::mapper::check_lmq_hold_inst, map)) {
      add_stall(*v.map, op, kLmqWakeStall, kLmqWakeDelay);
      if (op.rejected_other == 0)
        op.x += kLmqWakeDelay;
      else
        op.rejected_other = 0;
    }
    if (op.rejected_trans2 != 0) co_await call(methods::mapper::check_emq_hold_inst, map);
    if (op.x == 0) co_return true;
    co_await wait_for(1);
    if (op.prefetch == 0 && v.flushed()) {
      drop_lrq_entry(op);
      v.map->reject[op.trace].on = 0;
      co_await call(methods::mapper::flush_fx_issue_inst, map);
      co_await transfer(methods::mapper::clear_and_die_inst, map);
    }
    if (lacks_real_lrq(op)) co_await kernel::call<&lrq_debug>(c.object);
    if (op.flushed_last_cycle != 0) {
      op.z = op.flushed_last_cycle;
      co_await call(methods::ifetch_unit::reset_flush_inst, v.unit->traces[op.trace].ifu);
      op.flushed_last_cycle = 0;
    }
  }
}

Task<bool> delay_flush_to_ntc(Ctx c) {
  View v(c);
  inst& op = *v.op;
  for (;;) {
    if (v.flushed()) {
      const std::uint64_t column = op.stage == 0 ? 0 : static_cast<std::uint64_t>(op.stage - 1) % kColumns;
      ++v.st->POWER_LSU_ST[v.side()][2][column].count;
      co_await call(methods::mapper::flush_fx_issue_inst, v.unit->cmpl);
      co_await transfer(methods::mapper::clear_and_die_inst, v.unit->cmpl);
    }
    if (waiting::next_to_complete(*v.map, op)) co_return true;
    co_await wait_for(1);
  }
}

const bool defined = define_method<&load_reject>(methods::fx_unit::load_reject_inst) &&
                     define_method<&delay_flush_to_ntc>(methods::fx_unit::delay_flush_to_ntc_inst);

}  // namespace
}  // namespace model::load_pipe
