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
#include "model/mapper/lsq/srq_occupancy.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr std::int64_t kEtypeStoreConditional = std::int64_t{1} << 17;
constexpr std::int64_t kImageBit21 = std::int64_t{1} << 21;
// RUVAN_GPS_MISC entries of a flushed store of val1 3 and 4 (the lwsync line
// of the report).
constexpr std::int64_t kLwsyncFlushedCg = 34;
constexpr std::int64_t kLwsyncFlushedWg = 35;

// Whether the op is the address part of the store-conditional that holds its
// thread's record and waits for the nest's answer: it left the store pipe
// while its group was completing, and a flush that reaches the group later (a
// sync's of the same group) no longer ends it. In LSQA mode that flush keeps
// its store entry for the answer. Without the LSQA it goes on when it writes
// its base register: it may have released its dependencies already, and the
// flush then keeps the register's entry as the one holding its cached value;
// the refetched copy reads that entry, which only the answer writes. Its pipe
// gives back the record and its entries.
bool keeps_stwcx_record(const mapper& m, const inst& op) {
  const Stwcx_in_prog_tag& r = m.stwcx_in_prog[op.trace];
  return op.store_agen_for_stwcx == 1 && r.iid == op.id && r.ggtag == op.gtag &&
         (m.use_lsqa != 0 || operands::filled_targets(op) > 0);
}

// A thread beyond those in use is never overtaken (and its flush record is
// not read).
bool overtaken(const mapper& m, const stat_& st, const inst& op) {
  if (op.trace >= st.the_real_number_of_traces) return false;
  const Flush_tag& f = m.flush[op.trace];
  return f.on != 0 && static_cast<std::uint64_t>(op.id) > static_cast<std::uint64_t>(f.id) &&
         !keeps_stwcx_record(m, op);
}

// The first request of the thread's store queue to the nest that is the op's;
// -1 when it has none.
std::int64_t queued_request(const L1Dcache& l1, const inst& op) {
  const Core_store_q_tag& q = l1.core_store_q[op.trace];
  for (std::int64_t k = 0; k < static_cast<std::int64_t>(std::size(q.request)); ++k)
    if (q.request[k].iid == op.id) return k;
  return -1;
}

// Whether the flushed op leaves its GCT entry behind: everything but the
// address half of a store-conditional that keeps it.
bool drops_gct_entry(const inst& op) {
  const bool conditional = (op.etype & kEtypeStoreConditional) != 0;
  return (op.store_agen_for_stwcx != 1 && !conditional) || (conditional && (op.image & kImageBit21) != 0);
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
    if (overtaken(m, st, op)) break;
  }

  if (l1.lsqa_store_merge_q != 0) {
    std::fprintf(stderr, " store id %d tr %d removes store merge entry ON FLUSH t %f \n", as_int(op.id),
                 as_int(op.trace), pass_time());
    // Left in use, the entry would count toward the queue's limit for ever,
    // and every later completed store would wait for room.
    if (Lsqa_store_merge_tag* e = store::merge_entry(l1, op)) e->iid = 0;
  }
  if (op.val1 == 3) ++st.RUVAN_GPS_MISC[kLwsyncFlushedCg].count;
  if (op.val1 == 4) ++st.RUVAN_GPS_MISC[kLwsyncFlushedWg].count;
  if (op.y == 1) {
    if (const std::int64_t k = queued_request(l1, op); k >= 0) {
      op.x = k;
      if (co_await call(methods::L1Dcache::delete_x_from_q_inst, m.dcache) != 1) co_await fail(15, here());
    }
  }
  // An op without a held entry has none to clear.
  if (auto* entry = static_cast<LRQ_tag*>(op.cmp_slot_held.addr)) entry->iid = 0;
  if (op.uses_a_srq == 1) {
    srq::release_entries(l1, op.trace, op.trace_grup, 1);
    if (st.ltag_debug != 0 && in_print_window(st))
      std::fprintf(stderr, "drop srq id %d trace %d at %f\n", as_int(op.id), as_int(op.trace), pass_time());
  }
  if (drops_gct_entry(op)) op.cmpl_index = kNoGctEntry;
  co_await transfer(methods::mapper::clear_and_die_inst, c.object);
  co_return false;
}

const bool defined = define_method<&wat_store_data_path_delay>(methods::mapper::wat_store_data_path_delay_inst);

}  // namespace
}  // namespace model
