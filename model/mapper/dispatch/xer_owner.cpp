// The thread's XER string-count owner is cleared two cycles after its owning
// operation executes, unless a flush took the operation meanwhile.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/dispatch.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace dispatch;

Task<> clear_mf_xer_id(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  inst& op = *d.op;
  op.x = 2;
  for (;;) {
    if (d.flushed()) co_return;
    if (op.x == 0) break;
    co_await wait_for(1);
    --op.x;
  }
  Mf_xer_id_tag& owner = d.map->mf_xer_id[d.t()];
  if (owner.iid != op.id) {
    std::fprintf(stderr, "ERROR: clear: found id %d in mf_xer_id[%d] id %d trace %d at %f\n", w(owner.iid),
                 w(op.trace), w(op.id), w(op.trace), pass_time());
    stop_run();
  }
  owner.iid = owner.arch_iid = owner.gtag = 0;
}

const bool defined = define_method<&clear_mf_xer_id>(methods::mapper::clear_mf_xer_id_inst);

}  // namespace
}  // namespace model
