// The core-interface store queue: an instruction's store takes one of its six
// slots with a new request id, and once a cycle the oldest slot goes to the
// nest's first store port while the L1.5 store queue has a free entry.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/store_queue/store_queue.hpp"

namespace model::store_queue {
namespace {

using namespace kernel;
namespace gm = methods::gps;

int oldest_slot(const gps& g) {
  int oldest = -1;
  for (int k = 0; k < static_cast<int>(nest::size_of(g.ciu_store_q)); ++k) {
    const Request_tag& e = g.ciu_store_q[k];
    if (e.cmd != 0 && (oldest < 0 || u(e.request_id) < u(g.ciu_store_q[oldest].request_id))) oldest = k;
  }
  return oldest;
}

// The store may go: its slot is the oldest, the L1.5 store queue has a free
// entry and the port is free.
bool may_hand_on(const gps& g, int slot) {
  return oldest_slot(g) == slot && first_entry(g, [](const Request_tag& e) { return e.cmd == 0; }) >= 0 &&
         core_of(g).L1_5_store_req0.cmd == 0;
}

Task<> ciu_store_to_l15(Ctx c) {
  auto* g = c.self<gps>();
  auto* op = c.data<inst>();
  int slot = -1;
  for (int k = 0; k < static_cast<int>(nest::size_of(g->ciu_store_q)) && slot < 0; ++k)
    if (g->ciu_store_q[k].cmd == 0) slot = k;
  if (slot < 0) nest::stop(" no ciu q id %d t %f ", nest::w(op->id), pass_time());
  Request_tag& e = g->ciu_store_q[slot];
  e.cmd = 4;
  e.addr = op->addr;
  e.Haddr = op->addr_b;
  e.iid = op->id;
  e.thread_id = op->trace;
  e.request_id = g->gps_scroll_id++;
  e.ready_time = nest::now();
  co_await wait_until([g, slot] { return may_hand_on(*g, slot); });
  L1_5_store_req_tag& port = core_of(*g).L1_5_store_req0;
  port.cmd = e.cmd;
  port.addr = e.addr;
  port.Haddr = e.Haddr;
  port.iid = e.iid;
  port.thread_id = e.thread_id;
  port.core_id = op->xaddr_a;
  port.addr_end = op->addr_end;
  port.from_ciu = e.request_id;
  e.cmd = 0;
}

const bool defined = define_method<&ciu_store_to_l15>(gm::ciu_store_q_to_L1_5_inst);

}  // namespace
}  // namespace model::store_queue
