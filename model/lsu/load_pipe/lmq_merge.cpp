// The LMQ match of a load that missed in the L1: an entry already bringing
// its line lets a touch finish like a hit, ends a prefetch operation, and
// lets a demand load join it (a merge) unless the entry's state refuses the
// load, which is then rejected with the reason of the rule. A merged load
// ends its miss launch without a request of its own.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/lsu/load_pipe/miss.hpp"
#include "model/lsu/lsu_prefetch/prefetch_end.hpp"

namespace model::load_pipe {

using namespace kernel;
using miss::kEntries;
using miss::line_of;
using miss::sector_of;

namespace {

using U = std::uint64_t;

constexpr std::int64_t kMergeLimit = kShortPipe ? 2 : 1;  // loads an entry takes beyond load_count_nc
constexpr std::int64_t kRequestDone = 5, kRequestCancelled = 7;  // nest_status
constexpr std::int64_t kMergeState = 12, kMergeMilestone = 152;
constexpr int kMergeStall = 91, kRequestStall = 90, kRequestStallLwarx = 93;
constexpr std::int64_t kLaunchStallCycles = 3;
constexpr std::int64_t kPrefetchDieMilestone = 203;
constexpr int kDieByReload = 43, kTouchKilledByReload = 35;  // DCP, FDCP
constexpr std::int64_t kDstMilestone = 115;
constexpr int kDstReject = 49;
constexpr std::int64_t kDstState = 9;

// A refusal of the merge rules: its line, REJECT_STATS reason, milestone,
// reject counters and stall reason, load state (-1 kept), reject reason, the
// next-to-complete stamp and the suspend rule.
struct Refusal {
  const char* what;
  int stats;
  std::int64_t milestone;
  int counter;
  std::int64_t state, reason;
  bool ntc, suspend;
};
constexpr Refusal kSameSector{"same sector", 17, 134, 49, 9, 10, false, true};
constexpr Refusal kTooMany{"too many", 18, 115, 49, 9, 11, false, true};
constexpr Refusal kStoreInvalidate{"store invalidate", 19, 116, 51, 10, 12, false, true};
constexpr Refusal kSeenComing{"seen coming", 20, 117, 52, 11, 13, false, false};
constexpr Refusal kSameCycle{"same cycle", 21, 118, 53, 11, 14, true, false};
constexpr Refusal kLwarxPending{"lwarx pending", 22, 119, 43, -1, 15, true, true};

bool merge_print(const View& v) { return v.st->ltag_debug != 0 && in_print_window(*v.st); }

// A DC counter; the table has a row for demand loads and the first kinds of
// prefetch operations only.
void count_dc(stat_& st, std::int64_t kind, int k) {
  if (kind >= 0 && kind < std::ssize(st.DC)) ++st.DC[kind][k].count;
}

bool in_flight(const LMQ_tag& e, const inst& op) {
  return e.store_forward == 0 && e.using_ != 0 && e.tag2 == op.addr_b && line_of(e.miss_addr) == line_of(op.addr);
}

// The refused load holds until an LMQ entry wakes it when no data of the
// entry has come while its request is through (the four-thread build asks
// only for the data).
void suspend(View& v, LMQ_tag& e) {
  if (!kShortPipe && !(e.nest_status >= kRequestDone && e.nest_status != kRequestCancelled && e.nest_status_t <= v.now()))
    return;
  v.st->tempx = 0;
  for (const auto& s : e.sector) v.st->tempx += s.valid != 0 ? 1 : 0;
  if (v.st->tempx != 0) return;
  v.op->lmq_hold = miss::kHeld;
  e.seen_reject = 1;
  v.st->lmq_suspend_busy = 1;
}

Task<Exit> refuse(Ctx c, Refusal r) {
  View v(c);
  inst& op = *v.op;
  LMQ_tag& e = v.l1->LMQ[op.lmq_slot];
  ++v.st->REJECT_STATS[kLsuStats][r.stats].count;
  count_stage(v, 1);
  if (merge_print(v))
    std::fprintf(stderr, "id id %d trace %d no LMQ merge %s addr %08x at %f\n", as_int(op.id), as_int(op.trace), r.what,
                 static_cast<unsigned>(op.addr), pass_time());
  op_milestone(r.milestone, op);
  if (op.rejected == 0) ++v.st->rej[r.counter].count;
  ++v.st->rej_a[r.counter].count;
  if (r.state >= 0) miss::move_state(v, r.state);
  if (r.stats == kStoreInvalidate.stats && op.value_predict != 0)
    co_await call(methods::mapper::unset_targets_inst, v.unit->cmpl);
  op.x = 4;
  if (r.ntc) miss::stamp_ntc(v);
  op.reject_reason = r.reason;
  if (r.suspend) suspend(v, e);
  add_stall(*v.map, op, r.counter, op.x + 5);
  const Exit out = co_await kernel::call<&back_after_wait>(c.object, 4, 1);
  ++op.rejected;
  co_return out;
}

// The earliest announced sector of the entry (x, its time in y; y 0 when
// none): the smallest time below the bound, the higher sector on a tie.
void earliest_coming(inst& op, const LMQ_tag& e) {
  op.y = 0;
  U bound = 0xffffffff;
  for (std::int64_t k = 0; k < std::ssize(e.sector_came); ++k) {
    const U when = static_cast<U>(e.sector_came[k].when);
    if (when != 0 && when <= bound) {
      bound = when;
      op.x = k;
      op.y = e.sector_came[k].when;
    }
  }
}

// The first refusal of the rules, or null: the load may merge.
const Refusal* refusal(View& v, const LMQ_tag& e) {
  inst& op = *v.op;
  const bool asked = e.sector[sector_of(op.addr)].asked_for == 1;
  if (asked && (kShortPipe || (e.miss_addr & 0x18) != (op.addr & 0x18))) return &kSameSector;
  op.a = U(op.addr) >> 5 == U(e.miss_addr) >> 5 ? 1 : 0;
  op.b = U(op.addr) >> 6 == U(e.miss_addr) >> 6 ? 1 : 0;
  op.c = (e.miss_addr > op.addr ? e.miss_addr - op.addr : op.addr - e.miss_addr) <= 32 ? 1 : 0;
  op.x = 1;
  if (e.load_count >= e.load_count_nc + kMergeLimit || e.no_merge == 1) return &kTooMany;
  if (e.store_invalidate != 0) return &kStoreInvalidate;
  earliest_coming(op, e);
  if (op.y != 0 && v.now() >= op.y) return &kSeenComing;
  if (v.now() == e.using_time && op.value_predict == 0) return &kSameCycle;
  if (e.lwarx_pending != 0) return &kLwarxPending;
  return nullptr;
}

// The load's thread has another demand miss pending in the L2.
bool demand_miss_pending(const L1Dcache& l1, const inst& op) {
  return miss::first_entry(l1, [&](const LMQ_tag& e) {
           return e.L2_miss_pending != 0 && e.using_ != 0 && e.prefetched == 0 && e.trace_lmq == op.trace;
         }) >= 0;
}

Task<Exit> merge(Ctx c) {
  View v(c);
  inst& op = *v.op;
  LMQ_tag& e = v.l1->LMQ[op.lmq_slot];
  op.load_L1_miss = 1;
  ++e.load_count;
  if (e.prefetched == 1) {
    e.dval = 0;
    if (!demand_miss_pending(*v.l1, op) && v.st->pteg_fetch[op.trace].xtime == 0)
      v.l1->L2_miss_counter[op.trace] = {v.now(), 0};
    e.L2_miss_pending = 1;
  }
  if (e.prefetched != 0) {
    e.start_wait_time = v.now();
    if (op.trace == e.trace_lmq) e.inst_id = op.id;
  }
  e.prefetched = 0;
  ++v.map->dispatch[op.trace].load_q_used_miss;
  if (e.load_count == 1) ++v.l1->load_q_used_miss;
  e.arch_id2 = op.arch_id;
  e.sector[sector_of(op.addr)].asked_for = 1;
  if (merge_print(v))
    std::fprintf(stderr, "id id %d trace %d yes LMQ merge addr %08x at %f\n", as_int(op.id), as_int(op.trace),
                 static_cast<unsigned>(op.addr), pass_time());
  add_stall(*v.map, op, kMergeStall, kLaunchStallCycles);
  count_dc(*v.st, 0, 15);
  if (op.rejected == 0) count_dc(*v.st, 0, 16);
  miss::move_state(v, kMergeState);
  op_milestone(kMergeMilestone, op);
  co_return co_await kernel::call<&miss_hand_off>(c.object, false);
}

// A VMX data-stream touch is rejected; a stream touch may start a stream;
// the others finish like a hit without an entry.
Task<Exit> touch(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (op.dst == 1) {
    count_stage(v, 1);
    ++v.st->VMX_dst[1].count;
    op_milestone(kDstMilestone, op);
    if (op.rejected == 0) ++v.st->rej[kDstReject].count;
    ++v.st->rej_a[kDstReject].count;
    miss::move_state(v, kDstState);
    op.x = 4;
    add_stall(*v.map, op, kDstReject, op.x + 5);
    const Exit out = co_await kernel::call<&back_after_wait>(c.object, 4, 1);
    ++op.rejected;
    co_return out;
  }
  if ((op.dcbt == 4 || op.dcbt == 5) && v.st->d_prefetch_select != 1)
    spawn_on_copy(methods::fx_unit::tessel_allocate_stream_inst, c.agent_data, c.object);
  ++v.st->PMU_DCACHE_MISS_REQ[op.trace].count;
  co_return co_await kernel::call<&hit_tail>(c.object);
}

// An operation whose line an LMQ entry is already bringing.
Task<Exit> matched(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (op.dcbt >= 1 && op.dcbt <= 5 && op.prefetch == 0 && op.lwarx == 0) co_return co_await kernel::call<&touch>(c.object);
  if (op.prefetch == 0) {
    op.x = 1;
    co_await call(methods::fx_unit::check_misalligned_load_inst, c.object);
  }
  miss::hold_entry(v, op.lmq_slot);
  if (op.rejected == 0) count_dc(*v.st, op.prefetch, 1);
  count_dc(*v.st, op.prefetch, 14);
  if (op.prefetch != 0) {
    miss::print_prefetch(v, 3, "DIE due to hit LMQ");
    if (v.st->d_prefetch_select == 2 && !lsu::leave_machine(*v.l1, op)) co_await fail(15, Line{__LINE__});
    prefetch_milestone(kPrefetchDieMilestone, op);
    ++v.st->DCP[kDieByReload].count;
    ++v.st->FDCP[kTouchKilledByReload].count;
    co_await end_agent();
  }
  co_await call(methods::mapper::unset_targets_inst, v.unit->cmpl);
  op.load_L1_miss = 1;
  if (const Refusal* r = refusal(v, v.l1->LMQ[op.lmq_slot])) co_return co_await kernel::call<&refuse>(c.object, *r);
  co_return co_await kernel::call<&merge>(c.object);
}

}  // namespace

Task<Exit> lmq_match(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (op.prefetch >= 5) co_return co_await kernel::call<&late_lhs_test>(c.object);
  const L1Dcache& l1 = *v.l1;
  op.lmq_slot = 0;
  op.x = 0;
  switch (l1.sectored_dcache) {
    case 1: {
      op.y = sector_of(op.addr);
      const std::int64_t y = op.y;
      std::int64_t k = miss::first_entry(l1, [&](const LMQ_tag& e) { return in_flight(e, op) && e.sector[y].asked_for == 1; });
      if (k >= 0) {
        op.lmq_slot = k;
        op.x = 1;
        break;
      }
      k = miss::first_entry(l1, [&](const LMQ_tag& e) { return in_flight(e, op); });
      if (k >= 0) {
        op.lmq_slot = k;
        miss::hold_entry(v, k);
        op.y = l1.LMQ[k].inst_id;
      }
      break;
    }
    case 0: {
      const std::int64_t k = miss::first_entry(l1, [&](const LMQ_tag& e) { return in_flight(e, op); });
      if (k >= 0) {
        op.lmq_slot = k;
        op.x = 1;
      }
      break;
    }
    default: co_await fail(15, Line{__LINE__});
  }
  switch (op.x) {
    case 0: co_return co_await kernel::call<&late_lhs_test>(c.object);
    case 1: co_return co_await kernel::call<&matched>(c.object);
    default: co_await fail(15, Line{__LINE__});
  }
  co_return Exit::GoOn;
}

Task<Exit> miss_hand_off(Ctx c, bool own_request) {
  View v(c);
  inst& op = *v.op;
  if (own_request) add_stall(*v.map, op, op.lwarx != 0 ? kRequestStallLwarx : kRequestStall, kLaunchStallCycles);
  if (op.lwarx != 0) {
    v.st->lwarx_stwcx[op.trace].lwarx_id = op.id;
    v.st->lwarx_stwcx[op.trace].lwarx_time = v.now();
  }
  if (op.flushed_last_cycle != 0) op.z = op.flushed_last_cycle;
  co_await call(methods::mapper::log_dsp_issue_inst, v.unit->cmpl);
  spawn_on_copy(methods::fx_unit::load_miss_trailer_inst, c.agent_data, c.object);
  co_return Exit::MissWait;
}

}  // namespace model::load_pipe
