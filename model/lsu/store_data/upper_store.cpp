// The data half of a store, from its issue until it leaves the machine: the
// result-bus tests, the pipe cycles with the re-check of its source, the
// finish with the release of its issue-queue entry, the data cycles that
// write the store data into its address half's SRQ entry, the hand-over to
// its group and the wait for the group's completion, with one write of the
// data per cycle. A reject hands it back to its issue queue, a flush to the
// common end.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/store_data/store_data.hpp"
#include "model/mapper/dispatch/mailbox_mark.hpp"

namespace model {
namespace {

using namespace kernel;
using fx::Pipe;
using fx::after_reject;
using fx::Reject;
using sd::Cycle;

constexpr std::int64_t kFxuDataCycles = 2;
constexpr std::int64_t kLsuDataCycles = fx::kShortPipe ? 1 : 4;  // + the side's delay_lsu_ops_side

void print_issue(const fx::View& v) {
  const stat_& st = *v.st;
  if (st.issue_debug == 0 || !in_print_window(st)) return;
  const inst& op = *v.op;
  std::fprintf(stderr, "ISSUE FX_UPPER_STORE - id %d trace %d side %d fx_on_lsu %d at %f\n", as_int(op.id),
               as_int(op.trace), as_int(op.myside), as_int(op.fx_on_lsu), pass_time());
}

void record_finish(const fx::View& v) {
  const inst& op = *v.op;
  op_milestone(42, op);
  if (Cmpl_tag* e = gct_entry(*v.map, op)) {
    e->finished[op.op_number].ftime = v.now() + v.st->pmu_d_fxu;
    e->finished[op.op_number].pmu_r = op.cmpl_r;
  }
}

// The member's finish record in its group; the operation keeps its GCT entry,
// whose stagen slots the data writes of the completion wait still read.
void hand_over(const fx::View& v) {
  const inst& op = *v.op;
  if (Cmpl_tag* e = gct_entry(*v.map, op)) {
    --e->count[op.cmpl_sub_index].count;
    Finished_tag& f = e->finished[op.op_number];
    f.done = 0;
    f.xtime = v.now();
    f.pmu_r = op.cmpl_r;
  }
}

// A write of the store data into the store data queue.
void write_data(Ctx c) {
  c.data<inst>()->z = 0;
  run_now<methods::mapper::update_sdq_inst>(c.self<fx_unit>()->cmpl);
}

Task<> upper_store(Ctx c) {
  fx::View v(c);
  inst& op = *v.op;
  const FatPtr map = v.unit->cmpl;
  const std::int64_t t0 = v.now();
  const std::int64_t side = v.side();
  if (op.fx_on_lsu < 0 || op.fx_on_lsu > 2) co_await fail(15, Line{__LINE__});
  const Pipe pipe = v.pipe();

  // A. The issue cycle.
  print_issue(v);
  co_await call(methods::mapper::set_targets_inst, map);
  op.stage = 0;
  if (v.st->track_fxu_b2b != 0) co_await call(methods::mapper::log_sources_inst, map);
  co_await kernel::call<&fx::count_pipe_issue>(c.object);
  if (pipe == Pipe::Fxu) {
    if (op.reject_me != 0) co_await transfer(after_reject(co_await kernel::call<&sd::reject>(c.object, Reject::R1)), map);
    const std::int64_t wb = t0 + 2 + op.ebusy;
    Result_bus_fxu_tag& slot = lsu::ring_slot(v.map->result_bus_fxu[side], wb);
    if (slot.bbusy_time == wb)
      co_await transfer(after_reject(co_await kernel::call<&sd::reject>(c.object, Reject::R2)), map);
    slot = {wb, op.ebusy};
  } else if (lsu::ring_taken(v.map->result_bus_fxls[side], t0 + 3)) {
    co_await transfer(after_reject(co_await kernel::call<&sd::reject>(c.object, Reject::R3)), map);
  }
  co_await wait_for(1);

  // B. Pipe cycles 1 to 3.
  if (sd::pipe_step(v, Cycle::Pipe1) && co_await kernel::call<&sd::flush_test>(c.object, Cycle::Pipe1))
    co_await transfer(methods::mapper::clear_and_die_inst, map);
  if (v.st->reg_usage != 0) co_await call(methods::mapper::report_regs_read_inst, map);
  if (side < 0 || side > 3) co_await fail(15, Line{__LINE__});
  op_milestone(fx::pipe1_milestone(side, pipe), op);
  co_await wait_for(1);
  if constexpr (!fx::kShortPipe) {
    if (sd::pipe_step(v, Cycle::Pipe2) && co_await kernel::call<&sd::flush_test>(c.object, Cycle::Pipe2))
      co_await transfer(methods::mapper::clear_and_die_inst, map);
    co_await wait_for(1);
  }
  if (sd::pipe_step(v, Cycle::Pipe3) && co_await kernel::call<&sd::flush_test>(c.object, Cycle::Pipe3))
    co_await transfer(methods::mapper::clear_and_die_inst, map);
  if (!co_await test(methods::mapper::recheck_sources_inst, map))
    co_await transfer(after_reject(co_await kernel::call<&sd::reject>(c.object, Reject::R4)), map);

  // C. Load-store pipe cycles 4 to 6.
  if (pipe != Pipe::Fxu) {
    const std::int64_t now = v.now();
    const Result_bus_lsu_tag& bus = lsu::ring_slot(v.map->result_bus_lsu[side], now);
    if (bus.bbusy_time == now && bus.bbusy_src != 0) {
      // With the LSQA, a load sent back to it re-asks every other cycle and
      // can take this slot on each try; the refusal counts towards the
      // next-to-complete lock, under which the LSQA signals only that group.
      if (v.map->use_lsqa != 0) co_await call(methods::mapper::check_ntc_please_inst, map);
      co_await transfer(after_reject(co_await kernel::call<&sd::reject>(c.object, Reject::R5)), map);
    }
    if (lsu::ring_taken(v.map->L1_prefetch_priority_cycle[side], now + 2))
      co_await transfer(after_reject(co_await kernel::call<&sd::reject>(c.object, Reject::R6)), map);
    co_await wait_for(1);
    if (sd::pipe_step(v, Cycle::Pipe45) && co_await kernel::call<&sd::flush_test>(c.object, Cycle::Pipe45))
      co_await transfer(methods::mapper::clear_and_die_inst, map);
    co_await wait_for(1);
    if (sd::pipe_step(v, Cycle::Pipe45) && co_await kernel::call<&sd::flush_test>(c.object, Cycle::Pipe45))
      co_await transfer(methods::mapper::clear_and_die_inst, map);
    if (v.l1->erat_directory_update_time[op.trace_grup].xtime == v.now())
      co_await transfer(after_reject(co_await kernel::call<&sd::reject>(c.object, Reject::R7)), map);
    if (v.st->extra_lsu_load_stage != 0) {
      co_await wait_for(1);
      if (sd::pipe_step(v, Cycle::ExtraLs) && co_await kernel::call<&sd::flush_test>(c.object, Cycle::ExtraLs))
        co_await transfer(methods::mapper::clear_and_die_inst, map);
    }
  }
  ++v.st->any_fxfp_exe;
  co_await wait_for(1);

  // D. The finish cycle: the issue-queue entry is given back.
  if (sd::pipe_step(v, Cycle::Finish) && co_await kernel::call<&sd::flush_test>(c.object, Cycle::Finish))
    co_await transfer(methods::mapper::clear_and_die_inst, map);
  record_finish(v);
  co_await kernel::call<&fx::count_finish>(c.object);
  fx::record_cmpl_trace_slot(v);
  if (v.st->reg_usage != 0) co_await call(methods::mapper::report_regs_written_inst, map);
  co_await call(methods::mapper::log_dsp_issue_inst, map);
  op.agen_done = 1;
  co_await call(methods::mapper::set_uq_dealloc_inst, map);
  spawn_on_copy(methods::mapper::clear_fx_issue_inst, c.agent_data, map);
  op.pseudo_rename = 1;
  v.st->GPR_POST_FIN += gpr_target_parity(op);
  op.y = 0;
  if (pipe != Pipe::Fxu)
    op.x = v.map->delay_lsu_ops_side[side].count + kLsuDataCycles;
  else if (!fx::kShortPipe)
    op.x = kFxuDataCycles;
  co_await wait_for(1);

  // E. The data cycles, the hand-over and the wait for the group.
  if (pipe != Pipe::Fxu || !fx::kShortPipe) {
    while (op.x > 0) {
      if (sd::pipe_step(v, Cycle::Data) && co_await kernel::call<&sd::flush_test>(c.object, Cycle::Data))
        co_await transfer(methods::mapper::clear_and_die_inst, map);
      co_await kernel::call<&write_data>(c.object);
      ++op.y;
      --op.x;
      co_await wait_for(1);
    }
  }
  if (sd::pipe_step(v, Cycle::Data) && co_await kernel::call<&sd::flush_test>(c.object, Cycle::Data))
    co_await transfer(methods::mapper::clear_and_die_inst, map);
  hand_over(v);
  co_await kernel::call<&write_data>(c.object);
  co_await wait_for(1);
  for (;;) {
    ++op.y;
    ++op.stage;
    if (v.flushed()) {
      op.cmpl_index = kNoGctEntry;
      co_await transfer(methods::mapper::clear_and_die_inst, map);
    }
    co_await kernel::call<&write_data>(c.object);
    if (static_cast<std::uint64_t>(op.gtag) <= static_cast<std::uint64_t>(v.map->complete[op.trace].cmpl_gtag)) break;
    co_await wait_for(1);
  }

  // G. Completion.
  co_await kernel::call<&fx::log_completion>(c.object);
  fx::count_execution_times(v);
  free_mailbox(op);
  count_out_of_flight(*v.st, op);
  write_op_cmpl_trace(*v.st, op);
  co_await kernel::call<&fx::count_completion>(c.object);
  op_milestone(20, op);
  co_await kernel::call<&fx::start_leaving>(c.object);
  co_await wait_for(fx::kLeaveDelay);
  co_await kernel::call<&fx::finish_leaving>(c.object);
  co_await end_agent();
}

const bool defined = define_method<&upper_store>(methods::fx_unit::upper_store_inst);

}  // namespace
}  // namespace model
