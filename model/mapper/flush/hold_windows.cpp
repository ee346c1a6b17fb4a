// The hold windows a flush sets for its thread: after x cycles, the
// completion-hold window grows to cover the next y cycles, and the
// dispatch-hold window is replaced by the next y cycles.
#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;

Task<> delay_completion(Ctx c) {
  const ref& r = *c.data<ref>();
  if (r.x > 0) co_await wait_for(r.x);
  Block_completion_tag& w = c.self<mapper>()->block_completion[r.trace];
  const auto now = static_cast<std::int64_t>(cycle());
  if (w.start < now) w.start = now + 1;
  if (w.end < w.start + r.y) w.end = w.start + r.y;
}

Task<> delay_dispatch(Ctx c) {
  const ref& r = *c.data<ref>();
  if (r.x > 0) co_await wait_for(r.x);
  Block_completion_tag& w = c.self<mapper>()->block_dispatch[r.trace];
  w.start = static_cast<std::int64_t>(cycle()) + 1;
  w.end = w.start + r.y;
}

const bool defined = define_method<&delay_completion>(methods::mapper::delay_completion_ref) &&
                     define_method<&delay_dispatch>(methods::mapper::delay_dispatch_ref);

}  // namespace
}  // namespace model
