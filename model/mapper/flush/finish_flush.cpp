// A whole flush sequence of an operation: the flush request with reason 51,
// the rename repair, the end of the flush a cycle later and, unless the
// operation asks otherwise, a hung-flush watch of 2048 rounds that keeps the
// thread's decode to single instructions. Nothing in the model starts it.
#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr std::int64_t kFinishReason = 51;
constexpr std::int64_t kWatchRounds = 2048;

Task<> finish_flush(Ctx c) {
  mapper& map = *c.self<mapper>();
  inst& op = *c.data<inst>();
  op.cmp_slot_match = kFinishReason;
  op.x = 0;
  co_await call(methods::ifetch_unit::handle_flush_inst, map.traces[op.trace].ifu);
  co_await call(methods::mapper::flush_renames_and_cmpl_inst, c.object);
  co_await wait_for(1);
  const Flush_tag& f = map.flush[op.trace];
  if (f.on != 0 && op.id > f.id) co_await end_agent();  // an older flush now covers the operation
  co_await call(methods::ifetch_unit::reset_flush_inst, map.traces[op.trace].ifu);
  if (op.u == 1) co_await end_agent();
  for (;;) {
    map.hung_flush_biq_on = 1;
    map.flush[op.trace].decode_single_inst = 1;
    if (++op.x >= kWatchRounds) {
      map.hung_flush_biq_on = 2;
      co_await end_agent();
    }
    co_await wait_for(1);
  }
}

const bool defined = define_method<&finish_flush>(methods::mapper::finish_flush_inst);

}  // namespace
}  // namespace model
