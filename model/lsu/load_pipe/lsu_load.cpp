// The load pipe's method: the entry of a load or prefetch operation, its
// issue cycle and the sequence of its stages up to the translation stage,
// with the exits the stages ask for, and the hit finish of a load that hits.
#include "model/inventory/steps.hpp"
#include "model/lsu/load_pipe/load_pipe.hpp"

namespace model::load_pipe {
namespace {

using namespace kernel;

// load_reject in load_reject.cpp tests the mailbox against a literal 99, so the two limits have to
// change together.
constexpr std::int64_t kLsqaGo = 99;  // go values above it: the LSQA handles the load

// Hit, GoOn, PrefetchTop and MissRetry have no method of their own and would fall through to the
// issue queue like IssueQueue. A caller that can receive Hit therefore runs hit_finish first and
// passes on that result.
MethodId exit_method(Exit e) {
  switch (e) {
    case Exit::Flush: return methods::mapper::clear_and_die_inst;
    case Exit::Lsqa: return methods::mapper::await_lsqa_issue_inst;
    case Exit::LhsSameReject: return methods::fx_unit::lhs_same_reject_inst;
    case Exit::PrefetchHit: return methods::fx_unit::prefetch_hit_L1_inst;
    case Exit::StoreForward: return methods::fx_unit::load_store_forward_inst;
    case Exit::Complete: return methods::fx_unit::load_complete_inst;
    case Exit::MissWait: return methods::fx_unit::load_wants_coming_inst;
    case Exit::L2Request: return methods::mapper::jump_to_L2_request_inst;
    case Exit::GoOn:
    case Exit::PrefetchTop:
    case Exit::Hit:
    case Exit::MissRetry:
    case Exit::IssueQueue: break;
  }
  return methods::mapper::await_fx_issue_inst;
}

// The exits to the load's own unit, the others to the mapper.
kernel::Target exit_target(Exit e, const Ctx& c, const FatPtr& map) {
  switch (e) {
    // These are the exits for which exit_method names an fx_unit method. An exit added to one
    // switch needs its matching object in the other.
    case Exit::LhsSameReject:
    case Exit::PrefetchHit:
    case Exit::StoreForward:
    case Exit::Complete:
    case Exit::MissWait: return c.object;
    default: return map;
  }
}

// A null mailbox counts as not from the LSQA, and go must exceed the limit: 99 takes the normal
// issue, 100 the LSQA issue.
bool from_lsqa(const View& v) {
  const auto* mail = static_cast<const Mail_tag*>(v.op->mailbox.addr);
  return v.map->use_lsqa != 0 && mail != nullptr && mail->go > kLsqaGo;
}

// Each transfer ends this method's run: no return follows one, and the next statements belong to a
// load that goes on.
Task<> lsu_load(Ctx c) {
  View v(c);
  inst& op = *v.op;
  const FatPtr map = v.unit->cmpl;
  // Sides run from 0 to 7 with the LSQA and from 0 to 3 without it; another value is runtime error
  // 15.
  if (op.myside < 0 || op.myside > (v.map->use_lsqa != 0 ? 7 : 3)) co_await fail(15, Line{__LINE__});
  if (v.map->use_lsqa != 0 && v.map->partition_lsqa != 0) op.part_id = v.st->decoder[op.trace].part_iid;
  // A rejected load keeps its reference to an LRQ entry it has given up, so each entry into the
  // pipe first points it at the mapper's dummy.
  ptr_assign(&op.cmp_slot_held, c.agent_data, v.map->cmp_slot_held_dummy.addr, v.map->cmp_slot_held_dummy.hdr);
  op.reject_reason = 0;
  op.lsu_state = 0;
  if (op.prefetch != 0) {
    Exit e = co_await kernel::call<&prefetch_pipe>(c.object);
    if (e == Exit::Hit) e = co_await kernel::call<&hit_finish>(c.object);
    co_await transfer(exit_method(e), exit_target(e, c, map));
  }

  if (from_lsqa(v)) {
    // Exits from here go straight to the mapper without exit_target, so lsqa_issue may return only
    // exits whose method is the mapper's.
    if (Exit e = co_await kernel::call<&lsqa_issue>(c.object); e != Exit::GoOn) co_await transfer(exit_method(e), map);
    // The load left the pipe before its cache-address step, so it reserves
    // its LMQ entry here, in its own agent: the lookup follows in this cycle
    // and a miss finds the entry by its id.
    pre_search(v);
    if constexpr (kShortPipe)
      co_await call(methods::fx_unit::reserve_lmq_slot_inst, c.object);
    else
      co_await call(methods::L1Dcache::cosk_reserve_lmq_slot_inst, v.unit->dcache);
    Exit e = co_await kernel::call<&translate>(c.object, false);
    if (e == Exit::Hit) e = co_await kernel::call<&hit_finish>(c.object);
    co_await transfer(exit_method(e), exit_target(e, c, map));
  }

  co_await kernel::call<&normal_issue>(c.object);
  // The test follows normal_issue, so a load rejected here has already been counted and has made
  // its result-bus claim.
  if (!passes_all_reject(v, Stage::Issue))
    co_await transfer(exit_method(co_await kernel::call<&all_reject>(c.object, Stage::Issue)), map);
  co_await wait_for(1);

  if (!stage_clear<Stage::A>(v))
    co_await transfer(exit_method(co_await kernel::call<&leave_stage>(c.object, Stage::A)), map);
  if (v.st->reg_usage != 0) co_await call(methods::mapper::report_regs_read_inst, map);
  if (lacks_real_lrq(op)) co_await kernel::call<&lrq_debug>(c.object);
  end_register_read(v);
  co_await wait_for(1);
  if constexpr (!kShortPipe) {
    for (;;) {
      if (!stage_clear<Stage::B>(v))
        co_await transfer(exit_method(co_await kernel::call<&leave_stage>(c.object, Stage::B)), map);
      // end_register_read leaves the count in op.x, which must be at least 1. With 1, the loop
      // runs one B prologue and breaks without waiting; the wait after the loop then leads to the
      // execute cycle.
      if (--op.x == 0) break;
      co_await wait_for(1);
    }
    co_await wait_for(1);
  }
  if (!stage_clear<Stage::C>(v))
    co_await transfer(exit_method(co_await kernel::call<&leave_stage>(c.object, Stage::C)), map);
  if (lacks_real_lrq(op)) co_await kernel::call<&lrq_debug>(c.object);
  // Sources stands unless the recheck succeeds, so execute_stop and its cache-read marks are
  // skipped for a load whose sources fail.
  ExecuteStop stop = ExecuteStop::Sources;
  if (co_await test(methods::mapper::recheck_sources_inst, map)) stop = execute_stop(v);
  if (stop == ExecuteStop::None) {
    co_await call(methods::fx_unit::set_load_bank_request_inst, c.object);
    if (defers_to_prefetch(v)) stop = ExecuteStop::Prefetch;
  }
  // A stop need not end the run: on GoOn the load continues with the cycles below.
  if (stop != ExecuteStop::None)
    if (Exit e = co_await kernel::call<&stop_execute>(c.object, stop); e != Exit::GoOn)
      co_await transfer(exit_method(e), map);
  if (v.l1->extra_cache_access_cycles[v.side()].cyc != 0) {
    // op.x is reused as the countdown. With 2 extra cycles the D prologue runs twice, each time
    // after a one-cycle wait; the test for 0 outside is needed because the do loop always runs
    // once.
    op.x = v.l1->extra_cache_access_cycles[v.side()].cyc;
    do {
      co_await wait_for(1);
      if (!stage_clear<Stage::D>(v))
        co_await transfer(exit_method(co_await kernel::call<&leave_stage>(c.object, Stage::D)), map);
      if (lacks_real_lrq(op)) co_await kernel::call<&lrq_debug>(c.object);
    } while (--op.x > 0);
  }
  co_await wait_for(1);
  if (!stage_clear<Stage::E>(v))
    co_await transfer(exit_method(co_await kernel::call<&leave_stage>(c.object, Stage::E)), map);
  if (past_lrq_tag_limit(op))
    if (Exit e = co_await kernel::call<&over_lrq_tag_limit>(c.object); e != Exit::GoOn)
      co_await transfer(exit_method(e), map);
  pair_lwarx(v);
  if (v.map->dwyn_extra_cache_access_cycle != 0)
    if (Exit e = co_await kernel::call<&extra_cache_access>(c.object); e != Exit::GoOn)
      co_await transfer(exit_method(e), map);
  // The way is chosen before the reservation, so that the copy spawned below already carries
  // repl_slot.
  pre_search(v);
  if constexpr (kShortPipe)
    co_await call(methods::fx_unit::reserve_lmq_slot_inst, c.object);
  else
    spawn_on_copy(methods::L1Dcache::cosk_reserve_lmq_slot_inst, c.agent_data, v.unit->dcache);
  co_await wait_for(1);
  Exit e = co_await kernel::call<&translate>(c.object, true);
  if (e == Exit::Hit) e = co_await kernel::call<&hit_finish>(c.object);
  co_await transfer(exit_method(e), exit_target(e, c, map));
}

// Initialising this constant registers lsu_load as the body of lsu_load_inst.
const bool defined = define_method<&lsu_load>(methods::fx_unit::lsu_load_inst);

}  // namespace
}  // namespace model::load_pipe
