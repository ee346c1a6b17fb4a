// The FX/LS issue queue's method: a dispatched op (etype not 0) is placed and
// goes on to wait for issue in the same frame; the manager's own record
// (etype 0) runs the queue once every cycle.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_queue.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace issue;

Task<> route_fx_ops(Ctx c) {
  if (c.data<inst>()->etype != 0) {
    co_await kernel::call<&place_fx_op>(c.object);
    co_await transfer(methods::mapper::await_fx_issue_inst, c.object);
  } else {
    for (;;) {
      co_await kernel::call<&manage_fx_queue>(c.object);
      co_await wait_for(1);
    }
  }
}

const bool defined = define_method<&route_fx_ops>(methods::mapper::route_fx_ops_inst);

}  // namespace
}  // namespace model
