// The small control methods of the slice model's L2: the slice of an address
// (a sub-call that takes the address in L2ctrl.k and leaves the slice there),
// an idle per-cycle agent, and the empty store-putaway trace point.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/slice/slice_model.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace slice_model;

void slice_compute(Ctx c) {
  L2ctrl& d = *c.data<L2ctrl>();
  d.k = static_cast<std::int64_t>(slice_of(u(d.k)));
}

Task<> scroll_pipe_update(Ctx) {
  for (;;) co_await wait_for(1);
}

void ref_trace_store_putaway(Ctx) {}

const bool defined = define_method<&slice_compute>(methods::L2::slice_compute_L2ctrl) &&
                     define_method<&scroll_pipe_update>(methods::L2::scroll_pipe_update_L2ctrl) &&
                     define_method<&ref_trace_store_putaway>(methods::L2::ref_trace_store_putaway_req);

}  // namespace
}  // namespace model
