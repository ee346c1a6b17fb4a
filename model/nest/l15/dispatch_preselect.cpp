// The odd-cycle pre-selection of the L1.5 dispatch: is there a core request
// that could be dispatched in the next cycle?
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/interface/driver_callees.hpp"
#include "model/nest/l15/dispatch_gates.hpp"

namespace model::l15 {
namespace {

using namespace kernel;

// Ready in the next cycle; a ready time of 0 never is (unsigned wrap).
bool ready_next(Cycle t, std::int64_t ready_time) { return t >= u(ready_time) - 1; }

// The machine a request needs: a store-prefetch machine for command 5, else
// an RC machine of its interleave; with four threads only the prefetch count.
bool machine_for(const gps& g, gpsctrlx& d, const Request_tag& r) {
  if (r.cmd == 5) return prefetch_machine_free(g, d, r);
  return kFourThreads || rc_machine_for(g, d, r);
}

}  // namespace

bool pre_select_dispatch(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Cycle t = cycle();
  if (g->L1_5_rcq_num > kRcMachines - 1) return false;
  for (d->i = next_held_queue(*g, kFirstScannedQueue); d->i < kCoreQueues; d->i = next_held_queue(*g, d->i + 1)) {
    const Core_queue_tag& q = g->core_queue[d->i];
    if (d->i == kSuspendQueue && ready_next(t, g->ciu_request_time)) {
      const int j = ciu_candidate(q, [t](const Request_tag& e) { return ready_next(t, e.ready_time); });
      if (j < 0) continue;
      d->j = j;
      if (!kFourThreads && !rc_machine_for(*g, *d, q.request[j])) continue;
    } else {
      int j = 0;
      if constexpr (!kFourThreads)
        while (j < kQueueEntries && !(q.request[j].cmd != 0 && ready_next(t, q.request[j].ready_time))) ++j;
      d->j = j < kQueueEntries ? j : 0;
      const Request_tag& r = q.request[d->j];
      d->x = r.ready_time;
      d->y = g->ciu_request_time;
      if (!machine_for(*g, *d, r)) d->x = s(t) + 10;
      if (!(ready_next(t, d->x) && ready_next(t, d->y))) continue;
    }
    const Request_tag& r = q.request[d->j];
    d->c = r.cmd;
    d->o = r.request_id;
    return true;
  }
  return false;
}

namespace {

const bool defined = define_method<&pre_select_dispatch>(methods::gps::L1_5_pre_select_dispatch_gpsctrlx);

}  // namespace
}  // namespace model::l15
