// The store-read finish (slot 0) and the store write (slot 1) of a store
// line, dispatched from the L1.5 request queue: each holds its slot one cycle
// a step and leaves the queue.
#include "kernel/method.hpp"
#include "model/common/host_stores.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/store_queue/store_queue.hpp"

namespace model::store_lines {
namespace {

using namespace kernel;
using namespace store_queue;
namespace gm = methods::gps;

// Takes the dispatched request into slot `s` of its interleave for its
// operation count (left in `x`).
void take_slot(gps& g, gpsctrlx& d, int s) {
  const Request_tag& r = g.dispatch_L1_5[0];
  L1_5_cache_t_tag& slot = g.L1_5_cache_t[g.dispatch_L1_5_interleave][s];
  d.o = r.request_id;
  d.x = r.op_count;
  slot.cmdx = r.cmd;
  copy_shared(slot.seq3, r);
  slot.ready_time = nest::now() + r.op_count;
}

// The dispatched request leaves the L1.5 request queue.
Task<> leave_rc_queue(Ctx c, const char* missing) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const std::int64_t cmd = g->dispatch_L1_5[0].cmd;
  d->i = -1;
  for (int i = 0; i < kRcQueue && d->i < 0; ++i)
    if (g->rc_queue[i].request_id == d->o && g->rc_queue[i].cmd == cmd) d->i = i;
  if (d->i < 0) nest::stop(missing, nest::w(d->o), pass_time());
  co_await call(gm::shift_rc_queue_down_gpsctrlx, c.object);
}

Task<> dispatch_store_read_finish(Ctx c) {
  take_slot(*c.self<gps>(), *c.data<gpsctrlx>(), 0);
  co_await kernel::call<&leave_rc_queue>(c.object, "1 cant find reload id %d t %f ");
}

Task<> dispatch_store_write(Ctx c) {
  const Request_tag& r = c.self<gps>()->dispatch_L1_5[0];
  if (r.op_count == 0) nest::stop(" store write no sectors id %d t %f ", nest::w(r.request_id), pass_time());
  take_slot(*c.self<gps>(), *c.data<gpsctrlx>(), 1);
  co_await kernel::call<&leave_rc_queue>(c.object, "2 cant find reload id %d t %f ");
}

const bool defined =
    define_method<&dispatch_store_read_finish>(gm::L1_5_dispatch_store_read_finish_gpsctrlx) &&
    define_method<&dispatch_store_write>(gm::L1_5_dispatch_store_write_gpsctrlx);

}  // namespace
}  // namespace model::store_lines
