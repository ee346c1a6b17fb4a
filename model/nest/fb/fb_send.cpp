// The drivers of the FB interface: the L1.5's FB request (fetches after an
// L3 miss, dcbz, background kill and declaim), one on each even cycle; the
// L2's maintenance answers after their fixed latencies; a reload beat's
// preparation and the FB answer, one each cycle; and the final FB setting
// of a held last beat.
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

constexpr std::int64_t kDcbzDelay = 52, kKillDelay = 97;  // before the answer's own 11
constexpr std::int64_t kAnswerDelay = 11;
constexpr std::int64_t kDataBeat = 1, kDcbzDone = 2, kKillDone = 3, kDeclaimDone = 4;

// The FB command of a data or dcbz request of an L1.5 machine.
std::int64_t fetch_command(const Request_tag& rc) {
  if (rc.dcbz != 0) return 2;
  if (rc.cmd <= 2) return 5;
  if (rc.cmd == 7) return 6;
  return 1;
}

Task<> fb_request(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const Request_tag* rc = l15_machine(g, d.x);
  if (rc == nullptr) co_await unhandled_value();
  auto turn = [&g] { return now() % 2 == 0 && now() != g.L2_bus_miss_back; };
  if (!turn()) co_await wait_until(turn);
  core& k = core_of(g);
  g.L2_bus_miss_back = now();
  k.L1_5_FB_valid = 1;
  k.L1_5_FB_rc_id = d.x;
  k.L1_5_FB_addr_low = rc->addr;
  k.L1_5_FB_addr_high = rc->Haddr;
  k.L1_5_FB_thread_id = rc->thread_id;
  switch (d.cc) {
    case 0:
    case 1:
      if (rc->cmd == 4) {
        if (rc->stq_id == 0) stop(" store id %d FB request no stq  t %f \n", w(d.o), pass_time());
        k.L1_5_FB_stq_id = rc->stq_id;
      } else if (rc->stq_id != 0) {
        stop(" non store id %d FB request with stq  t %f \n", w(d.o), pass_time());
      }
      k.L1_5_FB_cmd = fetch_command(*rc);
      break;
    case 2: k.L1_5_FB_cmd = 3; break;
    case 3: k.L1_5_FB_cmd = 4; break;
    default: co_await unhandled_value();
  }
}

// A maintenance request taken from the FB request signals: answered as
// `Answer` after `Delay` cycles and the answer's own latency.
template <std::int64_t Answer, std::int64_t Delay>
Task<> receive_maintenance(Ctx c) {
  const core& k = core_of(*c.self<gps>());
  gpsctrlx& d = *c.data<gpsctrlx>();
  d.x = k.L1_5_FB_rc_id;
  d.a = k.L1_5_FB_addr_low;
  d.b = k.L1_5_FB_addr_high;
  d.cc = Answer;
  co_await wait_for(Delay);
  co_await transfer(ids::seltra_fb_reload_send_gpsctrlx, c.object);
}

Task<> compete_for_reload_bus(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  if (d.n < 0 || d.n >= size_of(g.L2_slice) || d.x < 0 || d.x >= size_of(g.L2_slice[d.n].rc))
    co_await unhandled_value();
  const Request_tag& m = g.L2_slice[d.n].rc[d.x];
  d.r = 0;
  d.g = m.ciu_queue == 9 || m.ciu_queue == 10 ? 1 : 0;
  d.y = m.addr & ~std::int64_t{127};
  d.cc = kDataBeat;
  co_await transfer(ids::seltra_fb_reload_send_gpsctrlx, c.object);
}

Task<> fb_answer(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  co_await wait_for(kAnswerDelay);
  if (now() == g.reload_bus_fb)
    co_await wait_until([&g] { return now() % 2 != 0 && now() != g.reload_bus_fb; });
  core& k = core_of(g);
  g.reload_bus_fb = now();
  k.FB_L1_5_valid = 1;
  switch (d.cc) {
    case kDataBeat: {
      if (d.n < 0 || d.n >= size_of(g.L2_slice) || d.x < 0 || d.x >= size_of(g.L2_slice[d.n].rc))
        co_await unhandled_value();
      Request_tag& m = g.L2_slice[d.n].rc[d.x];
      k.FB_L1_5_cmd = kDataBeat;
      k.FB_L1_5_rc_id = m.L1_5_rc_id;
      k.FB_L1_5_sector = d.z;
      d.y = k.FB_L1_5_rc_id;
      d.a = ++m.count;
      k.FB_L1_5_modified = m.modified != 0 ? 1 : 0;
      k.FB_L1_5_source = d.from;
      if (g.test_fbf_interface != 0) k.FB_L1_5_hold = 1;
      break;
    }
    case kDcbzDone:
    case kKillDone:
    case kDeclaimDone:
      k.FB_L1_5_cmd = d.cc;
      k.FB_L1_5_rc_id = d.x;
      break;
    default: co_await unhandled_value();
  }
}

Task<> final_fb_setting(Ctx c) {
  gps& g = *c.self<gps>();
  co_await wait_for(g.test_fbf_interface);
  core& k = core_of(g);
  k.FB_L1_5F_valid = 1;
  k.FB_L1_5F_rc_id = c.data<gpsctrlx>()->x;
}

const bool defined = define_method<&fb_request>(ids::seltra_fb_request_gpsctrlx) &&
                     define_method<&receive_maintenance<kDcbzDone, kDcbzDelay>>(ids::seltra_dcbz_receive_gpsctrlx) &&
                     define_method<&receive_maintenance<kKillDone, kKillDelay>>(
                         ids::seltra_background_kill_receive_gpsctrlx) &&
                     define_method<&receive_maintenance<kDeclaimDone, kKillDelay>>(
                         ids::seltra_declaim_receive_gpsctrlx) &&
                     define_method<&compete_for_reload_bus>(ids::compete_for_reload_bus_gpsctrlx) &&
                     define_method<&fb_answer>(ids::seltra_fb_reload_send_gpsctrlx) &&
                     define_method<&final_fb_setting>(ids::test_final_fb_setting_gpsctrlx);

}  // namespace
}  // namespace model::nest
