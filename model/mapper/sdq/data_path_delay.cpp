// The delay a draining store or a sync spends on the store data path, and the
// clean-up of a store that a flush overtakes there: its queue request to the
// nest, its store-merge entry, its SRQ entry and its SRQ counts are given
// back and the operation ends.
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/store_pipe/merge_entry.hpp"
#include "model/mapper/sdq/flushed_store.hpp"

namespace model {
namespace {

using namespace kernel;

// The first request of the thread's store queue to the nest that is the op's;
// -1 when it has none.
std::int64_t queued_request(const L1Dcache& l1, const inst& op) {
  const Core_store_q_tag& q = l1.core_store_q[op.trace];
  for (std::int64_t k = 0; k < static_cast<std::int64_t>(std::size(q.request)); ++k)
    if (q.request[k].iid == op.id) return k;
  return -1;
}

Task<bool> wat_store_data_path_delay(Ctx c) {
  // A sub-call names its owner itself: one on another unit would read that
  // unit as the mapper.
  if (c.object->type != mapper::kTypeId) co_await fail(17, here());
  mapper& m = *c.self<mapper>();
  L1Dcache& l1 = dcache_of(m);
  stat_& st = stat_of(m);
  inst& op = *c.data<inst>();
  for (;;) {
    if (op.x == 0) co_return true;
    co_await wait_for(1);
    --op.x;
    if (sdq::overtaken(m, st, op)) break;
  }

  if (l1.lsqa_store_merge_q != 0) {
    std::fprintf(stderr, " store id %d tr %d removes store merge entry ON FLUSH t %f \n", as_int(op.id),
                 as_int(op.trace), pass_time());
    // Left in use, the entry would count toward the queue's limit for ever,
    // and every later completed store would wait for room.
    if (Lsqa_store_merge_tag* e = store::merge_entry(l1, op)) e->iid = 0;
  }
  sdq::count_lwsync_flush(st, op);
  if (op.y == 1) {
    if (const std::int64_t k = queued_request(l1, op); k >= 0) {
      op.x = k;
      if (co_await call(methods::L1Dcache::delete_x_from_q_inst, m.dcache) != 1) co_await fail(15, here());
    }
  }
  sdq::give_back_entries(l1, st, op);
  co_await transfer(methods::mapper::clear_and_die_inst, c.object);
  co_return false;
}

const bool defined = define_method<&wat_store_data_path_delay>(methods::mapper::wat_store_data_path_delay_inst);

}  // namespace
}  // namespace model
