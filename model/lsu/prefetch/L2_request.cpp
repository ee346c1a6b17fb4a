// The L2 request path of a touch: the core's one data-prefetch port, which
// the touch takes once neither a table walk nor another touch of its side
// has used it in the cycle and the nest permits prefetches. A touch from the
// scheduler passes nine stages first, each advanced in a cycle in which the
// port is free; a touch from the load pipe comes to the last stage three
// cycles after its jump. At the last stage a busy port drops the touch. The
// sent touch is recorded in its stream's ring of sent touches and gives its
// prefetch machine back. Also the clone path, which touches the lines of a
// touch's 512-byte block one a cycle.
#include <cstdio>

#include "kernel/method.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/prefetch/prefetch.hpp"
#include "model/lsu/prefetch/touch_steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace prefetch;
namespace ids = methods::mapper;
using U = std::uint64_t;

constexpr std::int64_t kLastStage = 9;
constexpr std::int64_t kJumpStages = 3;  // cycles from the load pipe's jump to the last stage
constexpr std::int64_t kNoStream = 999;  // a delta-table request
constexpr std::int64_t kBusyNestLimit = 3;
constexpr std::int64_t kLastOffsetMilestone = 29;
constexpr std::int64_t kSendRing = std::extent_v<decltype(Tessel_prq_tag::send_histo)>;

// A touch of a PRQ stream carries a prefetch machine, which it gives back
// (the four-thread scheduler lends none). Delta-table requests, the
// vector-stream touches (stream numbers past the queue) and the lines a clone
// sends before its own (myslot kNoMachine) carry none.
constexpr std::int64_t kNoMachine = -1;
bool carries_machine(const inst& op) { return !kFourThreads && is_stream(op.stream) && op.myslot != kNoMachine; }

struct Port {
  mapper& m;
  L1Dcache& dc;
  stat_& st;
  core& ci;
  inst& op;
  explicit Port(Ctx c)
      : m(*c.self<mapper>()),
        dc(dcache_of(m)),
        st(stat_of(m)),
        ci(*deref<core>(m.gps)),
        op(*c.data<inst>()) {}
  // A table walk or a touch of the side has used the port in this cycle.
  bool busy() const {
    const U t = U(now());
    return U(dc.dpf_pteg_req_time) == t || U(m.L2pteg_req_this_cycle[op.myside].xtime) == t;
  }
  void count_lost() {
    ++st.DCP[37].count;
    ++st.FDCP[48].count;
  }
};

// The stream's bookkeeping of a sent touch: the viewer records under the
// stream's viewer id, the send line and the touch's place in the ring.
bool record_in_stream(Port& p) {
  inst& op = p.op;
  Tessel_prq_tag& e = p.dc.tessel_prq[op.stream];
  op.y = p.dc.L2_base_addr[op.stream].L1_id;
  if (kScrollPrints && U(op.y) <= U(kLastTracedId)) {
    milestone(200, op.trace + 220, op.y);
    annotate_16_32(14, op.addr, op.trace + 220, op.y);
    if (op.a <= kLastOffsetMilestone) milestone(210 + op.a, op.trace + 220, op.y);
  }
  if ((p.st.tessel_print_prq != 0 && in_window(p.st)) || p.st.tessel_track_prq != 0)
    std::fprintf(stderr,
                 "SEND L2 - for stream %d trace %d addr %8x offset %2d id %8d 256B %d v %d EA 0x%08x:%08x @ t %f\n",
                 as_int(op.stream), as_int(op.trace), static_cast<unsigned>(op.addr), as_int(op.dtag + 1),
                 as_int(op.y), as_int(op.opcode), as_int(op.opcode_ext), static_cast<unsigned>(op.addr_b),
                 static_cast<unsigned>(op.addr), pass_time());
  if (e.index < 0 || e.index >= kSendRing) return false;
  e.send_histo[e.index] = {op.addr, now()};
  e.index = (e.index + 1) % kSendRing;
  return true;
}

// The request as the nest takes it from the port.
void write_request(Port& p) {
  const inst& op = p.op;
  Dpf_req_tag& r = p.ci.dpf_req;
  r.cmd = op.prefetch;
  r.addr = op.addr;
  r.imfo = op.vmx_type;
  r.Haddr = op.prefetch == 5 || op.prefetch == 6 ? op.addr_b : 0;
  r.lmqid = 0;
  r.iid = op.id;
  r.thread_id = op.trace;
  r.flags = ((op.inst_flags >> 1) & 1) | ((op.inst_flags & 4) == 0 ? 2 : 0);
  r.core_id = op.xaddr_a;
}

// The port check of each cycle, from stage x, and the send at the last
// stage; the agent ends with the touch dropped or sent.
Task<> to_port(Ctx c) {
  Port p(c);
  inst& op = p.op;
  if (op.myside < 0 || op.myside >= std::ssize(p.m.L2pteg_req_this_cycle)) co_await fail(15, here());
  if (carries_machine(op) && (op.myslot < 0 || op.myslot >= kMachines)) co_await fail(15, here());
  for (;;) {
    if (p.busy()) {
      if (op.x != kLastStage) {
        co_await wait_for(1);
        continue;
      }
      p.count_lost();
      if (carries_machine(op)) --p.dc.L1_prefetch_machine[op.myslot].count;
      co_await end_agent();
    }
    const std::int64_t ok = p.ci.L3_prefetch_ok;
    if (ok != 0 && ok != 1) co_await fail(15, here());
    if (ok == 0 || p.m.stable_L2_active > 3) {
      ++p.st.DCP[36].count;
      ++p.st.FDCP[49].count;
      co_await wait_for(1);
      continue;
    }
    if (op.x == kLastStage) break;
    ++op.x;
    co_await wait_for(1);
  }
  if (is_stream(op.stream) && !record_in_stream(p)) co_await fail(15, here());
  p.m.L2pteg_req_this_cycle[op.myside].xtime = now();
  write_request(p);
  if (p.st.print_pfq_status != 0)
    std::fprintf(stderr, "++ L2 Touch sent for stream %d id %d trace %d offset %d addr %8x clone %d at time %f\n",
                 as_int(op.stream), as_int(op.id), as_int(op.trace), as_int(op.a + 1), static_cast<unsigned>(op.addr),
                 as_int(op.w), pass_time());
  ++p.st.DCP[59].count;
  ++p.st.POWER_DPF[2].count;
  if (carries_machine(op)) {
    if (p.dc.tessel_delay_drop_scratch_L2_dyn != 0) {
      spawn_on_copy(ids::drop_prefetch_machine_inst, c.agent_data, c.object);
    } else {
      prefetch_milestone(262, op);
      --p.dc.L1_prefetch_machine[op.myslot].count;
    }
  }
  const std::int64_t sent = now();
  co_await wait_for(1);
  if (op.stream != kNoStream && p.dc.dpf_pteg_req_time == sent) p.count_lost();
}

Task<> make_L2_request(Ctx c) {
  inst& op = *c.data<inst>();
  if (prq_gate(stat_of(*c.self<mapper>()), 2))
    std::fprintf(stderr, "L2 SCHEDULE - L2 touch sent to pipe stream %d addr %8x offset %x id %8d at %f\n",
                 as_int(op.stream), static_cast<unsigned>(op.addr), as_int(op.a), as_int(op.id), pass_time());
  op.x = 0;
  co_await kernel::call<&to_port>(c.object);
}

Task<> jump_to_L2_request(Ctx c) {
  c.data<inst>()->x = kLastStage;
  co_await wait_for(kJumpStages);
  co_await kernel::call<&to_port>(c.object);
}

void print_clone_send(const stat_& st, const inst& op, const char* bytes) {
  if (!prq_gate(st, 2)) return;
  std::fprintf(stderr, "L2 CLONE SEND - stream %d addr %8x offset %x id %8d %s %d at %f\n", as_int(op.stream),
               static_cast<unsigned>(op.addr), as_int(op.a), as_int(op.id), bytes, as_int(op.w), pass_time());
}

// The line's place in its 512-byte block.
std::int64_t block_position(std::int64_t addr) { return (addr >> 7) & 3; }

Task<> make_cloned_L2_request(Ctx c) {
  Port p(c);
  inst& op = p.op;
  if (prq_gate(p.st, 2))
    std::fprintf(stderr, "L2 CLONE - L2 in clone spin logic - stream %d addr %8x offset %x clone %d id %8d at %f\n",
                 as_int(op.stream), static_cast<unsigned>(op.addr), as_int(op.x + 1), as_int(op.w), as_int(op.id),
                 pass_time());
  p.dc.L2_spinning_clone = op.w;
  op.w = 0;
  for (;;) {
    const U t = U(now());
    const std::int64_t ok = p.ci.L3_prefetch_ok;
    int blocked = 0;
    if (t < U(p.dc.L2_limit_tstmp)) blocked = 59;
    else if (t == U(p.dc.dpf_pteg_req_time)) blocked = 60;
    else if (ok != 0 && ok != 1) co_await fail(15, here());
    else if (ok == 0) blocked = 61;
    else if (p.st.dq_prefetch_count > kBusyNestLimit) blocked = 62;
    if (blocked != 0) {
      ++p.st.FDCP[blocked].count;
      co_await wait_for(1);
      continue;
    }
    if (prq_gate(p.st, 2))
      std::fprintf(stderr, "L2 CLONE - L2 checking - stream %d addr %8x offset %x id %8d at %f\n", as_int(op.stream),
                   static_cast<unsigned>(op.addr), as_int(op.a), as_int(op.id), pass_time());
    const std::int64_t direction = p.dc.L2_spinning_clone;
    if (direction != 0 && direction != 1 && direction != 2) co_await fail(15, here());
    const bool last = direction == 0 || block_position(op.addr) == (direction == 1 ? 3 : 0);
    if (last) break;
    print_clone_send(p.st, op, direction == 1 ? "265B" : "256B");
    ++p.st.FDCP[63].count;
    static_cast<inst*>(user_part(spawn_on_copy(ids::make_L2_request_inst, c.agent_data, c.object)))->myslot =
        kNoMachine;
    op.w = 0;
    const std::int64_t step = direction == 1 ? kLineBytes : -kLineBytes;
    op.addr += step;
    op.xaddr_a += step;
    op.a += direction == 1 ? 1 : -1;
    co_await wait_for(1);
  }
  p.dc.L2_spinning_clone = 0;
  print_clone_send(p.st, op, "256B");
  ++p.st.FDCP[63].count;
  co_await transfer(ids::make_L2_request_inst, c.object);
}

const bool defined = define_method<&make_L2_request>(ids::make_L2_request_inst) &&
                     define_method<&jump_to_L2_request>(ids::jump_to_L2_request_inst) &&
                     define_method<&make_cloned_L2_request>(ids::make_cloned_L2_request_inst);

}  // namespace
}  // namespace model
