// The FP/VSX issue queue's method: a dispatched op (etype or vmx_type not 0)
// is placed and goes on to wait for issue in the same frame; the manager's
// own record (both 0) runs the queue once every cycle.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fp_queue/fp_queue.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace issue;

Task<> route_fp_ops(Ctx c) {
  const inst& op = *c.data<inst>();
  if (op.etype != 0 || op.vmx_type != 0) {
    co_await kernel::call<&place_fp_op>(c.object);
    co_await transfer(methods::mapper::await_fp_issue_inst, c.object);
  } else {
    rebuild_fp_taken(*c.self<mapper>());
    for (;;) {
      if (start_fp_cycle(c)) co_await kernel::call<&finish_fp_cycle>(c.object);
      co_await wait_for(1);
    }
  }
}

const bool defined = define_method<&route_fp_ops>(methods::mapper::route_fp_ops_inst);

}  // namespace
}  // namespace model
