// The load-miss-queue reservation of a missing load: the thread's own entry,
// else a free unpinned one, else the takeover of an entry reserved in this
// same cycle by a load of lower steal priority. A reservation holds the entry
// only for this cycle; the load pipe then puts it in use.
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l1d/l1d_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace l1d;

constexpr std::int64_t kTouchKind = 5;      // a `dcbt` kind that is no real miss
constexpr std::int64_t kEntryGroup = 4;     // entries per row of the steal priorities
constexpr std::int64_t kNoStream = 1000;

// A free entry whose hold has passed and that no load still leaves: with
// sectored lines an entry is released once its half is in, and a load of it
// may give back its share a cycle later.
bool reservable(const LMQ_tag& e, std::uint64_t t) {
  return e.using_ == 0 && e.load_count == 0 && t >= static_cast<std::uint64_t>(e.dealloc_time);
}

// The first entry that passes the test, or -1.
template <class Test>
std::int64_t first_entry(const L1Dcache& dc, Test test) {
  for (std::int64_t j = 0; j < kLmqEntries; ++j)
    if (test(dc.LMQ[j])) return j;
  return -1;
}

// The two scans of a reservation: the thread's own entry, then an unpinned
// one (one scan over all entries with four threads).
std::int64_t free_entry(const L1Dcache& dc, const inst& op, std::uint64_t t) {
  if constexpr (kFourThreads) return first_entry(dc, [&](const LMQ_tag& e) { return reservable(e, t); });
  const std::int64_t own = first_entry(dc, [&](const LMQ_tag& e) { return reservable(e, t) && e.number == op.trace; });
  if (own >= 0) return own;
  return first_entry(dc, [&](const LMQ_tag& e) { return reservable(e, t) && e.pinned == 0; });
}

// The miss's priority code: 0 for no real miss or a line the directory holds,
// else by the load-store side.
std::int64_t miss_priority(Ctx c) {
  const L1Dcache& dc = *c.self<L1Dcache>();
  const inst& op = *c.data<inst>();
  const bool no_miss = stat_of(dc).inf_DL1 != 0 || op.dcbt == kTouchKind || op.not_really_a_load == 1 ||
                       (op.dcbt != 0 && dc.tessel_disable_touches != 0);
  if (no_miss) return 0;
  if (!kFourThreads || op.lwarx == 0) {
    for (const Dir4_tag& way : dc.dir[set_of(op.xaddr_a)])
      if (way.part_iid == 0 && holds_line(way, op.addr, op.addr_b)) return 0;
  }
  const std::int64_t unit = unit_of_side(op.myside);
  if (unit < 0 || unit >= std::ssize(kMissPriority)) { fail_body(15, __LINE__); return 0; }
  return kMissPriority[unit];
}

void write_reservation(LMQ_tag& e, const inst& op, std::int64_t t) {
  e.dealloc_time = t + 1;
  e.inst_id = op.id;
  e.trace_lmq = op.trace;
  e.prefetched = e.prefetch_alloced = op.prefetch != 0 ? 1 : 0;
  e.streamm = kNoStream;
  e.side = unit_of_side(op.myside);
  e.alloc_time = t;
  e.miss_addr = op.addr;
  e.miss_addr_end = op.addr_end;
}

void cosk_reserve_lmq_slot(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  const inst& op = *c.data<inst>();
  const std::int64_t t = now();
  const std::int64_t priority = kernel::invoke<&miss_priority>(c.object);
  if (kernel::failed()) return;
  const std::int64_t k = free_entry(dc, op, static_cast<std::uint64_t>(t));
  if (k >= 0) {
    write_reservation(dc.LMQ[k], op, t);
    dc.LMQ[k].miss_pri = priority;
    return;
  }
  ++dc.lmq_reject_feedback;
  const std::int64_t unit = unit_of_side(op.myside);
  for (std::int64_t j = 0; j < kLmqEntries; ++j) {
    LMQ_tag& e = dc.LMQ[j];
    if (e.alloc_time != t || e.using_ != 0) continue;
    if (e.side == unit)
      std::fprintf(stderr, "error id %8d trace %2d myside %d same as id %d tr %d at %f\n", w(op.id), w(op.trace),
                   w(op.myside), w(e.inst_id), w(e.trace_lmq), pass_time());
    if (e.side < 0 || e.side >= 8 || unit < 0 || unit >= 8) return fail_body(15, __LINE__);
    const auto& row = dc.lmq_pri[j / kEntryGroup];
    const bool protected_entry = !kFourThreads && e.pinned != 0 && e.trace_lmq != op.trace;
    if (row[e.side].val < row[unit].val && !protected_entry) {
      write_reservation(e, op, t);
      e.miss_pri = priority;
      ++stat_of(dc).LMQ_STATS[op.trace][0].count;
      return;
    }
  }
}

void reserve_lmq_slot_gen(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  const inst& op = *c.data<inst>();
  const std::int64_t k = free_entry(dc, op, cycle());
  if (k >= 0) write_reservation(dc.LMQ[k], op, now());
}

const bool defined = define_method<&cosk_reserve_lmq_slot>(methods::L1Dcache::cosk_reserve_lmq_slot_inst) &&
                     define_method<&reserve_lmq_slot_gen>(methods::L1Dcache::reserve_lmq_slot_gen_inst);

}  // namespace
}  // namespace model
