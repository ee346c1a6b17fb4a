// The store-forwarding pipe of a load whose bytes an older store of its thread
// supplies: the result-bus claim three cycles ahead, the targets made ready,
// the extra cache-access cycles, the read of the second line of a
// line-crossing access, the write-back, the finish, the hold until the GCT
// entry is marked finished and the hand-over to the load finish. A forwarding
// copy (x 1) runs only as far as the result-bus claim.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/load_pipe/load_pipe.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model::forwarding {
namespace {

using namespace kernel;
using load_pipe::View;
using U = std::uint64_t;

constexpr bool kFour = CORVANE_THREADS == 4;
constexpr std::int64_t kBusAhead = 3;
constexpr std::int64_t kForwardSource = 3;  // bbusy_src of store forwarding
constexpr std::int64_t kForwardedFromUnit = 20;
constexpr std::int64_t kWriteCycles = 5;
constexpr std::int64_t kHoldCycles = kFour ? 1 : 4;  // after the finish, beyond the side's delay
constexpr std::int64_t kFusedData = 100;  // norm_store_forward above it: the load carries a fused store's data
constexpr std::int64_t kBusRejectReason = 25, kBusRejectCounter = 45, kBusRejectStall = 9;
constexpr std::int64_t kSecondLineRead = 10000;  // state while the second line's bank request is placed
constexpr std::int64_t kSecondLineMissed = 2;
constexpr std::int64_t kMisalignedCheck = 5;
constexpr std::int64_t kFinishMilestone = 42, kWriteMilestone = 46;
constexpr std::int64_t kGctFinishReason = 209;
constexpr std::int64_t kCopy = 1;

// What a stretch of the pipe leaves it to do.
enum class Next { Go, Flush, End };

bool flushed_demand(const View& v) { return v.flushed() && v.op->prefetch == 0; }

// The claim of the side's result-bus slot of cycle at: false when another
// pipe holds it.
bool claim_result_bus(View& v, std::int64_t at) {
  inst& op = *v.op;
  Result_bus_lsu_tag& slot = lsu::ring_slot(v.map->result_bus_lsu[v.side()], at);
  const bool debug = v.st->issue_debug != 0 && in_print_window(*v.st);
  if (slot.bbusy_time == at && slot.bbusy_src != 0) {
    if (debug && op.state == 0 && op.x != kCopy)
      std::fprintf(stderr, "id %d trace %d REJECT result_bus_lsu[%d][%d] src %d lsf pipe at %f\n", as_int(op.id),
                   as_int(op.trace), as_int(op.myside), as_int(at), as_int(slot.bbusy_src), pass_time());
    return false;
  }
  slot.count = slot.bbusy_time == at ? slot.count + 1 : 1;
  slot.bbusy_time = at;
  slot.bbusy_src = kForwardSource;
  if (debug)
    std::fprintf(stderr, "id %d trace %d SET result_bus_lsu[%d][%d] src 3 lsf pipe at %f\n", as_int(op.id),
                 as_int(op.trace), as_int(op.myside), as_int(at), pass_time());
  return true;
}

// The load loses the result bus: back to its issue queue after the reject
// wait.
Task<> bus_reject(Ctx c) {
  View v(c);
  inst& op = *v.op;
  stat_& st = *v.st;
  ++st.REJECT_STATS[load_pipe::kLsuStats][kBusRejectReason].count;
  ++st.rej_a[kBusRejectCounter].count;
  if (op.rejected == 0) ++st.rej[kBusRejectCounter].count;
  add_stall(*v.map, op, kBusRejectCounter, kBusRejectStall);
  load_pipe::count_stage(v, 1);
  ++op.rejected;
  op.x = 4;
  op.load_L1_miss = 1;
  op.reject_reason = 4;
  co_await kernel::call<&load_pipe::back_after_wait>(c.object, 1, 1);
}

// Cycle t + 1: the targets are ready, held back by the extra cycles that the
// forwarded bytes pass as a hit's do, and the load's own write is recorded at
// its load-use latency. A copy ends here.
Task<Next> make_targets_ready(Ctx c) {
  View v(c);
  inst& op = *v.op;
  ++op.stage;
  if (flushed_demand(v)) co_return op.x == kCopy ? Next::End : Next::Flush;
  --op.w;
  if (op.x == kCopy) co_return Next::End;
  ++v.st->PMU_LOAD_ST_FOR;
  if (op.prefetch == 0) {
    co_await call(methods::mapper::set_targets_inst, v.unit->cmpl);
    load_pipe::hold_back_targets(v);
  }
  op.u = 1;
  op.w = kWriteCycles + (v.st->extra_lsu_load_stage != 0 ? 1 : 0) + v.map->dwyn_extra_cache_access_cycle +
         v.l1->extra_cache_access_cycles[v.side()].cyc;
  if (v.st->load_chain_debug != 0 && in_print_window(*v.st))
    std::fprintf(stderr, "+ id %d trace %d calling set_dep_load_write from load_store_foward with x = %d at %f\n",
                 as_int(op.id), as_int(op.trace), as_int(op.w), pass_time());
  co_await call(methods::mapper::set_dep_load_write_inst, v.unit->cmpl);
  co_return Next::Go;
}

// Cycles t + 2 and t + 3, then the side's extra cache-access cycles.
Task<Next> cache_cycles(Ctx c) {
  View v(c);
  inst& op = *v.op;
  ++op.stage;
  if (flushed_demand(v)) co_return Next::Flush;
  auto& done = v.map->complete[op.trace];
  if (done.load_ntc_rejected != 0 && op.rejected_ntc_time != 0) done.load_ntc_rejected = 0;
  co_await wait_for(1);
  ++op.stage;
  if (flushed_demand(v)) co_return Next::Flush;
  for (op.a = v.l1->extra_cache_access_cycles[v.side()].cyc; op.a != 0; --op.a) {
    co_await wait_for(1);
    load_pipe::begin_stage(v);
    if (flushed_demand(v)) co_return Next::Flush;
  }
  co_return Next::Go;
}

// The way of the L1 directory that holds the access's last line, or -1.
std::int64_t second_line_way(const View& v) {
  const inst& op = *v.op;
  if (v.st->inf_DL1 != 0) return 0;
  constexpr U kSets = lsu::kSizes.l1d_sets;
  const auto& set = v.l1->dir[((U(op.xaddr_a) >> 7) + 1) % kSets];
  const U tag = (U(op.addr_end) >> 7) & 0x1ffffff;
  for (std::int64_t w = 0; w < static_cast<std::int64_t>(std::size(set)); ++w) {
    const auto& way = set[w];
    if (way.valid == 1 && way.tstamp != 0 && way.tag2 == op.addr_b && U(way.tag) == tag) return w;
  }
  return -1;
}

// The cycle after the extra cycles: the mapper's extra cache-access cycle,
// then the bank request of a line-crossing access's second line.
Task<Next> second_line(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (flushed_demand(v)) co_return Next::Flush;
  switch (v.map->dwyn_extra_cache_access_cycle) {
    case 0: break;
    case 1:
      co_await wait_for(1);
      if (flushed_demand(v)) co_return Next::Flush;
      break;
    default: co_await fail(15, Line{__LINE__});
  }
  if (op.state != 1) co_return Next::Go;
  const std::int64_t way = second_line_way(v);
  if (way < 0) {
    op.state = kSecondLineMissed;
    co_return Next::Go;
  }
  op.repl_slot = way;
  op.b = v.now() + 1;
  lsu::ring_slot(v.l1->load_reads_cache_time, op.b).xtime = op.b;
  op.addr = static_cast<std::int64_t>(U(op.addr_end) & ~U{127});
  op.state = kSecondLineRead;
  co_await call(methods::fx_unit::set_load_bank_request_inst, c.object);
  op.state = 1;
  co_return Next::Go;
}

// The write-back cycle (and the extra load stage): the write time in the
// side's load-write ring.
Task<Next> write_back(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (flushed_demand(v)) co_return Next::Flush;
  if (v.st->extra_lsu_load_stage != 0) {
    co_await wait_for(1);
    load_pipe::begin_stage(v);
    if (v.flushed()) {
      if (v.st->reg_usage != 0 && op.prefetch == 0) {
        op.x = 1;
        spawn_on_copy(methods::mapper::delay_WB_inst, c.agent_data, v.unit->cmpl);
      }
      load_pipe::count_stage(v, 2);
      co_return Next::Flush;
    }
  }
  co_await call(methods::fx_unit::prq_histogram_epoch_inst, c.object);
  op_milestone(kWriteMilestone, op);
  if (v.st->load_chain_debug != 0 && in_print_window(*v.st))
    std::fprintf(stderr, "- id %d trace %d side %d in load_store_foward setting write_array for %f\n",
                 as_int(op.id), as_int(op.trace), as_int(op.myside), pass_time() + 1);
  lsu::ring_slot(v.map->load_dep_write[v.side()], v.now() + 1).xtime = v.now() + 1;
  co_return Next::Go;
}

// The finish: statistics, the finish record and the issue slot's release.
Task<> finish(Ctx c) {
  View v(c);
  inst& op = *v.op;
  stat_& st = *v.st;
  const std::int64_t side = v.side();
  if (op.norm_store_forward > kFusedData) spawn_on_copy(methods::mapper::fusion_to_sdq_inst, c.agent_data, v.unit->cmpl);
  if (side < 2) ++st.POWER_FINISH[side][0].count;
  ++st.any_finish;
  ++st.any_finish_tr[op.trace].count;
  ++st.lsu_finished[side].count;
  op_milestone(kFinishMilestone, op);
  if (op.prefetch == 0) {
    ++st.FINISH[2][side].count;
    ++st.FINISH_SUB[2][side][1].count;
  }
  fx::record_cmpl_trace_slot(v);
  if (Cmpl_tag* e = gct_entry(*v.map, op)) {
    Finished_tag& f = e->finished[op.op_number];
    f.ftime = v.now() + st.pmu_d_lsu;
    f.pmu_r = op.cmpl_r;
  }
  co_await call(methods::mapper::set_uq_dealloc_inst, v.unit->cmpl);
  spawn_on_copy(methods::mapper::clear_fx_issue_inst, c.agent_data, v.unit->cmpl);
  co_await call(methods::mapper::log_dsp_issue_inst, v.unit->cmpl);
}

// The hold after the finish, up to the GCT entry's finish; false when the
// load was flushed (its LRQ entry is then given back).
Task<bool> hold(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (v.flushed()) {
    co_await call(methods::fx_unit::flush_lrq_inst, c.object);
    co_return false;
  }
  op.x = v.map->delay_lsu_ops_side[v.side()].count + kHoldCycles;
  for (;;) {
    co_await wait_for(1);
    if (v.flushed()) {
      co_await call(methods::fx_unit::flush_lrq_inst, c.object);
      co_return false;
    }
    if (--op.x == 0) break;
  }
  op.cmpl_r = kGctFinishReason;
  mark_member_finished(*v.map, op, v.now());
  co_return true;
}

// The flush exit: the LRQ entry's age cleared and the issue slot given back.
Task<> flush_exit(Ctx c) {
  View v(c);
  if (auto* e = static_cast<LRQ_tag*>(v.op->cmp_slot_held.addr)) e->iid = 0;
  co_await call(methods::mapper::flush_fx_issue_inst, v.unit->cmpl);
}

Task<> load_store_forward(Ctx c) {
  View v(c);
  inst& op = *v.op;
  const FatPtr map = v.unit->cmpl;
  if (op.x != kCopy) {
    for (const Rename_tag& w : op.write)
      if (Rename_entry_tag* r = operands::entry_of(w.rename)) r->written_from_unit = kForwardedFromUnit;
    ++v.st->POWER_LD_ST_FOWARD;
  }
  op.w = 1;
  if (!claim_result_bus(v, v.now() + kBusAhead)) {
    op.y = 0;
    if (op.x == kCopy) co_await end_agent();
    if (op.state == 0) {
      co_await kernel::call<&bus_reject>(c.object);
      co_await transfer(methods::mapper::await_fx_issue_inst, map);
    }
    op.state = kSecondLineMissed;  // straight on to the misaligned check
  } else {
    co_await wait_for(1);
    Next n = co_await kernel::call<&make_targets_ready>(c.object);
    if (n == Next::Go) {
      co_await wait_for(1);
      n = co_await kernel::call<&cache_cycles>(c.object);
    }
    if (n == Next::Go) {
      co_await wait_for(1);
      n = co_await kernel::call<&second_line>(c.object);
    }
    if (n == Next::Go) {
      co_await wait_for(1);
      n = co_await kernel::call<&write_back>(c.object);
    }
    if (n == Next::End) co_await end_agent();
    if (n == Next::Flush) {
      co_await kernel::call<&flush_exit>(c.object);
      co_await transfer(methods::mapper::clear_and_die_inst, map);
    }
  }
  if (op.state == 1 || op.state == kSecondLineMissed) {
    op.x = kMisalignedCheck;
    co_await call(methods::fx_unit::check_misalligned_load_inst, c.object);
  }

  co_await wait_for(1);
  if (v.flushed()) {
    co_await kernel::call<&flush_exit>(c.object);
    co_await transfer(methods::mapper::clear_and_die_inst, map);
  }
  co_await kernel::call<&finish>(c.object);
  co_await wait_for(1);
  if (!co_await kernel::call<&hold>(c.object)) co_await transfer(methods::mapper::clear_and_die_inst, map);
  co_await wait_for(1);
  op.pseudo_rename = 1;
  v.st->GPR_POST_FIN += gpr_target_parity(op);
  co_await transfer(methods::fx_unit::load_complete_inst, c.object);
}

const bool defined = define_method<&load_store_forward>(methods::fx_unit::load_store_forward_inst);

}  // namespace
}  // namespace model::forwarding
