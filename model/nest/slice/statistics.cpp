// The slice model's statistics report and reset start at its L2: each visits,
// by sub-calls of the type's method of the same name, the core of cpu[0], the
// two slices and the four L3 slices, and ends its agent. A pointer that is
// not set is skipped (the shipped files build the L2 alone); one that leads
// to an object of another type stops the run.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/slice/slice_model.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace slice_model;

template <MethodId CoreStep, MethodId SliceStep, MethodId L3Step>
Task<> visit_all(Ctx c) {
  for (const Link& link : kLinks) {
    const FatPtr& p = link.field(*c.self<L2>());
    if (!link.in_statistics || !linked(p, link.path, link.type)) continue;
    const MethodId step = link.type == type_id::core ? CoreStep : link.type == type_id::slice ? SliceStep : L3Step;
    co_await call(step, p);
  }
}

const bool defined = define_method<&visit_all<methods::core::stat_dump_L2ctrl, methods::slice::stat_dump_L2ctrl,
                                              methods::L3slice::stat_dump_L2ctrl>>(methods::L2::stat_dump_L2ctrl) &&
                     define_method<&visit_all<methods::core::stat_reset_L2ctrl, methods::slice::stat_reset_L2ctrl,
                                              methods::L3slice::stat_reset_L2ctrl>>(methods::L2::stat_reset_L2ctrl);

}  // namespace
}  // namespace model
