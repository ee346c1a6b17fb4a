// The deletes of the nest's queues: an entry leaves a core queue or the L1.5
// request queue, the later entries move down one place in their order and the
// freed last slot is cleared. A delete of an entry the queue does not hold
// stops the run naming the queue, the entry and the count.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/queue_removal.hpp"

namespace model::l15 {

using namespace kernel;

bool is_core_queue(std::int64_t queue) { return queue >= 0 && queue < kCoreQueues; }

void delete_core_entry(gps& g, std::int64_t queue, std::int64_t entry) {
  Core_queue_tag& q = g.core_queue[queue];
  nest::remove_entry(q.request, q.request_num, entry, "core queue", static_cast<int>(queue));
}

namespace {

// Deletes entry j of core queue i.
void delete_req_j_from_q_i(Ctx c) {
  auto* d = c.data<gpsctrlx>();
  if (!is_core_queue(d->i)) {
    kernel::fail_body(15, here().value);
    return;
  }
  delete_core_entry(*c.self<gps>(), d->i, d->j);
}

// Deletes entry x of core queue a for an instruction's agent.
void delete_req_x_from_q_a(Ctx c) {
  auto* op = c.data<inst>();
  if (!is_core_queue(op->a)) {
    kernel::fail_body(15, here().value);
    return;
  }
  delete_core_entry(*c.self<gps>(), op->a, op->x);
}

// Deletes entry i of the request queue; the freed slot also loses its state
// and sector count.
void shift_rc_queue_down(Ctx c) {
  auto* g = c.self<gps>();
  nest::remove_entry(g->rc_queue, g->rc_request_num, c.data<gpsctrlx>()->i, "rc_queue");
  Request_tag& freed = g->rc_queue[g->rc_request_num];
  freed.state = freed.sector_count = 0;
}

const bool defined = define_method<&delete_req_j_from_q_i>(methods::gps::delete_req_j_from_q_i_gpsctrlx) &&
                     define_method<&delete_req_x_from_q_a>(methods::gps::delete_req_x_from_q_a_inst) &&
                     define_method<&shift_rc_queue_down>(methods::gps::shift_rc_queue_down_gpsctrlx);

}  // namespace
}  // namespace model::l15
