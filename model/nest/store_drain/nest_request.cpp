// The request of a drained store to the nest, on a copy of the store: two
// cycles after the drain (at once for a fast-path store-conditional) it
// writes the store into its L1.5 store-queue port of the core interface
// record, with the merged stores of its merge entry; the interface latch
// takes it from there.
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/store_drain/drain_words.hpp"
#include "support/ser/ser_totals.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace drain;

constexpr std::int64_t kPortDelay = 2;
constexpr std::int64_t kMergeLine = 16;
constexpr std::int64_t kSector = 32;  // a port carries the bytes of one 32-byte block
constexpr std::int64_t kSent = 4;     // stwcx_pass column of the store-conditionals sent

// The port command of the store; the later kinds win.
std::int64_t port_command(Drain& d, const inst& op) {
  std::int64_t cmd = 4;
  if (is_quad_store(op)) cmd = 5;
  if (is_sync(op)) {
    cmd = is_lightweight_sync(op) ? 6 : 7;
    if (cmd == 7) d.io.gps_sync[op.trace].done = 0;
  }
  if (is_stwcx(op)) {
    cmd = 2;
    d.io.gps_stwcx[op.trace].done = d.io.gps_stwcx[op.trace].spec = 0;
    ++d.st.stwcx_pass[op.trace][kSent].count;
    ++d.st.stwcx_pass[all_threads_row()][kSent].count;
  }
  if (is_dcbz(op)) cmd = 3;
  return cmd;
}

// The store's merge entry is freed and its merged stores go to the nest.
void hand_over_merged_stores(Drain& d, const inst& op) {
  Lsqa_store_merge_tag* e = merge_entry(d.dc, op);
  if (e == nullptr) return;
  e->iid = 0;
  const bool lines = merge_lines(d.dc, kMergeLine);
  if (lines)
    std::fprintf(stderr, " store id %d tr %d TO NEST .. removes store merge entry %d t %f \n", w(op.id), w(op.trace),
                 w(e - d.dc.lsqa_store_merge), pass_time());
  for (std::int64_t k = 0; k < nest::size_of(e->add_stores) && e->add_stores[k].iid != 0; ++k) {
    const Add_stores_tag& s = e->add_stores[k];
    d.nest.add_stores[k] = s;
    if (lines)
      std::fprintf(stderr, " store id %d tr %d TO NEST .. with merge id %d addr %8x addr_end %8x t %f \n", w(op.id),
                   w(op.trace), w(s.iid), hex(s.addrr), hex(s.addrr_end), pass_time());
  }
}

Task<> store_to_L2_request(Ctx c) {
  Drain d(c);
  inst& op = *c.data<inst>();
  op.b = kPortDelay;
  op.a = 1;
  if (is_stwcx(op) && d.nest.stwcx_fast_path > 1) {
    op.a = 0;
    op.myside = 1;
  }
  if (op.a == 1) co_await wait_for(op.b);
  drain_milestone(d.st, op, 414);
  if (op.cycle_sdq != 0) {
    op.w = now() - op.cycle_sdq;
    log_ser_sdq(static_cast<std::uint32_t>(op.w));
  }
  op.z = port_command(d, op);
  if (kFourThreads && op.z == 5) op.addr -= 8;  // the pair's second half
  if (d.dc.lsqa_store_merge_q != 0) hand_over_merged_stores(d, op);
  if (op.myside != 0 && op.myside != 1) co_await unhandled_value();
  L1_5_store_req_tag& port = op.myside == 1 ? d.io.L1_5_store_req1 : d.io.L1_5_store_req0;
  port.cmd = op.z;
  port.addr = op.addr;
  port.Haddr = op.addr_b;
  port.iid = op.id;
  port.thread_id = op.trace;
  port.core_id = op.xaddr_a;
  port.addr_end = clipped_end(op, kSector);
}

const bool defined = define_method<&store_to_L2_request>(methods::L1Dcache::store_to_L2_request_inst);

}  // namespace
}  // namespace model
