// The older drain, without core store queues: one store a cycle, written
// into the core record's single store slot a doubleword at a time; syncs and
// store-conditionals leave for their pipes with the run's fixed delays. The
// store pipe hands its stores to the newer drain, so nothing reaches this one.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/store_drain/drain_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace drain;

constexpr std::int64_t kSecondStore = 60, kWriteBack = 61, kHoldoff = 62;  // rej rows
constexpr std::int64_t kSyncCmd = 1001, kStwcxCmd = 1002;
constexpr std::int64_t kSrqDelay = 2;

// The store holds the single drain slot of this cycle; false (counted) when
// another store has it, the L1 writes a line back or the nest holds stores.
bool drain_slot(Ctx c) {
  Drain d(c);
  const inst& op = *c.data<inst>();
  if (d.dc.store_busy == now()) {
    ++d.st.rej[kSecondStore].count;
    return false;
  }
  d.dc.store_busy = now();
  if (d.dc.write_back_busy != 0) {
    ++d.st.rej[kWriteBack].count;
    return false;
  }
  if (d.st.store_goes_to_gps == 0 && !is_sync(op)) return true;
  if (d.io.dstore_holdoff != 0 && d.io.dstore_holdoff != 1) {
    kernel::fail_body(15, __LINE__);
    return false;
  }
  if (d.io.dstore_holdoff == 1) {
    ++d.st.rej[kHoldoff].count;
    return false;
  }
  if ((is_sync(op) && d.st.sync_completion_delay != 0) || (is_stwcx(op) && d.st.stwcx_completion_delay != 0))
    return true;
  Store_req_tag& slot = d.io.store_req;
  slot.cmd = is_sync(op) ? kSyncCmd : is_stwcx(op) ? kStwcxCmd : 1;
  if (slot.cmd != 1) d.io.gps_ready_for_store = 0;
  slot.addr = op.addr;
  slot.Haddr = op.addr_b;
  slot.iid = op.id;
  slot.thread_id = op.trace;
  return true;
}

Task<> store_data_to_L1(Ctx c) {
  Drain d(c);
  inst& op = *c.data<inst>();
  for (;;) {
    while (!co_await kernel::call<&drain_slot>(c.object)) co_await wait_for(1);
    if (is_sync(op)) {
      op.x = d.st.sync_completion_delay;
      ++d.st.DC[3][3].count;
      co_await transfer(methods::ifetch_unit::sync_spins_inst, d.dc.traces[op.trace].ifu);
    }
    if (is_stwcx(op)) {
      op.x = d.st.stwcx_completion_delay;
      ++d.st.DC[3][4].count;
      co_await transfer(methods::ifetch_unit::stwcx_spins_inst, d.dc.traces[op.trace].ifu);
    }
    for (LMQ_tag& e : d.dc.LMQ)
      if (e.load_count != 0 && e.store_forward == 0 && e.trace_lmq == op.trace && lmq_matches(e, op)) {
        e.store_invalidate = 1;
        break;
      }
    co_await wait_for(1);
    if (in_one_block(op, 8)) break;
    op.addr = (op.addr_end >> 3) << 3;
    ++d.st.DC[3][2].count;
  }
  if (LRQ_tag* e = srq_entry(op)) e->iid = 0;
  co_await wait_for(kSrqDelay);
  if (op.uses_a_srq == 1) {
    --d.dc.store_q_used;
    --d.dc.complete[op.trace].srq_used;
    --d.dc.complete[op.trace_grup].srq_used_trg;
    co_await test(methods::mapper::update_srqs_fraed_inst, d.dc.cmpl);
  }
  ++d.st.DC[3][1].count;
}

const bool defined = define_method<&store_data_to_L1>(methods::L1Dcache::store_data_to_L1_inst);

}  // namespace
}  // namespace model
