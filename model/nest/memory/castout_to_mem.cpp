// Castouts to memory: the castout agent puts the write into the controller's
// in-transit write ring (after the L4's castout lookup when the L4 is on),
// the write intake gives back the castout machine that held the line (an L3
// victim holds none), and the completion ends the write on the memory write
// bus and gives back the L3's victim castout machine.
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l3/l3_words.hpp"
#include "model/nest/memory/controller_sleep.hpp"
#include "model/nest/memory/memory_words.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {
namespace {

using namespace kernel;
namespace ids = methods::gps;

constexpr std::int64_t kInTransit = 122;
constexpr std::int64_t kWaitsForCastoutSlot = 11;  // L2 read/claim machine state
// The write's duration: 10 cycles, 4 more in the first 67 cycles of every 100.
constexpr std::int64_t kWriteBase = 10, kWriteLongUntil = 66, kWriteExtra = 4;

Task<> send_castout_to_mem(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const std::int64_t command = d.c;  // the L4 castout lookup reuses `c`
  if (g.use_L4_cache != 0 && (g.use_L4_OC != 0 || d.core == 0))
    co_await call(ids::lookup_L4_castout_gpsctrlx, c.object);
  d.i = 0;
  Mem_req_write_buf_tag& ring = g.mem_req_write_buf[0];
  const std::int64_t t = ring.top;
  Request2_tag& slot = ring.request[t];
  if (slot.cmd != 0)
    stop(" overflow on mem write requests id %d on top of %d t %f \n", w(d.o), w(slot.request_id), pass_time());
  slot.cmd = command;
  slot.addr = d.a;
  slot.request_id = d.o;
  slot.dcbz = d.d;
  slot.tot_sec = d.zz;
  slot.slice = d.n;
  slot.other_core = d.core;
  slot.ready_time = now() + kInTransit;
  ring.total = ring_index(t - ring.bottom, kWriteRingSize) + 1;
  ring.top = ring_next(t, kWriteRingSize);
  wake_memory_controller();
}

std::int64_t drop_L2_cico(Ctx c) {
  gps& g = *c.self<gps>();
  const std::int64_t core = c.data<gpsctrlx>()->core;
  if (core < 0 || core > size_of(g.OC_cast)) {
    kernel::fail_body(15, __LINE__);
    return 0;
  }
  if (core != 0) {
    OC_cast_tag& oc = g.OC_cast[core - 1];
    if (oc.co_machines == 0) stop(" OC castout no co machine to release t %f \n", pass_time());
    --oc.co_machines;
    return 1;
  }
  L2_slice_tag& slice = g.L2_slice[0];
  if (slice.castout_L2_num == 0) stop(" castout no co machine to release t %f \n", pass_time());
  --slice.castout_L2_num;
  for (Request_tag& rc : slice.rc)
    if (rc.state == kWaitsForCastoutSlot) rc.state = 0;
  return 1;
}

Task<> complete_castout_to_mem(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  stat_& st = stat_of(g);
  ++st.RUVAN_GPS_MISC[2].count;
  if (d.core == 0) ++st.RUVAN_GPS_MISC[24].count;
  d.x = kWriteBase;
  d.y = kWriteLongUntil;
  d.z = kWriteExtra;
  co_await wait_for(now() % 100 <= d.y ? d.x + d.z : d.x);
  g.mem_write_bus[0].iid_busy = 0;
  if (d.i != 0) stop(" write bus i %d t %f \n", w(d.i), pass_time());
  if (co_await kernel::test<&l3_switched_off>(c.object)) co_return;
  if (d.n < 0 || d.n >= size_of(g.L3_slice)) co_await unhandled_value();
  L3_slice_tag& s = g.L3_slice[d.n];
  if (s.co3_machines == 0) std::fprintf(stderr, " FAILEDcastout co3 == 0 iid %d t %f \n", w(d.o), pass_time());
  --s.co3_machines;
  for (Request_tag& e : s.castout_L3)
    if (e.state == kWaitsForVictimCastout) e.state = kEligible;
}

const bool defined = define_method<&send_castout_to_mem>(ids::send_castout_to_mem_gpsctrlx) &&
                     define_method<&drop_L2_cico>(ids::drop_L2_cico_gpsctrlx) &&
                     define_method<&complete_castout_to_mem>(ids::complete_castout_to_mem_gpsctrlx);

}  // namespace
}  // namespace model::nest
