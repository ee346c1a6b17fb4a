// The interface latch, once a cycle inside the nest driver: it takes every
// request the core left in the interface record into the nest, serves the
// L1.5-L2 signal groups, decides the load bypass of the next cycle, hands
// store-queue releases back to the core four cycles later, samples the queue
// statistics and clears every core-to-nest slot it read.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/built_steps.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/interface/latch.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace nest_interface;
namespace gm = methods::gps;

constexpr int kPorts = kFourThreads ? 2 : 4;

// Four-thread build: the fast-path loads the load pipe issued two cycles ago.
std::int64_t fast_path_loads(const gps& g, std::int64_t t) {
  std::int64_t n = 0;
  for (const Lsu_req_tag& issue : cycle_slot(g.lsu_req, t, -2))
    if (issue.fastpath == 1 && issue.xt == t - 2) ++n;
  return n;
}

// Grants the bypass for the next cycle and opens the one granted for this.
void decide_bypass(Ctx c) {
  Nest n(c);
  gps& g = *n.g;
  const std::int64_t t = now();
  const bool bypass = test_now<gm::check_bypass_gpsctrlx>(c.object);
  if (kernel::failed()) return;
  if (bypass) {
    cycle_slot(g.cosk_ciu_got_byp, t, 1).xt = t + 1;
    n.ci->fast_ld_bypass = 1;
  } else {
    n.ci->fast_ld_bypass = 0;
  }
  if (cycle_slot(g.cosk_ciu_got_byp, t).xt == t) g.ciu_got_byp = 1;
}

// The store ports into the nest store queue.
constexpr L1_5_store_req_tag core::*kStorePorts[] = {&core::L1_5_store_req0, &core::L1_5_store_req1};

bool store_port_used(const core& ci) {
  for (L1_5_store_req_tag core::*port : kStorePorts)
    if ((ci.*port).cmd != 0) return true;
  return false;
}

Task<> take_store_ports(Ctx c) {
  Nest n(c);
  for (L1_5_store_req_tag core::*port : kStorePorts) {
    if ((n.ci->*port).cmd != 0) {
      n.ci->L1_5_store_req = n.ci->*port;
      co_await call(gm::receive_store_gpsctrlx, c.object);
    }
    (n.ci->*port).cmd = 0;
  }
}

// Releases of L1.5 store-queue entries reach the core four cycles after the
// L1.5 made them.
void pass_store_releases(Nest& n, std::int64_t t) {
  gps& g = *n.g;
  Store_q_nest_tag& in = cycle_slot(g.store_q_nest, t);
  in.reld = g.L1_5_store_q_reld;
  in.reld_o = g.L1_5_store_q_reld_o;
  in.reld_e = g.L1_5_store_q_reld_e;
  const Store_q_nest_tag& out = cycle_slot(g.store_q_nest, t, -4);
  if (out.reld != 0) {
    n.ci->retire_store_q_entry = out.reld;
    n.ci->retire_store_q_entry_o = out.reld_o;
    n.ci->retire_store_q_entry_e = out.reld_e;
  }
  g.L1_5_store_q_reld = g.L1_5_store_q_reld_o = g.L1_5_store_q_reld_e = 0;
}

void clear_store_request(core& ci) {
  Store_req_tag& s = ci.store_req;
  s.cmd = s.modified = s.PF = s.l_flags = s.re_use = s.line_state = 0;
}

// The bypass of the next cycle, before the load ports are taken.
void open_latch(Ctx c) {
  Nest n(c);
  gps& g = *n.g;
  g.ciu_byp_flip_setp = g.ciu_got_byp = 0;
  g.lsu_requests = kFourThreads ? fast_path_loads(g, now()) : 0;
  if (!kFourThreads || g.lsu_requests != 0) {
    kernel::invoke<&decide_bypass>(c.object);
    if (kernel::failed()) return;
  }
  c.data<gpsctrlx>()->from = g.ciu_byp_flip;
}

// After the load ports: the flip of the bypass port, the load cancels' ring
// and the prefetch slot.
void after_load_ports(Nest& n, const gpsctrlx& d) {
  gps& g = *n.g;
  if constexpr (kFourThreads)
    if (g.lsu_requests > 1 && g.ciu_got_byp == 1) g.ciu_byp_flip ^= 1;
  cycle_slot(g.cancel_load_delay, now(), 3).cnt = g.cancel_load_cnt;
  take_prefetch_slot(n, d);
}

// The end of the cycle: store-queue releases, the store request cleared and
// the gathering sample.
void close_latch(Nest& n) {
  pass_store_releases(n, now());
  clear_store_request(*n.ci);
  sample_gathering(n);
}

Task<> interface_latch(Ctx c) {
  Nest n(c);
  auto* d = c.data<gpsctrlx>();
  co_await kernel::call<&open_latch>(c.object);
  for (int k = 0; k < kPorts; ++k) {
    // The intake of an empty port returns at once.
    if (load_port(*n.ci, d->from).cmd != 0) co_await call(gm::lsu_request_gpsctrlx, c.object);
    d->from = (d->from + 1) % kPorts;
  }
  after_load_ports(n, *d);
  // An empty fetch slot has nothing to take.
  if (n.ci->ifu_req.cmd != 0) co_await kernel::call<&take_fetch_slot>(c.object);
  // The receivers that take calls of their own are reached only in the
  // cycles that set their groups, and the empty store ports have nothing to
  // take or clear.
  if (receivers_called(*n.ci))
    co_await kernel::call<&serve_signal_groups>(c.object);
  else
    co_await kernel::call<&serve_plain_signal_groups>(c.object);
  sample_queues(n);
  if (store_port_used(*n.ci)) co_await kernel::call<&take_store_ports>(c.object);
  close_latch(n);
}

}  // namespace

bool nest_interface::latch_calls_nothing(const core& ci) {
  for (int p = 0; p < kPorts; ++p)
    if (load_port(ci, p).cmd != 0) return false;
  return ci.ifu_req.cmd == 0 && !receivers_called(ci) && !store_port_used(ci);
}

bool nest_interface::latch_stands_built() { return body_stands_built<gm::copy_clear_core_io_gpsctrlx, &interface_latch>(); }

void nest_interface::quiet_latch(Ctx c) {
  Nest n(c);
  auto* d = c.data<gpsctrlx>();
  open_latch(c);
  if (kernel::failed()) return;
  for (int k = 0; k < kPorts; ++k) d->from = (d->from + 1) % kPorts;
  after_load_ports(n, *d);
  kernel::invoke<&serve_plain_signal_groups>(c.object);
  if (kernel::failed()) return;
  sample_queues(n);
  close_latch(n);
}

namespace {

const bool defined = define_method<&interface_latch>(methods::gps::copy_clear_core_io_gpsctrlx);

}  // namespace
}  // namespace model
