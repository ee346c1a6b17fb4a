// Castouts towards the L3: an L2 victim, or the oldest ready entry of the
// other-core castout queue, becomes an entry of the castout queue of an L3
// half (or goes to memory while the L3 is switched off); its data cross the
// one L2-to-L3 bus before the L3 may install it. Also the other-core read,
// which nothing starts.
#include <cstdint>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l3/directory_sleep.hpp"
#include "model/nest/l3/l3_words.hpp"
#include "model/nest/memory/memory_words.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {
namespace {

using namespace kernel;
namespace ids = methods::gps;

constexpr std::int64_t kFilling = 13;         // an L3 castout entry whose data are on their way
constexpr std::int64_t kCastoutSent = 3;      // state of the L2 machine whose victim left
constexpr std::int64_t kL3ReadyDelay = 74;
constexpr std::int64_t kOtherCoreRoom = 24;   // other-core entries leave room in the half for L2 castouts
constexpr std::int64_t kOtherCoreCastouts = 16;
constexpr std::int64_t kBusTransfer = 16, kAfterTransfer = 30, kBusRetest = 2;
constexpr std::int64_t kOtherCoreRing = std::extent_v<decltype(OC_cast_tag::request)>;

// A castout agent starts with only the words its spawner hands it.
gpsctrlx& spawn_castout_agent(MethodId id, Ctx c) {
  auto& r = *static_cast<gpsctrlx*>(user_part(spawn(id, c.object)));
  r = gpsctrlx{};
  return r;
}

// The castout of `e` to memory; `core` names the other-core pool it came
// from (0: this core's castout machines).
void spawn_castout_to_memory(Ctx c, const Request_tag& e, std::int64_t core) {
  const gpsctrlx& d = *c.data<gpsctrlx>();
  gpsctrlx& r = spawn_castout_agent(ids::send_castout_to_mem_gpsctrlx, c);
  r.c = kCastoutWrite;
  r.a = e.addr;
  r.g = e.Haddr;  // the L4 castout lookup compares the high word
  r.y = d.y;
  r.core = core;
}

// The data of L3 castout entry `id` in the half of slice `slice`.
void spawn_castout_data(Ctx c, std::int64_t id, std::int64_t slice) {
  gpsctrlx& r = spawn_castout_agent(ids::send_castout_data_to_L3_gpsctrlx, c);
  r.a = id;
  r.n = slice;
  r.y = c.data<gpsctrlx>()->y;
}

L3_slice_tag& l3_half(gps& g, std::int64_t slice) { return g.L3_slice[slice & 1]; }

// This core's castouts in flight between the L2 and the L3 or memory count in
// its one L2 slice, whatever the line's slice, as their releases give them
// back.
std::int64_t& castouts_in_flight(gps& g) { return g.L2_slice[0].castout_L2_num; }

// A castout entry joins its L3 half's queue, which wakes the directories.
void enter_castout(L3_slice_tag& s) {
  ++s.castout_L3_num;
  wake_l3_directories();
}

Task<> send_castout_to_L3(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  stat_& st = stat_of(g);
  const Request_tag& op = g.L2_cac_test[0];
  d.n = op.slice;
  d.x = op.get_rc;
  if (d.x < 0 || d.x >= size_of(l2_machines(g))) co_await unhandled_value();
  ++castouts_in_flight(g);
  Request_tag& rc = l2_machines(g)[d.x];
  rc.cast_out = 0;
  rc.state = kCastoutSent;
  d.a = rc.addr;
  d.y = rc.replace;
  g.a_cg = rc.hashed_cg;
  if (g.a_cg < 0 || g.a_cg >= size_of(g.L2_dir) || d.y < 0 || d.y >= size_of(g.L2_dir[0]))
    co_await unhandled_value();
  const L2_dir_tag& victim = g.L2_dir[g.a_cg][d.y];

  L3_slice_tag& s = l3_half(g, d.n);
  if (s.castout_L3_num + 1 > size_of(s.castout_L3)) stop(" castout overflow t %f ", pass_time());
  Request_tag& e = s.castout_L3[s.castout_L3_num];
  e = rc;
  e.state = kFilling;
  e.addr = victim.addrx;
  e.Haddr = victim.Haddrx;
  e.xaddr = victim.xaddr;
  e.modified = victim.modified;
  e.l_flags = victim.l_flags;
  e.re_use = victim.re_use;
  e.line_state = victim.line_state;
  e.cast_out = victim.valid != 0 ? 0 : kNoLineCastout;
  e.ready_time = now() + kL3ReadyDelay;
  ++st.POWER_GPS[30].count;
  ++st.RUVAN_GPS_REJ[e.modified == 0 ? 0 : 1][37].count;
  d.a = e.request_id;
  d.y = e.modified;

  if (co_await kernel::test<&l3_switched_off>(c.object)) {
    ++st.RUVAN_GPS_REJ[rc.cmd == 4 ? 1 : 0][5].count;
    d.a = e.addr;
    spawn_castout_to_memory(c, e, 0);  // the entry stays scratch, uncounted
    co_return;
  }
  spawn_castout_data(c, d.a, d.n);
  enter_castout(s);
}

Task<> send_castout_data_to_L3(Ctx c) {
  gps& g = *c.self<gps>();
  const gpsctrlx& d = *c.data<gpsctrlx>();
  for (;;) {
    if (g.one_L2_bus_to_L3_t == 0) break;
    if (g.one_L2_bus_to_L3_t != 1) co_await unhandled_value();
    co_await wait_for(kBusRetest);
  }
  g.one_L2_bus_to_L3_t = 1;
  co_await wait_for(kBusTransfer);
  g.one_L2_bus_to_L3_t = 0;
  co_await wait_for(kAfterTransfer);
  for (Request_tag& e : l3_half(g, d.n).castout_L3) {
    if (e.request_id != d.a || e.state != kFilling) continue;
    e.state = 0;
    e.ready_time = now();
    co_return;
  }
  stop(" castout data id %d cant find request t %f ", w(d.a), pass_time());
}

// The entry at a ring's `bottom` when it holds a ready request, else null.
template <class Ring>
Request_tag* ready_bottom(Ring& ring) {
  Request_tag& e = ring.request[ring.bottom];
  return e.cmd == 0 || now() < e.ready_time ? nullptr : &e;
}

// Gives the ring's entry `e` a new request id (also in `o`), copies it into
// `into`, ready in 74 cycles, and takes it off its ring.
template <class Ring>
Request_tag& take_from_ring(gps& g, gpsctrlx& d, Ring& ring, Request_tag& e, Request_tag& into) {
  e.state = 1;
  e.request_id = d.o = g.gps_scroll_id++;
  into = e;
  into.ready_time = now() + kL3ReadyDelay;
  e.cmd = 0;
  ring.bottom = (ring.bottom + 1) & (kOtherCoreRing - 1);
  return into;
}

Task<> send_OC_castout_request_to_L3(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  auto& rejects = stat_of(g).RUVAN_GPS_REJ;
  if (d.i < 1 || d.i > size_of(g.OC_cast)) co_await unhandled_value();
  OC_cast_tag& oc = g.OC_cast[d.i - 1];
  Request_tag* e = ready_bottom(oc);
  if (e == nullptr) co_return;
  if (oc.co_machines >= kOtherCoreCastouts) {
    ++rejects[1][32].count;
    co_return;
  }
  ++rejects[0][32].count;
  d.n = e->slice;
  L3_slice_tag& s = l3_half(g, d.n);
  if (s.castout_L3_num + 1 > kOtherCoreRoom) co_return;
  const bool to_memory = co_await kernel::test<&l3_switched_off>(c.object);
  if (to_memory &&
      18 - castouts_in_flight(g) >= kWriteRingSize - g.mem_req_write_buf[0].total) {
    ++rejects[1][31].count;
    co_return;
  }
  ++rejects[0][31].count;
  Request_tag& entry = take_from_ring(g, d, oc, *e, s.castout_L3[s.castout_L3_num]);
  entry.state = kFilling;
  ++oc.co_machines;
  if (to_memory) {
    d.a = entry.addr;
    spawn_castout_to_memory(c, entry, d.i);  // the release finds the castout's pool
    co_return;
  }
  d.a = d.o;
  spawn_castout_data(c, d.a, d.n);
  enter_castout(s);
}

void send_OC_read_request_to_L3(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  for (OC_read_tag& oc : g.OC_read) {
    Request_tag* e = ready_bottom(oc);
    if (e == nullptr) continue;
    d.n = e->slice;
    L3_slice_tag& s = l3_half(g, d.n);
    if (s.read_L3_num + 1 > kOtherCoreRoom) continue;
    take_from_ring(g, d, oc, *e, s.read_L3[s.read_L3_num++]);
    wake_l3_directories();
  }
}

const bool defined =
    define_method<&send_castout_to_L3>(ids::send_castout_to_L3_gpsctrlx) &&
    define_method<&send_castout_data_to_L3>(ids::send_castout_data_to_L3_gpsctrlx) &&
    define_method<&send_OC_castout_request_to_L3>(ids::send_OC_castout_request_to_L3_gpsctrlx) &&
    define_method<&send_OC_read_request_to_L3>(ids::send_OC_read_request_to_L3_gpsctrlx);

}  // namespace
}  // namespace model::nest
