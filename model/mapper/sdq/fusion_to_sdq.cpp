// The data of an operation fused with a store go into the store's SDQ entry:
// on its own copy of the operation's record, one try per cycle until the SDQ
// takes them or a flush covers the operation.
#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr std::int64_t kFusedBase = 100;  // norm_store_forward: 100 + the partner's id
constexpr std::int64_t kFusedData = 3;    // update_sdq_inst's source kind of fused data

Task<> fusion_to_sdq(Ctx c) {
  const mapper& m = *c.self<mapper>();
  inst& op = *c.data<inst>();
  op.b = op.norm_store_forward - kFusedBase;
  op.a = op.b - op.id;  // the partner's distance in op numbers
  for (;;) {
    const Flush_tag& f = m.flush[op.trace];
    if (f.on != 0 && static_cast<std::uint64_t>(op.id) > static_cast<std::uint64_t>(f.id)) co_return;
    op.z = kFusedData;
    const std::int64_t delivered = co_await call(methods::mapper::update_sdq_inst, c.object);
    if (delivered == 1) co_return;
    if (delivered != 0) co_await fail(15, here());
    co_await wait_for(1);
  }
}

const bool defined = define_method<&fusion_to_sdq>(methods::mapper::fusion_to_sdq_inst);

}  // namespace
}  // namespace model
