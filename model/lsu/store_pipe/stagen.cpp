// The store address pipe of a load-store unit, from the issue of a store (or
// sync, dcbz, slbia, load-store mtspr or mfspr, store-conditional address
// part) to the entry of its translation: the issue statistics, two
// register-read cycles (one in the four-thread build), address generation with the store's SRQ entry and the
// result-bus, prefetch-priority, virtual-tag and ERAT-busy checks, then on to
// the translation (translation.cpp). With the
// LSQA on, the operation waits in the LSQA after address generation and comes
// back here in its second pass.
#include <cstdio>

#include "model/common/operation.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/store_pipe/store_pipe.hpp"

namespace model::store {
namespace {

using namespace kernel;

constexpr std::int64_t kStorePipe = 2;   // ISSUE row of the first pass
constexpr std::int64_t kLsqaPipe = 5;    // ... of the LSQA pass
constexpr std::int64_t kSprReadAhead = 5;
constexpr std::int64_t kSprReadSource = 3;
constexpr std::int64_t kPrefetchAhead = 2;
constexpr std::int64_t kStreamTouch = 2;  // dst of a data stream touch
constexpr std::int64_t kBypassWindow = 4;  // dispatch-to-issue cycles the histogram counts one by one
constexpr std::int64_t kBypassAll = 11;    // its column of every issue
// From stage 1 to address generation, whose result-bus check falls on the
// load-store pipes' write-back cycle of the issue (one register-read cycle
// less in the four-thread build): a load issued on the side in the cycle
// after the store claims the cycle after.
constexpr std::int64_t kCyclesToAgen = fx::kLsuWriteBack - 1;

bool is_x_form(const inst& op, std::int64_t ext) { return op.opcode == 31 && op.opcode_ext == ext; }
bool is_vector_store(const inst& op) {
  if (op.opcode != 31) return false;
  for (const std::int64_t ext : {231, 135, 167, 199, 487, 972})
    if (op.opcode_ext == ext) return true;
  return false;
}
bool is_mfspr(const inst& op) { return is_x_form(op, 339); }
bool is_store(const inst& op) { return (op.etype & kEtypeStore) != 0; }
bool holds_srq_entry(const inst& op) { return (op.etype & (kEtypeStore | kEtypeSync)) != 0; }

void count_issue(fx::View& v) {
  inst& op = *v.op;
  stat_& st = *v.st;
  mapper& map = *v.map;
  const std::int64_t side = v.side();
  const std::int64_t now = v.now();
  ++map.uthrottle_issues;
  map.uthrottle_lsu[side].xtime = now;
  if (is_vector_store(op)) ++st.POWER_VMX_ST_ISSUE[side].count;
  if (is_x_form(op, 467)) ++st.POWER_LSU_MTSPR;
  if (is_mfspr(op)) ++st.POWER_LSU_MFSPR;
  if ((op.etype & kEtypeFpStore) != 0) ++st.POWER_FPU_ST_ISSUE[side].count;
}

void count_issue_slots(fx::View& v) {
  inst& op = *v.op;
  stat_& st = *v.st;
  mapper& map = *v.map;
  const std::int64_t side = v.side();
  if (map.stall_issue_id == op.id && map.stall_issue_trace == op.trace) {
    ++st.NTF[6].count;
    map.stall_issue_id = 0;
  }
  ++st.issued_lsu_op[side].count;
  ++st.POWER_STORE_ISS[op.trace][side].count;
}

void count_dispatch_to_issue(fx::View& v) {
  const inst& op = *v.op;
  stat_& st = *v.st;
  const std::int64_t now = v.now();
  const std::int64_t all = all_threads_row();
  if (op.cycle_dispatched + kBypassWindow >= now) {
    const std::int64_t column = now + kBypassAll - op.cycle_dispatched;
    ++st.DSP_BYPASS[op.trace][column].count;
    ++st.DSP_BYPASS[all][column].count;
  } else {
    lsu::ring_slot(v.map->block_dsp_3_ls[v.side()], now + 1) = {now + 1, 0};
  }
  ++st.DSP_BYPASS[op.trace][kBypassAll].count;
  ++st.DSP_BYPASS[all][kBypassAll].count;
}

void count_pipe_issue(fx::View& v, std::int64_t row) {
  stat_& st = *v.st;
  ++st.ISSUE[row][v.side()].count;
  ++st.ISSUE_SUB[row][v.side()][v.op->access == 1 ? 1 : 0].count;
}

// The result-bus checks of address generation: a plain operation needs the
// side's bus free in this cycle, a special-register read reserves it five
// cycles ahead. The row of a reject, or none.
bool result_bus_free(fx::View& v, Row& row) {
  const inst& op = *v.op;
  const std::int64_t now = v.now();
  auto& bus = v.map->result_bus_lsu[v.side()];
  if (!is_mfspr(op)) {
    row = Row::ResultBus;
    return !lsu::ring_taken(bus, now);
  }
  const std::int64_t at = now + kSprReadAhead;
  Result_bus_lsu_tag& slot = lsu::ring_slot(bus, at);
  row = Row::SprRead;
  if (slot.bbusy_time == at && slot.bbusy_src != 0) return false;
  slot = {at, kSprReadSource, 1};
  if (v.st->issue_debug != 0 && in_print_window(*v.st))
    std::fprintf(stderr, "id %d trace %d SET result_bus_lsu[%d][%d] src 3 mfspr pipe at %f\n", as_int(op.id),
                 as_int(op.trace), as_int(op.myside), as_int(at), pass_time());
  return true;
}

// Counts x down from n: each of the n cycles is a wait of one cycle and the
// check of the kind k; the check's verdict when it is not Go.
Task<Next> checked_cycles(Ctx c, Check k, std::int64_t n) {
  inst& op = *c.data<inst>();
  for (op.x = n; op.x != 0; --op.x) {
    co_await wait_for(1);
    if (!co_await kernel::call<&cycle_clear>(c.object, k)) co_return co_await kernel::call<&leave_cycle>(c.object);
  }
  co_return Next::Go;
}

Task<> take_srq_entry(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  if (!holds_srq_entry(op))
    ptr_assign(&op.cmp_slot_held, header_of(&op), &v.l1->dummy_SRQ, header_of(v.l1));
  else if (op.cmp_slot_held.addr == nullptr)
    co_await call(methods::fx_unit::get_cmp_slot_inst, c.object);
  auto& entry = *static_cast<LRQ_tag*>(op.cmp_slot_held.addr);
  entry.load_test_time = 0;
  entry.issue_time = v.now() - op.stage;
}

// The LSQA pass: the operation comes back from the LSQA wait and goes on to
// its translation in the same cycle.
Task<> lsqa_pass(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  if ((v.l1->lsqa_debug & 1) != 0 && in_lsqa_window(*v.l1)) {
    op.a = mailbox_go(op);
    std::fprintf(stderr, "ISSUE LSU_STAGEN id %d trace %d side %d go %d at %f\n", as_int(op.id), as_int(op.trace),
                 as_int(op.myside), as_int(op.a), pass_time());
  }
  count_pipe_issue(v, kLsqaPipe);
  op_milestone(op.myside + 1020, op);
  if (!co_await test(methods::mapper::get_lsqa_srq_inst, v.unit->cmpl)) {
    ++v.st->REJECT_STATS[2][41].count;
    co_await call(methods::fx_unit::store_reject_inst, c.object);
  }
  if (op.store_agen_for_stwcx == 0) co_await call(methods::mapper::set_targets_inst, v.unit->cmpl);
  co_await kernel::transfer<&translate_and_check>(c.object);
}

Task<> lsu_stagen(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  const FatPtr map = v.unit->cmpl;
  const std::int64_t side = v.side();
  mapper& m = *v.map;

  if (m.use_lsqa != 0 && m.partition_lsqa != 0) op.part_id = v.st->decoder[op.trace].part_iid;
  if (v.st->issue_debug != 0 && in_print_window(*v.st))
    std::fprintf(stderr, "ISSUE LSU_STAGEN - id %d trace %d side %d at %f\n", as_int(op.id), as_int(op.trace),
                 as_int(side), pass_time());
  if (m.use_lsqa != 0 && mailbox_go(op) >= kFromLsqa) co_await kernel::transfer<&lsqa_pass>(c.object);

  // The issue cycle.
  op.stage = 0;
  count_issue(v);
  if (v.st->track_fxu_b2b != 0) co_await call(methods::mapper::log_sources_inst, map);
  count_issue_slots(v);
  if (op.store_agen_for_stwcx == 0 && m.use_lsqa == 0) co_await call(methods::mapper::set_targets_inst, map);
  note_oldest_agen(m, op);
  count_pipe_issue(v, kStorePipe);
  ++v.st->cum_issue;
  count_dispatch_to_issue(v);

  // Stage 1.
  Next n = co_await kernel::call<&checked_cycles>(c.object, Check::Full, 1);
  if (n != Next::Go) co_await transfer(after(n), map);
  ++v.st->ls_rf_exe[side].count;
  if (v.st->reg_usage != 0) co_await call(methods::mapper::report_regs_read_inst, map);
  op_milestone(side + 1001, op);

  // Stage 2, then stage 3: address generation.
  n = co_await kernel::call<&checked_cycles>(c.object, Check::Full, kCyclesToAgen);
  if (n != Next::Go) co_await transfer(after(n), map);
  ++v.st->ls_rf_exe[side].count;
  if (!co_await test(methods::mapper::recheck_sources_inst, map))
    co_await transfer(after(co_await kernel::call<&reject>(c.object, Row::Sources)), map);
  co_await kernel::call<&take_srq_entry>(c.object);
  if (m.use_lsqa != 0) {
    if (co_await test(methods::mapper::transfer_to_lsqa_inst, map)) {
      op.retry_issue = 0;
      co_await transfer(methods::mapper::await_lsqa_issue_inst, map);
    }
    co_await transfer(after(co_await kernel::call<&reject>(c.object, Row::LsqaTransfer)), map);
  }
  if (Row row; !result_bus_free(v, row))
    co_await transfer(after(co_await kernel::call<&reject>(c.object, row)), map);
  if (is_store(op) && lsu::ring_taken(m.L1_prefetch_priority_cycle[side], v.now() + kPrefetchAhead))
    co_await transfer(after(co_await kernel::call<&reject>(c.object, Row::L1Prefetch)), map);
  op_milestone(41, op);

  // The extra cache-access cycles, then stage 4.
  n = co_await kernel::call<&checked_cycles>(c.object, Check::Full, v.l1->extra_cache_access_cycles[side].cyc + 1);
  if (n != Next::Go) co_await transfer(after(n), map);
  if (op.uses_a_srq == 1 && op.srq_used > kLastRealSrqTag)
    co_await transfer(after(co_await kernel::call<&reject>(c.object, Row::VirtualTag)), map);
  if (m.dwyn_extra_cache_access_cycle == 1) {
    n = co_await kernel::call<&checked_cycles>(c.object, Check::Flush, 1);
    if (n != Next::Go) co_await transfer(after(n), map);
  }

  // Stage 5, up to the translation.
  n = co_await kernel::call<&checked_cycles>(c.object, Check::FullNoRealTag, 1);
  if (n != Next::Go) co_await transfer(after(n), map);
  if (is_store(op) && (op.etype & kEtypeSync) == 0 && op.dcbz == 0 &&
      co_await call(methods::fx_unit::check_misalligned_store_inst, c.object) != 1)
    co_await fail(15, here());
  op.x = op.trace_grup;
  const L1Dcache& l1 = *v.l1;
  if (l1.erat_directory_update_time[op.trace_grup].xtime == v.now())
    co_await transfer(after(co_await kernel::call<&reject>(c.object, Row::EratUpdate)), map);
  if (l1.erat_directory_read_time == v.now())
    co_await transfer(after(co_await kernel::call<&reject>(c.object, Row::EratRead)), map);
  note_oldest_agen(m, op);
  if (op.dst == kStreamTouch && v.st->enable_dst != 0)
    co_await call(methods::mapper::vmx_prefetch_stream_inst, map);
  if (op.rejected_trans == 0) op.start_wait_time = v.now();
  co_await kernel::transfer<&translate_and_check>(c.object);
}

const bool defined = define_method<&lsu_stagen>(methods::fx_unit::lsu_stagen_inst, 10573);

}  // namespace
}  // namespace model::store
