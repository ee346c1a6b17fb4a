// The touch agent: a dcbtst's touch request goes to the nest through the
// core's data-prefetch port, once the nest takes touches and neither the
// side nor a table walk has used the port in the cycle; the dcbtst then gives
// its load-miss-queue entry back. With `a` not 0 the agent is the touch of a
// load that found the load-miss queue full: it drops its request rather than
// wait, and sends no line twice while the line is in the lmq_L3_touch filter.
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/prefetch/prefetch.hpp"

namespace model {
namespace {

using namespace kernel;
using prefetch::prq_gate;

constexpr std::int64_t kLineShift = 7;
constexpr std::int64_t kTagMask = 0x1ffffff;

enum : int { kTouchBlocked = 156, kTouchDuplicate = 157, kTouchSent = 158 };

// "LOAD MISS LMQ FULL touch - <what> id ..." of a full-queue touch.
void print_full_touch(const stat_& st, const char* what, const inst& op) {
  if (prq_gate(st, 3))
    std::fprintf(stderr, "LOAD MISS LMQ FULL touch - %s id %d trace %d addr %08x side %d at %f\n", what,
                 as_int(op.id), as_int(op.trace), static_cast<unsigned>(op.addr), as_int(op.myside), pass_time());
}

// Why the port cannot take the request in this cycle, or nullptr.
const char* port_busy(const L1Dcache& l1, const mapper& m, const inst& op, std::int64_t t) {
  if (m.L2pteg_req_this_cycle[op.myside].xtime == t) return "die L3 this cycle";
  if (l1.dpf_pteg_req_time == t) return "PTEG/DPF this cycle";
  return nullptr;
}

// A full-queue touch enters the filter unless its line is there: true when
// it is sent.
bool enter_touch_filter(mapper& m, stat_& st, const inst& op, std::int64_t t) {
  const std::int64_t line = (op.addr >> kLineShift) & kTagMask;
  for (const Lmq_L3_touch_tag& e : m.lmq_L3_touch)
    if (e.valid != 0 && e.aaddr == line && e.aaddr_b == op.addr_b) {
      ++st.FDCP[kTouchDuplicate].count;
      print_full_touch(st, "duplicate2", op);
      return false;
    }
  Lmq_L3_touch_tag* oldest = &m.lmq_L3_touch[0];
  for (Lmq_L3_touch_tag& e : m.lmq_L3_touch)
    if (e.tstamp <= oldest->tstamp) oldest = &e;  // the last of equal ages
  *oldest = {line, op.addr_b, t, op.id, op.trace, 1};
  ++st.FDCP[kTouchSent].count;
  print_full_touch(st, "sent", op);
  return true;
}

void send(L1Dcache& l1, mapper& m, core& ci, const inst& op, std::int64_t t) {
  l1.dpf_pteg_req_time = t;
  m.L2pteg_req_this_cycle[op.myside].xtime = t;
  Dpf_req_tag& r = ci.dpf_req;
  r.cmd = op.y;
  r.addr = op.addr;
  r.Haddr = op.addr_b;
  r.lmqid = 0;
  r.iid = op.id;
  r.thread_id = op.trace;
  r.core_id = op.xaddr_a;
  r.imfo = op.vmx_type;
}

// The dcbtst's entry is freed; a queue that was full wakes the load pipe.
void give_back_lmq_entry(L1Dcache& l1, mapper& m, stat_& st, const inst& op, std::int64_t t) {
  std::int64_t in_use = 0;
  for (const LMQ_tag& e : l1.LMQ) in_use += e.using_ != 0 ? 1 : 0;
  LMQ_tag& entry = l1.LMQ[op.lmq_num];
  const bool was_full = in_use == std::ssize(l1.LMQ);
  if (was_full) {
    st.lmq_suspend_busy = 0;
    st.lmq_suspend_wake_time = t;
    st.lmq_suspend_full_rjt = 0;
  }
  if (in_print_window(st) && st.print_hold_lmq != 0)
    std::fprintf(stderr,
                 was_full ? "WAKE UP FULL->FIRST DEALLCAOTE (dcbtst) - LMQ[%d].id %d lmq count %d at %f\n"
                          : "NO WAKE UP (dcbtst) - LMQ[%d].id %d lmq count %d at %f\n",
                 as_int(op.lmq_num), as_int(entry.inst_id), as_int(in_use), pass_time());
  entry.using_ = 0;
  entry.load_count = 0;
  entry.store_forward = 0;
  --l1.load_q_used_miss;
  --m.dispatch[op.trace].load_q_used_miss;
}

Task<> lsu_L3_prefetch(Ctx c) {
  fx_unit& unit = *c.self<fx_unit>();
  L1Dcache& l1 = dcache_of(unit);
  stat_& st = stat_of(unit);
  mapper& m = *deref<mapper>(unit.cmpl);
  core& ci = *deref<core>(unit.gps);
  inst& op = *c.data<inst>();
  const bool full_queue_touch = op.a != 0;
  if (op.myside < 0 || op.myside >= std::ssize(m.L2pteg_req_this_cycle)) co_await fail(15, here());
  if (!full_queue_touch && (op.lmq_num < 0 || op.lmq_num >= std::ssize(l1.LMQ) || op.trace < 0 ||
                            op.trace >= std::ssize(m.dispatch)))
    co_await fail(15, here());
  for (;;) {
    const char* held = nullptr;
    if (ci.L3_prefetch_ok == 0) {
      held = "die hold off";
    } else if (ci.L3_prefetch_ok != 1) {
      co_await fail(15, here());
    } else {
      held = port_busy(l1, m, op, prefetch::now());
    }
    if (held == nullptr) break;
    if (full_queue_touch) {
      ++st.FDCP[kTouchBlocked].count;
      print_full_touch(st, held, op);
      co_await end_agent();
    }
    co_await wait_for(1);
  }
  const std::int64_t t = prefetch::now();
  if (full_queue_touch && !enter_touch_filter(m, st, op, t)) co_await end_agent();
  send(l1, m, ci, op, t);
  if (!full_queue_touch) give_back_lmq_entry(l1, m, st, op, t);
}

const bool defined = define_method<&lsu_L3_prefetch>(methods::fx_unit::lsu_L3_prefetch_inst);

}  // namespace
}  // namespace model
