// The data of an L1.5 hit go back to the core over return bus 2: each beat
// of the dispatched request is booked in the bus's coming ring, and, for a
// request that hit, its data record four cycles later in the valid ring. The
// sector each beat carries comes from the L15_reload_opt table, which the
// first booking checks (reload_order.cpp).
#include <cstdio>

#include "kernel/method.hpp"
#include "model/nest/l15/l15.hpp"

namespace model::l15 {
namespace {

using namespace kernel;

inline constexpr int kHitBus = 2;
inline constexpr std::int64_t kRing = std::extent_v<decltype(Reload_bus_tag::coming)>;
// With four threads the beat is booked one cycle before the cycle it tests,
// and its data record three cycles after it; else at it and four after.
inline constexpr std::int64_t kBookedAt = kFourThreads ? -1 : 0;
inline constexpr std::int64_t kDataAfter = kFourThreads ? 3 : 4;

// The hit statistics row of a command.
int source_row(std::int64_t cmd) { return cmd < 3 ? 0 : cmd == 7 ? 2 : 1; }

void set_reload_bus(Ctx c) {
  auto* g = c.self<gps>();
  const auto* d = c.data<gpsctrlx>();
  const std::int64_t t = nest::now();
  check_reload_order(*g);
  Request_tag& r = g->dispatch_L1_5[0];
  const bool hit = g->car34[0].state == 1;
  if (hit && r.cmd != 1 && r.cmd != 2 && r.cmd != 3 && r.cmd != 6 && r.cmd != 7) {
    kernel::fail_body(15, here().value);
    return;
  }
  g->reload_bus_width = kHitBusWidth;
  g->request_grup = r.cmd == 3 || r.cmd == 6 ? 1 : r.cmd == 1 || r.cmd == 2 ? 2 : 0;
  Reload_bus_tag& bus = g->reload_bus[kHitBus];
  for (std::int64_t j = 0; j <= 3; j += kHitBusWidth) {
    const std::int64_t b = t + j / kHitBusWidth;
    if (bus.coming[b % kRing].xtime == b)
      nest::stop(" reload bus collission bus 2 ? id %d t %f \n", nest::w(r.request_id), pass_time());
    r.sector[j].ok = 1;
    const std::int64_t at = b + kBookedAt;
    Recycle_queue_tag& beat = bus.coming[at % kRing];
    beat.xtime = at;
    fill_hit_beat(*g, beat, r, j, d->i);
    beat.demand = j == 0 && (r.ciu_queue == 9 || r.ciu_queue == 10) ? 1 : 0;
    if (!hit) continue;
    if (j == 0) ++stat_of(*g).gps_source[source_row(r.cmd)][5].count;
    const std::int64_t data_at = b + kDataAfter;
    Recycle_queue_tag& data = bus.valid[data_at % kRing];
    data = beat;
    data.xtime = data_at;
  }
}

const bool defined = define_method<&set_reload_bus>(methods::gps::set_L1_5_reload_bus_gpsctrlx);

}  // namespace
}  // namespace model::l15
