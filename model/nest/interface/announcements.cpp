// The nest's early announcements of coming data: the nest-wide one of odd
// cycles, the per-load test of the load intake, the instruction-side form
// and, in the four-thread build, the first-beat announcement of a
// pre-selected request.
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/interface/driver_callees.hpp"
#include "model/nest/interface/nest.hpp"
#include "model/nest/l15/l15.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace nest_interface;

bool machines_full(const gps& g) { return g.L1_5_rcq_num >= kNest.busy_l15_machines; }

// True when queues 7 to 10 are empty; `x` is left as the loop leaves it.
bool core_queues_empty(const gps& g, std::int64_t& x) {
  for (x = kSuspendedQueue; x <= kFetchQueue; ++x)
    if (g.core_queue[x].request_num != 0) return false;
  return true;
}

}  // namespace

bool nest_announces(Ctx c) {
  const gps& g = *c.self<gps>();
  if (now() % 2 == 0 || cancel_burst(g, now()) || machines_full(g)) return false;
  return core_queues_empty(g, c.data<gpsctrlx>()->x);
}

namespace {

// For a load with the bypass (`h`) in an even cycle, written to queue `a`:
// announce unless a request in queues 7 to 10 has waited more than two
// cycles.
bool load_announces(Ctx c) {
  const gps& g = *c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const std::int64_t t = now();
  if (t % 2 != 0 || d->h == 0) return false;
  d->g = 11;
  if (d->a > 10) return false;
  for (d->d = kSuspendedQueue; d->d <= kFetchQueue; ++d->d) {
    const Core_queue_tag& q = g.core_queue[d->d];
    if (q.request_num == 0) continue;
    d->cc = q.request[0].birth_t;
    if (static_cast<std::uint64_t>(d->cc) < static_cast<std::uint64_t>(t - 2)) return false;
  }
  return true;
}

bool instruction_announces(Ctx c) {
  const gps& g = *c.self<gps>();
  auto* op = c.data<inst>();
  if (op->load_L1_miss != 3 || now() % 2 == 0 || cancel_burst(g, now()) || machines_full(g) || op->prefetch != 0)
    return false;
  return core_queues_empty(g, op->x);
}

// Four-thread build: books the first beat of the pre-selected request at
// (`i`, `j`) on return bus 2's coming ring.
void announce_first_beat(Ctx c) {
  gps& g = *c.self<gps>();
  const auto* d = c.data<gpsctrlx>();
  const std::int64_t t = now();
  Request_tag& r = g.dispatch_car0[0];
  r = g.core_queue[d->i].request[d->j];
  if (r.cmd == 5) return;
  g.request_grup = r.cmd == 3 || r.cmd == 6 ? 1 : (r.cmd == 1 || r.cmd == 2 ? 2 : 0);
  Recycle_queue_tag& beat = g.reload_bus[2].coming[t % 50];
  if (beat.xtime == t) {
    std::fprintf(stderr, " reload bus collission bus 2 ? id %d t %f \n", w(r.request_id), pass_time());
    stop();
  }
  r.sector[0].ok = 1;
  beat.xtime = t;
  l15::fill_hit_beat(g, beat, r, 0, d->i);
  beat.demand = r.cmd == 9 || r.cmd == 10 ? 1 : 0;
}

const bool defined = define_method<&nest_announces>(methods::gps::auto_generate_coming_nest_gpsctrlx) &&
                     define_method<&load_announces>(methods::gps::check_auto_generate_gpsctrlx) &&
                     define_method<&instruction_announces>(methods::gps::auto_generate_coming_ld_inst) &&
                     define_method<&announce_first_beat>(methods::gps::send_first_coming_gpsctrlx);

}  // namespace
}  // namespace model
