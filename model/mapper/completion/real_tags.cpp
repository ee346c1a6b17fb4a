// The take of a real load or store reorder-queue entry by an operation that
// waits in its issue queue with a virtual one: once the granter has given its
// allocation-ring slot the go, the operation frees the slot, holds a real entry
// and tells its issue slot when the entry counts for the issue test. In the
// four-thread build there are no rings: real entries come from per-thread
// grants.
#include <cstdio>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/completion/real_tags.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr std::int64_t kRing = std::extent_v<decltype(mapper::lrq_alloc_queue)>;
constexpr std::int64_t kHistory = std::extent_v<decltype(mapper::lrq_alloc_hist)>;
constexpr std::int64_t kIssueSides = std::extent_v<decltype(mapper::fx_slot)>;
constexpr std::int64_t kVirtualBase = 10000;  // a used value of 10000 + i: waiting in ring slot i
constexpr std::int64_t kEarlyTakeWindow = 5;  // cycles after dispatch before a take counts at once

// One of the two queues, as the take sees it.
struct Queue {
  const char* upper;
  const char* lower;
  std::int64_t capacity;  // real entries
  int stall_reason;       // GCT stall counter of a cycle spent waiting for a real entry
  std::int64_t stat_::*taken;  // real entries taken after a grant
  std::int64_t Fx_slot_tag::*slot_used;
  std::int64_t Fx_slot_tag::*slot_used_time;
};
constexpr Queue kLrq{"LRQ", "lrq", kRealLrqEntries, 83, &stat_::POWER_LTAG_REAL,
                     &Fx_slot_tag::lrq_used, &Fx_slot_tag::lrq_used_time};
constexpr Queue kSrq{"SRQ", "srq", kRealSrqEntries, 84, &stat_::POWER_STAG_REAL,
                     &Fx_slot_tag::srq_used, &Fx_slot_tag::srq_used_time};

// The operation's fields of one queue and that queue's ring in the mapper.
struct Half {
  const Queue& q;
  std::int64_t& used;
  std::int64_t& used_time;
  std::int64_t& alloc_time;
  Lrq_alloc_queue_tag* ring;
  std::int64_t tail;
  const Xtime_tag* history;
};

Half lrq_half(mapper& m, inst& op) {
  return {kLrq, op.lrq_used, op.lrq_used_time, op.lrq_alloc_time, m.lrq_alloc_queue, m.lrq_alloc_tail, m.lrq_alloc_hist};
}
Half srq_half(mapper& m, inst& op) {
  return {kSrq, op.srq_used, op.srq_used_time, op.srq_alloc_time, m.srq_alloc_queue, m.srq_alloc_tail, m.srq_alloc_hist};
}

bool ltag_window(const stat_& st) { return st.ltag_debug != 0 && in_print_window(st); }

// The cycle from which a real entry taken in cycle c counts for the issue test:
// at once from the fifth cycle after dispatch, else dispatch + 5 plus one per
// cycle of the last three (up to two) in which the granter gave a go.
std::int64_t counted_from(const Xtime_tag* history, std::int64_t dispatched, std::int64_t c) {
  if (c >= dispatched + kEarlyTakeWindow) return c;
  std::int64_t grants = 0;
  for (std::int64_t d = 1; d <= 3; ++d) {
    const std::int64_t at = c - d;
    if (history[ring_index(at, kHistory)].xtime == at) ++grants;
  }
  return dispatched + kEarlyTakeWindow + (grants < 2 ? grants : 2);
}

// The operation's issue slot on its side; the run stops when it is gone.
Fx_slot_tag& issue_slot(mapper& m, const inst& op, const Queue& q) {
  if (op.fxu >= 0 && op.fxu < kIssueSides) {
    const int p = first_fx_position(m, op.fxu, [&op](const Fx_slot_tag& s) {
      return s.iid == op.id && s.trace_iss == op.trace && s.sub_iid == op.sub_id;
    });
    if (p >= 0) return fx_entry(m, op.fxu, p);
  }
  std::fprintf(stderr, "1 fx issue slot dispeared while making %s eligible %d\n", q.lower, as_int(op.id));
  java_exit(pass_time());
}

// The ring slot named by a virtual entry; true when it carries the go, after
// which it is empty. The run stops when the entry names no slot or the slot
// names another operation.
bool take_granted_slot(const Half& h, const inst& op, const stat_& st) {
  if (h.used < kVirtualBase) {
    std::fprintf(stderr, "ERROR no index into %s_alloc_queue - id %d trace %d %s_used %d at %f\n", h.q.lower,
                 as_int(op.id), as_int(op.trace), h.q.lower, as_int(h.used), pass_time());
    java_exit(pass_time());
  }
  const std::int64_t i = h.used % kVirtualBase;
  Lrq_alloc_queue_tag& e = h.ring[i % kRing];
  if (e.iid != op.id || e.ttrace != op.trace) {
    std::fprintf(stderr,
                 "ERROR %s_alloc_queue[%d] not me! - id %d trace %d %s_alloc_tail %d found iid %d ttrace %d go %d at "
                 "%f\n",
                 h.q.lower, as_int(i), as_int(op.id), as_int(op.trace), h.q.lower, as_int(h.tail), as_int(e.iid), as_int(e.ttrace),
                 as_int(e.go), pass_time());
    java_exit(pass_time());
  }
  if (e.go == 0) {
    if (ltag_window(st))
      std::fprintf(stderr, " %s id %d trace %d srq_used %8d %s_alloc_queue[%d] WAIT for go at %f \n", h.q.upper,
                   as_int(op.id), as_int(op.trace), as_int(h.used), h.q.lower, as_int(i), pass_time());
    return false;
  }
  if (ltag_window(st))
    std::fprintf(stderr, " %s id %d trace %d %s_used %8d %s_alloc_queue[%d] got go at %f \n", h.q.upper, as_int(op.id),
                 as_int(op.trace), h.q.lower, as_int(h.used), h.q.lower, as_int(i), pass_time());
  e.iid = 0;
  e.ttrace = 0;
  e.go = 0;
  return true;
}

void print_grab(const Half& h, const inst& op, const stat_& st, std::int64_t real) {
  if (ltag_window(st))
    std::fprintf(stderr, " %s id %7d trace %d %s_used %2d GRAB real %2d time %f \n", h.q.upper, as_int(op.id),
                 as_int(op.trace), h.q.lower, as_int(h.used), as_int(real), pass_time());
}

// Takes the real entry in cycle c; the GRAB line shows the count `real`.
void take_real(const Half& h, const inst& op, stat_& st, std::int64_t real) {
  const auto c = static_cast<std::int64_t>(cycle());
  ++(st.*h.q.taken);
  h.used = 1;
  h.alloc_time = c;
  print_grab(h, op, st, real);
  h.used_time = counted_from(h.history, op.cycle_dispatched, c);
}

// Tells the operation's issue slot from when its real entry counts.
void mark_issue_slot(const Half& h, mapper& m, const inst& op) {
  Fx_slot_tag& s = issue_slot(m, op, h.q);
  s.*h.q.slot_used = 1;
  s.*h.q.slot_used_time = h.used_time;
}

// Takes the real LRQ entry: counts it for the thread, its group and the L1
// data cache.
void take_real_lrq(mapper& m, inst& op, stat_& st, L1Dcache& l1) {
  const Half h = lrq_half(m, op);
  take_real(h, op, st, m.flush[op.trace].r_lrq_used);
  ++m.flush[op.trace].r_lrq_used;
  ++m.flush[op.trace_grup].r_lrq_used_trg;
  ++l1.r_load_q_used;
  mark_issue_slot(h, m, op);
}

// Takes the real SRQ entry, which the granter counted when it gave the go.
void take_real_srq(mapper& m, inst& op, stat_& st, const L1Dcache& l1) {
  const Half h = srq_half(m, op);
  take_real(h, op, st, l1.complete[op.trace].r_srq_used);
  if (ltag_window(st))
    std::fprintf(stderr, "get srq id %d trace %d at %f\n", as_int(op.id), as_int(op.trace), pass_time());
  mark_issue_slot(h, m, op);
}

// The rings' grants, taken by an operation that wants a real entry.
[[maybe_unused]] void take_from_rings(mapper& m, inst& op, stat_& st, L1Dcache& l1) {
  if (wants_real_lrq(op)) {
    if (!take_granted_slot(lrq_half(m, op), op, st)) {
      add_stall(m, op, kLrq.stall_reason);
    } else {
      Srq_request_tag& grant = m.lrq_request[op.trace];
      if (grant.assigned != 0) --grant.assigned;
      take_real_lrq(m, op, st, l1);
    }
  }
  if (wants_real_srq(op)) {
    if (take_granted_slot(srq_half(m, op), op, st))
      take_real_srq(m, op, st, l1);
    else
      add_stall(m, op, kSrq.stall_reason);
  }
}

// Four-thread build: a load takes a real entry while its thread has a grant
// left in this cycle; an operation using the SRQ copies the real entry the
// granter has written into its issue slot.
[[maybe_unused]] void take_from_grants(mapper& m, inst& op, stat_& st, L1Dcache& l1) {
  if (wants_real_lrq(op)) {
    Srq_request_tag& grant = m.lrq_request[op.trace];
    if (l1.r_load_q_used < kLrq.capacity && grant.assigned != 0) {
      --grant.assigned;
      take_real_lrq(m, op, st, l1);
    } else {
      add_stall(m, op, kLrq.stall_reason);
    }
  }
  if (wants_real_srq(op)) {
    const Fx_slot_tag& s = issue_slot(m, op, kSrq);
    if (s.srq_used <= kSrq.capacity) {
      op.srq_used = s.srq_used;
      op.srq_used_time = s.srq_used_time;
      op.srq_alloc_time = static_cast<std::int64_t>(cycle());
      print_grab(srq_half(m, op), op, st, l1.complete[op.trace].r_srq_used);
    } else {
      add_stall(m, op, kSrq.stall_reason);
    }
  }
}

}  // namespace

void take_real_tags(Ctx c) {
  auto* m = c.self<mapper>();
  auto* op = c.data<inst>();
  auto* st = deref<stat_>(m->stat_);
  if (ltag_window(*st))
    std::fprintf(stderr, " in get_real_tag id %d trace %d srq_used %8d lrq_used %d at %f \n", as_int(op->id),
                 as_int(op->trace), as_int(op->srq_used), as_int(op->lrq_used), pass_time());
  if constexpr (CORVANE_THREADS == 4)
    take_from_grants(*m, *op, *st, *deref<L1Dcache>(m->dcache));
  else if (wants_real_lrq(*op) || wants_real_srq(*op))
    take_from_rings(*m, *op, *st, *deref<L1Dcache>(m->dcache));
}

namespace {

bool get_real_lrq_srq(Ctx c) {
  auto* m = c.self<mapper>();
  auto* op = c.data<inst>();
  auto* st = deref<stat_>(m->stat_);
  if (st->ltag_debug >= 2 && in_print_window(*st))
    std::fprintf(stderr, " @ TEST issue LRQ id %d trace %d lrq_used %2d real %2d time %f \n", as_int(op->id),
                 as_int(op->trace), as_int(op->lrq_used), as_int(deref<L1Dcache>(m->dcache)->r_load_q_used), pass_time());
  return true;
}

bool look_at_real_lrq(Ctx c) {
  auto* m = c.self<mapper>();
  const auto now = static_cast<std::int64_t>(cycle());
  std::fprintf(stderr, "State of real_lrq[] on %f\n", pass_time());
  int i = 0;
  for (const Real_lrq_tag& e : m->real_lrq) {
    if (e.invalid_time == 0 || e.invalid_time > now)
      std::fprintf(stderr, "real_lrq[%d] - id %d trace %d alloc_time %d invalid_time %d\n", i, as_int(e.iid),
                   as_int(e.ttrace), as_int(e.alloc_time), as_int(e.invalid_time));
    else
      std::fprintf(stderr, "real_lrq[%d] - id %d trace %d\n", i, 0, 0);
    ++i;
  }
  return true;
}

bool look_at_real_srq(Ctx c) {
  auto* m = c.self<mapper>();
  std::fprintf(stderr, "State of real_srq[] on %f\n", pass_time());
  int i = 0;
  for (const Real_srq_tag& e : m->real_srq)
    std::fprintf(stderr, "real_srq[%d] - id %d trace %d\n", i++, as_int(e.iid), as_int(e.ttrace));
  return true;
}

const bool defined = define_method<&get_real_tag>(methods::mapper::get_real_tag_inst) &&
                     define_method<&get_real_lrq_srq>(methods::mapper::get_real_lrq_srq_inst) &&
                     define_method<&look_at_real_lrq>(methods::mapper::look_at_real_lrq_inst) &&
                     define_method<&look_at_real_srq>(methods::mapper::look_at_real_srq_inst);

}  // namespace
}  // namespace model
