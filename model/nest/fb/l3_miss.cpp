// The L3 side of an own-core L3 miss on the FB interface: the notice to the
// L1.5 machine of the request, at most one a cycle, and the wait for the FB
// fetch request that the notice starts, which must name the same line and
// is consumed before the memory request goes out.
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/fb/fb_words.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {
namespace {

using namespace kernel;
namespace ids = methods::gps;

constexpr std::int64_t kStoreNotice = 10, kOtherNotice = 5;  // POWER_GPS entries

std::int64_t line_of(std::int64_t addr) { return (addr >> 7) & 0x1ffffff; }

bool is_fetch(std::int64_t fb_cmd) { return fb_cmd == 1 || fb_cmd == 5 || fb_cmd == 6; }

Task<> send_l3_miss_notice(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  d.n = 0;
  d.x = machine_with_id(l2_machines(g), d.o);
  if (d.x < 0) co_await kernel::call<&stop_without_machine>(c.object, " 5couldnt find rc id %d t %f \n");
  const Request_tag& m = l2_machines(g)[d.x];
  ++stat_of(g).POWER_GPS[m.cmd == 3 && m.ciu_queue == 0 ? kStoreNotice : kOtherNotice].count;
  if (now() == g.L2_bus_miss)
    co_await wait_until([&g] { return now() % 2 != 0 && now() != g.L2_bus_miss; });
  core& k = core_of(g);
  g.L2_bus_miss = now();
  k.L2_L1_5M_valid = 1;
  k.L2_L1_5M_rc_id = m.L1_5_rc_id;
  d.y = m.L1_5_rc_id;
}

Task<> receive_fetch_to_memory(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  if (d.n < 0 || d.n >= size_of(g.L2_slice) || d.x < 0 || d.x >= size_of(g.L2_slice[d.n].rc))
    co_await unhandled_value();
  const Request_tag& m = g.L2_slice[d.n].rc[d.x];
  core& k = core_of(g);
  auto requested = [&k, &m] {
    return k.L1_5_FB_valid == 1 && is_fetch(k.L1_5_FB_cmd) && k.L1_5_FB_rc_id == m.L1_5_rc_id;
  };
  if (!requested()) co_await wait_until(requested);
  d.a = k.L1_5_FB_addr_low;
  d.b = k.L1_5_FB_addr_high;
  d.y = m.addr;
  d.z = m.Haddr;
  d.cc = k.L1_5_FB_cmd;
  if (line_of(d.a) != line_of(d.y) || d.b != d.z)
    stop("address compare cmd %d fail id = %d a %8x b %8x y %8x z %8x t %f\n", w(d.cc), w(d.o), hex(d.a), hex(d.b),
         hex(d.y), hex(d.z), pass_time());
  k.L1_5_FB_valid = 0;
  d.x = m.addr;
}

const bool defined = define_method<&send_l3_miss_notice>(ids::seltra_L3_miss_ack_to_L1_5_send_gpsctrlx) &&
                     define_method<&receive_fetch_to_memory>(ids::seltra_L3_miss_fetch_to_mem_receive_gpsctrlx);

}  // namespace
}  // namespace model::nest
