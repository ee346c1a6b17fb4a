// The LMQ allocation of a load that missed in the L1 and has no entry to
// join: a guarded load must be next to complete, the side sends one miss a
// cycle, the load takes the entry reserved for it earlier in the pass unless
// a miss of a higher side priority reserved one for the same part of the
// address a cycle before, and a load-and-reserve waits for an earlier one of
// its thread. A demand load that cannot go on is rejected, a prefetch
// operation retried or ended; prefetch kinds 5 and above go to the L2
// without an entry.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/lsu/load_pipe/miss.hpp"

namespace model::load_pipe {

using namespace kernel;
using miss::kEntries;

namespace {

constexpr std::int64_t kFirstL2Kind = 5;  // prefetch kinds sent to the L2 without an LMQ entry
constexpr std::int64_t kMissState = 14, kGuardedState = 16;
constexpr std::int64_t kL2Busy = 4;        // stable_L2_active from which the L2 takes no touch
constexpr std::int64_t kQuietCycles = 4;   // no allocation for longer: the full LMQ holds the load
constexpr std::int64_t kNoLmqFinish = 202; // cmpl_r of a load rejected for want of an entry
constexpr std::int64_t kPriorityRing = std::extent_v<decltype(mapper::L1_prefetch_priority_cycle), 1>;

// The four demand rejects: the misaligned check first, the milestone, the
// reject counter and stall reason, the targets of a value-predicted load
// withdrawn, the next-to-complete stamp and the reject reason (-1 kept).
enum class Kind { Guarded, Busy, NoLmq, Lwarx };
struct Reject {
  Kind kind;
  bool misaligned;
  std::int64_t milestone;
  int counter;
  bool unset, ntc;
  std::int64_t reason;
};
constexpr Reject kGuarded{Kind::Guarded, false, 139, 31, false, true, -1};
constexpr Reject kBusy{Kind::Busy, true, 131, 57, true, false, 18};
constexpr Reject kNoLmq{Kind::NoLmq, true, 121, 56, false, true, 19};
constexpr Reject kLwarx{Kind::Lwarx, false, 133, 44, true, true, -1};

// The full LMQ holds the rejected load when no entry has been taken for
// more than kQuietCycles cycles.
void full_lmq_hold(View& v) {
  const auto& lmq = v.l1->LMQ;
  std::int64_t used = 0, latest = -1;
  for (std::int64_t k = 0; k < kEntries; ++k) {
    if (lmq[k].using_ == 0) continue;
    ++used;
    if (latest < 0 || lmq[k].using_time >= lmq[latest].using_time) latest = k;
  }
  v.st->tempx = used;
  if (used != kEntries || v.op->move_in != 0) return;
  v.st->tempx = latest;
  if (lmq[latest].using_time + kQuietCycles >= v.now()) return;
  v.op->lmq_hold = miss::kHeld;
  v.st->lmq_suspend_busy = 1;
  v.st->lmq_suspend_full_rjt = 1;
}

Task<Exit> demand_reject(Ctx c, Reject r) {
  View v(c);
  inst& op = *v.op;
  if (r.kind == Kind::Guarded) ++v.st->REJECT_STATS[kLsuStats][8].count;
  if (r.kind == Kind::Lwarx) ++v.st->REJECT_STATS[kLsuStats][12].count;
  if (r.misaligned && op.dcbt == 0) {
    op.x = 1;
    co_await call(methods::fx_unit::check_misalligned_load_inst, c.object);
  }
  count_stage(v, 1);
  if (r.kind == Kind::Guarded) op.guarded_dd1_response = 1;
  op_milestone(r.milestone, op);
  if (op.rejected == 0 && r.kind != Kind::Guarded) ++v.st->rej[r.counter].count;
  ++v.st->rej_a[r.counter].count;
  if (r.kind == Kind::Guarded) miss::move_state(v, kGuardedState, 1);
  if (r.unset && op.value_predict != 0) co_await call(methods::mapper::unset_targets_inst, v.unit->cmpl);
  ++op.rejected;
  op.x = 4;
  if (r.ntc) miss::stamp_ntc(v);
  if (r.reason >= 0) op.reject_reason = r.reason;
  if (r.kind == Kind::NoLmq) full_lmq_hold(v);
  if (r.kind == Kind::Lwarx) op.lmq_hold = miss::kHeld;
  add_stall(*v.map, op, r.counter, op.x + 5);
  if (r.kind == Kind::NoLmq) co_await kernel::call<&set_finish_reason>(c.object, kNoLmqFinish);
  const Exit out = co_await kernel::call<&back_after_wait>(c.object, 4, 1);
  if (r.kind == Kind::NoLmq && op.move_in == 1) {
    op.retry_issue = 2;
    op.move_in = 0;
  }
  co_return out;
}

// A prefetch operation that finds the side's request port busy: rejected
// under the stream prefetcher, otherwise it takes the next cycle's priority
// and tries the LMQ search again then.
Task<Exit> prefetch_busy(Ctx c) {
  View v(c);
  if (v.st->d_prefetch_select == 2)
    co_return co_await kernel::call<&miss::prefetch_reject>(c.object, "Reject due interface busy", 52, 244);
  const std::int64_t next = v.now() + 1;
  v.map->L1_prefetch_priority_cycle[v.side()][next % kPriorityRing].bbusy_time = next;
  co_await wait_for(1);
  co_return Exit::MissRetry;
}

// A prefetch operation without an entry: rejected under the stream
// prefetcher, otherwise it ends.
Task<Exit> prefetch_no_lmq(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (v.st->d_prefetch_select == 2)
    co_return co_await kernel::call<&miss::prefetch_reject>(c.object, "Reject due to no LMQ", 53, 246);
  prefetch_milestone(205, op);
  ++v.st->DCP[47].count;
  co_await end_agent();
  co_return Exit::GoOn;
}

// The L2 request of prefetch kinds 5 and above, when the port is free.
Task<Exit> l2_request(Ctx c) {
  View v(c);
  inst& op = *v.op;
  op.y = v.map->stable_L2_active;
  if (v.l1->dpf_pteg_req_time == v.now() || deref<core>(v.unit->gps)->L3_prefetch_ok == 0 || op.y >= kL2Busy) {
    if (v.st->d_prefetch_select == 2) ++v.st->FDCP[49].count;
    co_return co_await kernel::call<&prefetch_busy>(c.object);
  }
  if (prefetch::prq_gate(*v.st)) miss::write_prefetch(*v.op, "JUMP to make_L2_request for");
  co_return Exit::L2Request;
}

// The entry reserved for the operation earlier in the pass (kinds up to 4),
// or -1.
std::int64_t own_entry(View& v) {
  inst& op = *v.op;
  const std::int64_t prefetched = op.prefetch != 0 ? 1 : 0;
  const std::int64_t k = miss::first_entry(*v.l1, [&](const LMQ_tag& e) {
    return e.using_ == 0 && e.dealloc_time >= v.now() && e.inst_id == op.id && e.trace_lmq == op.trace &&
           e.prefetched == prefetched;
  });
  if (k < 0) {
    ++v.st->LMQ_STATS[op.trace][prefetched != 0 ? 1 : 2].count;
    if (prefetched == 0) ++v.st->REJECT_STATS[kLsuStats][24].count;
    return -1;
  }
  const LMQ_tag& e = v.l1->LMQ[k];
  if (e.load_count != 0 || e.load_count_nc != 0)
    std::fprintf(stderr, " get lmq error id %d tr %d prefetch %d count %d count_nc %d t %f \n", as_int(op.id),
                 as_int(op.trace), as_int(op.prefetch), as_int(e.load_count), as_int(e.load_count_nc), pass_time());
  return k;
}

// A miss of a higher side priority reserved an entry in the previous cycle
// for an address with the same bits 7 to 11: the operation loses its entry.
bool loses_concurrent_miss(View& v) {
  if constexpr (kShortPipe) return false;
  inst& op = *v.op;
  op.z = l1d::kMissPriority[v.side()];
  const auto bits = [](std::int64_t a) { return (static_cast<std::uint64_t>(a) >> 7) & 31; };
  const std::int64_t k = miss::first_entry(*v.l1, [&](const LMQ_tag& e) {
    return e.alloc_time == v.now() - 1 && e.miss_pri != 0 && e.miss_pri < op.z && bits(e.miss_addr) == bits(op.addr);
  });
  if (k < 0) return false;
  op.a = v.l1->LMQ[k].inst_id;
  op.b = v.l1->LMQ[k].miss_addr;
  if (op.flushed_last_cycle != 0)
    std::fprintf(stderr, " flushed_last_cycle cosk_concurrent_miss_reject id %d tr %d addr %8x by id %d addr %8x t %f \n",
                 as_int(op.id), as_int(op.trace), static_cast<unsigned>(op.addr), as_int(op.a),
                 static_cast<unsigned>(op.b), pass_time());
  op.move_in = 1;
  ++v.st->REJECT_STATS[kLsuStats][35].count;
  return true;
}

bool lwarx_waiting(const View& v) {
  const inst& op = *v.op;
  return op.lwarx != 0 && miss::first_entry(*v.l1, [&](const LMQ_tag& e) {
           return e.using_ != 0 && e.lwarx_pending != 0 && e.trace_lmq == op.trace;
         }) >= 0;
}

}  // namespace

Task<Exit> lmq_allocation(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (v.side() < 0 || v.side() >= std::ssize(l1d::kMissPriority)) co_await fail(15, Line{__LINE__});
  if (op.prefetch == 0 && op.value_predict == 0 && op.dcbt == 0)
    co_await call(methods::mapper::unset_targets_inst, v.unit->cmpl);
  op.load_L1_miss = 3;
  const std::int64_t set = (static_cast<std::uint64_t>(op.xaddr_a) >> 7) % lsu::kSizes.l1d_sets;
  if (v.l1->update_dir[set].update_set != 0 && op.prefetch == 0 && op.dcbt == 0) {
    op.x = 1;
    co_await call(methods::fx_unit::check_misalligned_load_inst, c.object);
  }
  miss::move_state(v, kMissState);
  if (op.guarded != 0 && op.guarded_dd1_response == 0 && op.prefetch < kFirstL2Kind &&
      !waiting::next_to_complete(*v.map, op))
    co_return co_await kernel::call<&demand_reject>(c.object, kGuarded);
  if (v.map->L2_req_this_cycle[v.side()].xtime == v.now()) {
    if (op.prefetch != 0) co_return co_await kernel::call<&prefetch_busy>(c.object);
    co_return co_await kernel::call<&demand_reject>(c.object, kBusy);
  }
  op.move_in = 0;
  bool entry = true;
  if (op.prefetch < kFirstL2Kind) {
    const std::int64_t k = own_entry(v);
    if (k >= 0) op.lmq_num = k;
    entry = k >= 0 && !loses_concurrent_miss(v);
  } else if (const std::int64_t k = miss::first_entry(
                 *v.l1, [](const LMQ_tag& e) { return e.using_ == 0 && e.load_count == 0; });
             k >= 0) {
    op.lmq_num = k;
  }
  if (!entry) {
    if (op.prefetch != 0) co_return co_await kernel::call<&prefetch_no_lmq>(c.object);
    co_return co_await kernel::call<&demand_reject>(c.object, kNoLmq);
  }
  if (op.lmq_num >= 0 && op.lmq_num < kEntries) miss::hold_entry(v, op.lmq_num);
  if (lwarx_waiting(v)) co_return co_await kernel::call<&demand_reject>(c.object, kLwarx);
  v.map->L2_req_this_cycle[v.side()].xtime = v.now();
  if (op.prefetch >= kFirstL2Kind) co_return co_await kernel::call<&l2_request>(c.object);
  co_return co_await kernel::call<&lmq_fill>(c.object);
}

}  // namespace model::load_pipe
