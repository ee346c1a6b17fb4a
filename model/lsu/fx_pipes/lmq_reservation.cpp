// The load-miss-queue reservation of the four-thread build's load pipe (the
// other builds reserve through the L1 data cache): a hold of two cycles (one
// with four threads) on an entry that no miss uses, which a load of the same
// cycle may take over by the side rule.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr bool kOwnedEntries = CORVANE_THREADS != 4;     // entry t belongs to thread t
constexpr std::int64_t kHold = kOwnedEntries ? 2 : 1;    // cycles the reservation keeps others away
constexpr std::uint64_t kLastOwnedNumber = 7;            // entries numbered above are shared

// A free entry whose hold has passed and that no load still leaves.
bool free_by(const LMQ_tag& e, std::uint64_t now) {
  return e.using_ == 0 && e.load_count == 0 && static_cast<std::uint64_t>(e.dealloc_time) < now;
}

// The first entry that passes the test, or -1.
template <class Test>
std::int64_t first_entry(const L1Dcache& l1, Test test) {
  for (std::int64_t i = 0; i < lsu::kLmqEntries; ++i)
    if (test(l1.LMQ[i])) return i;
  return -1;
}

// A takeover of an entry reserved in this cycle: by a load of the holder's
// thread only on side 0 with thread 0 or side 1 with thread 1, of another
// thread only from side 0.
bool side_allows_takeover(const LMQ_tag& e, const inst& op) {
  if (e.trace_lmq == op.trace) return op.myside == op.trace && op.myside <= 1;
  return op.myside == 0;
}

bool reserve_lmq_slot(Ctx c) {
  auto* op = c.data<inst>();
  auto* unit = c.self<fx_unit>();
  auto* l1 = deref<L1Dcache>(unit->dcache);
  auto* st = deref<stat_>(unit->stat_);
  const std::uint64_t now = cycle();
  op->b = 0;
  std::int64_t k = -1;
  if constexpr (kOwnedEntries) {
    k = first_entry(*l1, [&](const LMQ_tag& e) { return free_by(e, now) && e.number == op->trace; });
    if (k < 0)
      k = first_entry(*l1, [&](const LMQ_tag& e) {
        return free_by(e, now) && static_cast<std::uint64_t>(e.number) > kLastOwnedNumber;
      });
  } else {
    k = first_entry(*l1, [&](const LMQ_tag& e) { return free_by(e, now); });
  }
  if (k >= 0) {
    op->lmq_num = k;
    op->b = 1;
  } else {
    k = first_entry(*l1, [&](const LMQ_tag& e) {
      return e.using_ == 0 && static_cast<std::uint64_t>(e.dealloc_time) == now + kHold;
    });
    if (k < 0) return true;
    op->lmq_num = k;
    const LMQ_tag& held = l1->LMQ[k];
    if (!side_allows_takeover(held, *op)) return true;
    ++st->LMQ_STATS[op->trace][0].count;
    op->b = held.inst_id;
    op->c = held.trace_lmq;
  }
  LMQ_tag& e = l1->LMQ[k];
  e.dealloc_time = static_cast<std::int64_t>(now) + kHold;
  e.inst_id = op->id;
  e.trace_lmq = op->trace;
  e.prefetched = e.prefetch_alloced = op->prefetch != 0 ? 1 : 0;
  e.streamm = 1000;
  e.alloc_time = static_cast<std::int64_t>(now);
  return true;
}

const bool defined = define_method<&reserve_lmq_slot>(methods::fx_unit::reserve_lmq_slot_inst);

}  // namespace
}  // namespace model
