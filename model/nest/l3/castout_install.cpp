// The L3's acceptance of an L2 castout on a directory turn: the victim way by
// time stamp, the slice's install and victim-castout machines, the install
// command (after a victim-castout command for a modified victim), and the
// castout slot given back to the L2 side.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l3/l3_words.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {
namespace {

using namespace kernel;
namespace ids = methods::gps;

constexpr std::int64_t kMachinesPerPool = 4;
constexpr std::int64_t kWaitsForCastoutSlot = 11;  // L2 read/claim machine state

Task<bool> test_castout_to_L3(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  L3_slice_tag& s = g.L3_slice[d.n];
  const std::int64_t t = now();
  d.b = 0;
  for (d.i = 0; d.i < s.castout_L3_num; ++d.i) {
    const Request_tag& e = s.castout_L3[d.i];
    if (e.state != kEligible || t < e.ready_time) continue;
    Xtime_tag& used = s.dir_used[t % 50];
    if (used.xtime == t) co_return false;
    used.xtime = t;  // a rejected attempt uses the directory too
    const std::int64_t served = d.i;
    const bool accepted = co_await test(ids::castout_to_L3_gpsctrlx, c.object);
    d.i = served;
    if (accepted) d.b = 1;
    co_return accepted;
  }
  co_return false;
}

// The way of the class with the smallest time stamp, the highest among
// equal ones. The scan starts above every stamp, so a class whose ways were
// all stamped after cycle 2^32 - 1 still gives a victim.
template <std::size_t N>
std::int64_t victim_way(const L3_dir_tag (&ways)[N]) {
  std::uint64_t least = std::numeric_limits<std::uint64_t>::max();
  std::int64_t victim = 0;
  for (std::int64_t w = 0; w < size_of(ways); ++w) {
    const auto stamp = static_cast<std::uint64_t>(ways[w].tstamp);
    if (stamp > least) continue;
    least = stamp;
    victim = w;
  }
  return victim;
}

// Gives the castout's slot back to the L2 side (the other-core path's pool or
// this core's castouts in flight, whose waiting machines may then retry).
void give_castout_slot_back(gps& g, const Request_tag& e) {
  if (e.other_core != 0) {
    OC_cast_tag& oc = g.OC_cast[e.other_core - 1];
    if (oc.co_machines == 0) {
      std::fprintf(stderr, " OC castout no co machine to release t %f \n", pass_time());
      stop();
    }
    --oc.co_machines;
    return;
  }
  L2_slice_tag& slice = g.L2_slice[0];
  if (slice.castout_L2_num == 0) {
    std::fprintf(stderr, " L2_slice[m].castout_L2_num slice %d about to go neg id %d t %f \n", 0, w(e.request_id),
                 pass_time());
    stop();
  }
  --slice.castout_L2_num;
  for (Request_tag& rc : slice.rc)
    if (rc.state == kWaitsForCastoutSlot) rc.state = 0;
}

bool castout_to_L3(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  stat_& st = stat_of(g);
  const std::int64_t t = now();
  L3_slice_tag& s = g.L3_slice[d.n];
  Request_tag& e = s.castout_L3[d.i];
  d.a = e.addr;
  d.b = e.Haddr;
  d.x = l3_class(e.addr);
  d.o = e.request_id;
  d.y = victim_way(g.L3_dir[d.x]);
  L3_dir_tag& victim = g.L3_dir[d.x][d.y];
  const std::int64_t query = e.cmd == 4 ? 1 : 0;
  auto& rejects = st.RUVAN_GPS_REJ[query];
  if (s.ci3_machines + 1 > kMachinesPerPool) {
    e.state = kWaitsForInstall;
    ++rejects[24].count;
    return false;
  }
  const bool write_back = victim.sector[0].valid == 1 && victim.sector[0].modified == 1;
  if (write_back && s.co3_machines + 1 > kMachinesPerPool) {
    e.state = kWaitsForVictimCastout;
    ++rejects[25].count;
    return false;
  }
  // Commands that find no room in the command queue: the castout stays
  // eligible for a later turn.
  if (!command_room(s, write_back ? 2 : 1)) return false;

  victim.tstamp = t;
  ++s.ci3_machines;
  if (write_back) {
    const std::int64_t line_addr = victim.addrx << 7;
    const std::int64_t line_haddr = victim.Haddrx;
    victim.sector[0].valid = 0;
    victim.sector[0].modified = 0;
    ++s.co3_machines;
    ++rejects[6].count;
    Request_tag& castout = append_command(s, e, t + 4);
    castout.addr = line_addr;
    castout.Haddr = line_haddr;
    castout.cmd = kVictimCastout;
  }
  ++rejects[5].count;
  Request_tag& install = append_command(s, e, t + 4);
  install.replace = d.y;
  install.cmd = kInstall;
  give_castout_slot_back(g, e);
  return true;
}

const bool defined = define_method<&test_castout_to_L3>(ids::test_castout_to_L3_gpsctrlx) &&
                     define_method<&castout_to_L3>(ids::castout_to_L3_gpsctrlx);

}  // namespace
}  // namespace model::nest
