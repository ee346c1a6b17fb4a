// A fixed-point operation without storage access, from its issue until it
// leaves the machine: the write-back reservation, the pipe cycles with the
// re-check of its sources, the execution, the finish, the delay to completion,
// the wait for its group and the completion bookkeeping. A reject hands it back
// to its issue queue, a flush to the common end.
#include <cstdio>

#include "kernel/agents.hpp"
#include "kernel/method.hpp"
#include "model/common/group_wait.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/fx_pipes/pipe.hpp"
#include "model/lsu/fx_pipes/power_rows.hpp"
#include "model/mapper/dispatch/mailbox_mark.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model {
namespace {

using namespace kernel;
using fx::Cycle;
using fx::Pipe;
using fx::after_reject;
using fx::Reject;

constexpr std::int64_t kFusedStore = 100;  // norm_store_forward above it: fused with a store
constexpr std::int64_t kFxuFinishDelay = 2;
constexpr std::int64_t kLsuFinishDelay = 4;  // + the side's delay_lsu_ops_side

void print_issue(const fx::View& v) {
  const stat_& st = *v.st;
  if (st.issue_debug == 0 || !in_print_window(st)) return;
  const inst& op = *v.op;
  std::fprintf(stderr, "ISSUE FX_UPPER - id %d trace %d fx_on_lsu %d ebusy %d side %d at %f\n", as_int(op.id),
               as_int(op.trace), as_int(op.fx_on_lsu), as_int(op.ebusy), as_int(op.myside), pass_time());
  std::fflush(stderr);
}

// The load-store pipes' result-bus slot of cycle at, unless another user
// holds it for that cycle already.
void reserve_lsu_result_bus(const fx::View& v, std::int64_t at) {
  Result_bus_lsu_tag& slot = lsu::ring_slot(v.map->result_bus_lsu[v.side()], at);
  if (slot.bbusy_time == at) return;
  slot = {at, 0, 1};
  if (v.st->issue_debug != 0 && in_print_window(*v.st))
    std::fprintf(stderr, "id %d trace %d SET result_bus_lsu[%d][%d] src 0 fxls pipe at %f\n", as_int(v.op->id),
                 as_int(v.op->trace), as_int(v.side()), as_int(at), pass_time());
}

void record_finish(const fx::View& v) {
  inst& op = *v.op;
  stat_& st = *v.st;
  const std::int64_t now = v.now();
  op.pseudo_rename = 1;
  st.GPR_POST_FIN += gpr_target_parity(op);
  op_milestone(42, op);
  if (Cmpl_tag* e = gct_entry(*v.map, op)) {
    e->finished[op.op_number].ftime = now + st.pmu_d_fxu;
    e->finished[op.op_number].pmu_r = op.cmpl_r;
  }
}

// The words a cycle of the operation reads in its frame, on one line (the pool
// gives a frame on a line): the records, the mapper's target and the side. The
// pipe steps take the records' address, so a resume reads them here, and the
// unit's and the operation's headers come from them (View::object, View::data)
// rather than from the context's copy on another line of the frame.
struct alignas(64) Hot {
  fx::View v;
  FatPtr map;
  std::int64_t side;
};
static_assert(sizeof(Hot) == 64, "a field more takes a second line");

Task<> upper(Ctx c) {
  Hot h{.v = fx::View(c)};
  fx::View& v = h.v;
  h.map = v.unit->cmpl;
  h.side = v.side();
  const std::int64_t t0 = v.now();
  const bool power = lsu::power_rows_of_run(*v.st);

  // A. The issue cycle.
  print_issue(v);
  co_await call(methods::mapper::set_targets_inst, h.map);
  if (v.st->track_fxu_b2b != 0) co_await call(methods::mapper::log_sources_inst, h.map);
  v.op->stage = 0;
  co_await kernel::call<&fx::count_issue>(v.object());
  const Pipe pipe = v.pipe();
  const bool fxu = operands::pinned(pipe == Pipe::Fxu);  // a byte, not worked out again from pipe's word
  if (!fxu) reserve_lsu_result_bus(v, t0 + fx::kLsuWriteBack);
  if (fxu) {
    if (v.op->reject_me != 0)
      co_await transfer(after_reject(co_await kernel::call<&fx::reject>(v.object(), Reject::R1)), h.map);
    const std::int64_t wb = t0 + 2 + v.busy();
    Result_bus_fxu_tag& slot = lsu::ring_slot(v.map->result_bus_fxu[h.side], wb);
    if (slot.bbusy_time == wb)
      co_await transfer(after_reject(co_await kernel::call<&fx::reject>(v.object(), Reject::R2)), h.map);
    slot = {wb, v.busy()};
  } else if (lsu::ring_taken(v.map->result_bus_fxls[h.side], t0 + 3)) {
    co_await transfer(after_reject(co_await kernel::call<&fx::reject>(v.object(), Reject::R3)), h.map);
  }
  co_await wait_for(1);

  // B. Pipe cycles 1 to 3.
  if (fx::pipe_step(v, Cycle::Pipe1, power) && co_await kernel::call<&fx::flush_test>(v.object(), Cycle::Pipe1))
    co_await transfer(methods::mapper::clear_and_die_inst, h.map);
  if (v.st->reg_usage != 0) co_await call(methods::mapper::report_regs_read_inst, h.map);
  if (h.side < 0 || h.side > 3) co_await fail(15, Line{__LINE__});
  op_milestone(fx::pipe1_milestone(h.side, pipe), *v.op);
  v.op->x = 1;
  co_await wait_for(1);
  if constexpr (!fx::kShortPipe) {
    if (fx::pipe_step(v, Cycle::Pipe2, power) && co_await kernel::call<&fx::flush_test>(v.object(), Cycle::Pipe2))
      co_await transfer(methods::mapper::clear_and_die_inst, h.map);
    --v.op->x;
    co_await wait_for(1);
  }
  if (fx::pipe_step(v, Cycle::Pipe3, power) && co_await kernel::call<&fx::flush_test>(v.object(), Cycle::Pipe3))
    co_await transfer(methods::mapper::clear_and_die_inst, h.map);
  if (!co_await test(methods::mapper::recheck_sources_inst, h.map))
    co_await transfer(after_reject(co_await kernel::call<&fx::reject>(v.object(), Reject::R4)), h.map);
  if (!fxu) {
    const std::int64_t now = v.now();
    const Result_bus_lsu_tag& bus = lsu::ring_slot(v.map->result_bus_lsu[h.side], now);
    if (bus.bbusy_time == now && bus.bbusy_src != 0)
      co_await transfer(after_reject(co_await kernel::call<&fx::reject>(v.object(), Reject::R5)), h.map);
    if (lsu::ring_taken(v.map->L1_prefetch_priority_cycle[h.side], now + 2))
      co_await transfer(after_reject(co_await kernel::call<&fx::reject>(v.object(), Reject::R6)), h.map);
  }
  if (v.op->id != 0 && v.map->mtcnt[v.op->trace].iid == v.op->id) v.map->mtcnt[v.op->trace].iss_t = v.now();
  if (fx::is_system_call(*v.op)) co_await kernel::call<&fx::system_call_flush>(v.object());
  fx::count_mtspr(v);
  if (v.op->serialize != 0) --v.map->serializer_count;

  // C. Load-store pipe cycles 4 and 5.
  if (!fxu) {
    co_await wait_for(1);
    if (fx::pipe_step(v, Cycle::Pipe45, power) && co_await kernel::call<&fx::flush_test>(v.object(), Cycle::Pipe45))
      co_await transfer(methods::mapper::clear_and_die_inst, h.map);
    co_await wait_for(1);
    if (fx::pipe_step(v, Cycle::Pipe45, power) && co_await kernel::call<&fx::flush_test>(v.object(), Cycle::Pipe45))
      co_await transfer(methods::mapper::clear_and_die_inst, h.map);
    v.op->x = v.op->trace_grup;
    if (v.l1->erat_directory_update_time[v.op->trace_grup].xtime == v.now())
      co_await transfer(after_reject(co_await kernel::call<&fx::reject>(v.object(), Reject::R7)), h.map);
  }

  // D. Execution.
  fx::release_mf_xer_id(v);
  op_milestone(41, *v.op);
  v.op->x = v.busy();
  ++v.st->any_fxfp_exe;
  for (;;) {
    co_await wait_for(1);
    if (fx::pipe_step(v, Cycle::Exec, power) && co_await kernel::call<&fx::flush_test>(v.object(), Cycle::Exec))
      co_await transfer(methods::mapper::clear_and_die_inst, h.map);
    if (fx::system_call_flush_ends(*v.op)) co_await kernel::call<&fx::end_flush>(v.object());
    if (--v.op->x == 0) break;
    op_milestone(41, *v.op);
    ++v.st->any_fxfp_exe;
  }
  if (!fxu && v.st->extra_lsu_load_stage != 0) {
    co_await wait_for(1);
    if (fx::pipe_step(v, Cycle::ExtraLs, power) && co_await kernel::call<&fx::flush_test>(v.object(), Cycle::ExtraLs))
      co_await transfer(methods::mapper::clear_and_die_inst, h.map);
  }

  // E. Finish: the issue-queue entry is given back.
  if (static_cast<std::uint64_t>(v.op->norm_store_forward) > kFusedStore)
    spawn_on_copy(methods::mapper::fusion_to_sdq_inst, v.data(), h.map);
  co_await call(methods::mapper::set_uq_dealloc_inst, h.map);
  spawn_on_copy(methods::mapper::clear_fx_issue_inst, v.data(), h.map);
  co_await call(methods::mapper::log_dsp_issue_inst, h.map);
  record_finish(v);
  co_await kernel::call<&fx::count_finish>(v.object());
  fx::record_cmpl_trace_slot(v);
  if (v.st->reg_usage != 0) co_await call(methods::mapper::report_regs_written_inst, h.map);
  co_await wait_for(1);

  // F. The delay to completion.
  if (fx::pipe_step(v, Cycle::FinishDelay, power) && co_await kernel::call<&fx::flush_test>(v.object(), Cycle::FinishDelay))
    co_await transfer(methods::mapper::clear_and_die_inst, h.map);
  if (fx::holds_for_mtmsr(*v.op) && co_await kernel::call<&fx::hold_mtmsr>(v.object()))
    co_await transfer(methods::mapper::clear_and_die_inst, h.map);
  const std::int64_t lsu_delay = v.map->delay_lsu_ops_side[h.side].count;
  if (fx::kShortPipe && fxu) {
    mark_member_finished(*v.map, *v.op, v.now());
  } else {
    v.op->x = fxu ? kFxuFinishDelay : fx::kShortPipe ? lsu_delay + 1 : lsu_delay + kLsuFinishDelay;
    do {
      co_await wait_for(1);
      if (v.flushed() && co_await kernel::call<&fx::flush_test>(v.object(), Cycle::Quiet))
        co_await transfer(methods::mapper::clear_and_die_inst, h.map);
    } while (--v.op->x != 0);
    mark_member_finished(*v.map, *v.op, v.now());
  }

  // G. The wait for the group's completion, then the completion bookkeeping.
  do {
    co_await wait_for_group(*v.map, *v.op);
    if (v.flushed() && co_await kernel::call<&fx::flush_test>(v.object(), Cycle::Quiet))
      co_await transfer(methods::mapper::clear_and_die_inst, h.map);
  } while (static_cast<std::uint64_t>(v.op->gtag) > static_cast<std::uint64_t>(v.map->complete[v.op->trace].cmpl_gtag));

  co_await kernel::call<&fx::log_completion>(v.object());
  if (v.op->bcp8 != 0) co_await call(methods::fx_unit::update_bcp8_stats_inst, v.object());
  if (v.op->id != 0 && v.op->mailbox.addr != nullptr) {
    Mail_tag& m = *deref<Mail_tag>(v.op->mailbox);
    m.message = 0;
    m.iid = 0;
    MailboxMark::freed(&m);
  }
  fx::count_execution_times(v);
  count_out_of_flight(*v.st, *v.op);
  write_op_cmpl_trace(*v.st, *v.op);
  co_await kernel::call<&fx::count_completion>(v.object());
  op_milestone(20, *v.op);
  fx::block_completion_after_mtmsr(v);
  co_await kernel::call<&fx::start_leaving>(v.object());
  co_await wait_for(fx::kLeaveDelay);
  co_await kernel::call<&fx::finish_leaving>(v.object());
  co_await end_agent();
}

const bool defined = define_method<&upper>(methods::fx_unit::upper_inst);

}  // namespace
}  // namespace model
