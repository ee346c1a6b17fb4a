// The dispatch-time choice of a unified-queue side and slot that no method of
// the model calls. Its inputs are known (`next_uniq_slot`, `last_uniq_slot`,
// `seen_uniq_slot`, `dyn_uniq_hold`, `unified_queue_quad`) but no rule for the
// choice or its stall is: a flushed operation leaves as dispatch's other waits
// do, and any other one stops with a runtime error rather than take a guessed
// slot.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/admission.hpp"
#include "model/mapper/dispatch/dispatch.hpp"

namespace model::dispatch {
namespace {

using namespace kernel;

Task<> check_uniq_slot(Ctx c) {
  const Dispatch d(c.object, c.agent_data);
  if (d.flushed()) co_await end_dispatch(d);
  co_await fail(15, here());
}

const bool defined = define_method<&check_uniq_slot>(methods::mapper::check_uniq_slot_inst);

}  // namespace
}  // namespace model::dispatch
