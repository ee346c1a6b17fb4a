// The steps of an operation around its group's completion that the
// floating-point and vector pipes share.
#include "kernel/method.hpp"
#include "model/common/group_wait.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/fp_pipes/fp_pipe.hpp"
#include "model/mapper/dispatch/mailbox_mark.hpp"

namespace model::fp {

using namespace kernel;

Task<> release_position(Ctx c) {
  View v(c);
  co_await call(methods::mapper::set_uq_dealloc_inst, v.unit->cmpl);
  // The release agent gets its own copy of the operation, so the caller can go on changing the
  // original or destroy it.
  spawn_on_copy(methods::fp_unit::clear_fp_issue_inst, c.agent_data, c.object);
}

Task<bool> await_group(Ctx c) {
  View v(c);
  const inst& op = *v.op;
  // The flush test comes first in each pass, so an operation both flushed and completed reports
  // true. A group already complete returns without waiting: gtag 7 passes once cmpl_gtag is 7 or
  // more, compared unsigned.
  for (;;) {
    if (v.flushed()) co_return true;
    if (static_cast<std::uint64_t>(op.gtag) <= static_cast<std::uint64_t>(v.map->complete[op.trace].cmpl_gtag))
      co_return false;
    co_await wait_for_group(*v.map, op);
  }
}

// Leaves the operation alive, since lower_store still sends its store data afterwards.
template <class Unit>
Task<> log_completion(Ctx c) {
  const Unit& unit = *c.self<Unit>();
  Records v(c, unit);
  inst& op = *v.op;
  if (op.csi != 0) ++v.map->flush[op.trace].context_switch;
  co_await call(methods::mapper::log_iss_cmpl_inst, unit.cmpl);
  co_await call(methods::mapper::log_ser_stats_inst, unit.cmpl);
  free_mailbox(op);
  count_out_of_flight(*v.st, op);
  write_op_cmpl_trace(*v.st, op);
}

// Does not return to its caller: it destroys the operation and ends the agent, so log_completion
// must come before it.
template <class Unit>
Task<> leave_after_completion(Ctx c) {
  const FatPtr map = c.self<Unit>()->cmpl;
  if constexpr (!kFourThreads) co_await call(methods::mapper::check_false_casout_inst, map);
  co_await wait_for(3);
  if constexpr (!kFourThreads) co_await call(methods::mapper::update_amc_inst, map);
  co_await call(methods::mapper::complete_dependency_inst, map);
  op_destroy_end(*c.data<inst>());
  co_await end_agent();
}

// The template bodies are visible only in this source file, so a further unit type needs its own
// instantiations here to link.
template Task<> log_completion<fp_unit>(Ctx);
template Task<> log_completion<vmx_unit>(Ctx);
template Task<> leave_after_completion<fp_unit>(Ctx);
template Task<> leave_after_completion<vmx_unit>(Ctx);

}  // namespace model::fp
