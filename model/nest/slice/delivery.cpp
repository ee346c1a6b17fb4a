// The return of a request's data to its core: through the RCQ port, the
// slice's pacing slot, the RCQ coming-bus arbiter and the data bus; the
// delivery's valid pulse after the back stall; the end of a request.
#include <cstdint>

#include "kernel/hold.hpp"
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/nest_words.hpp"
#include "model/nest/slice/fetch_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace slice_model;

constexpr std::int64_t kNoDataRelease = 7;   // cycles before a no-data request gives back its use
constexpr std::int64_t kArbiterDecision = 4;  // cycles from the arbiter's spawn to the grant check
constexpr std::int64_t kRetry = 4;            // cycles from a lost try to the next
constexpr std::int64_t kRcqBounce = 9;        // bounce count of an RCQ try; the delivery takes 6 off
constexpr std::int64_t kDeliveredBounce = 6;
constexpr std::int64_t kNoDataRow = 4;

std::int64_t since(std::int64_t t) { return static_cast<std::int64_t>(now() - u(t)); }

Task<> rcq_data_to_core(Ctx c) {
  req& r = *c.data<req>();
  slice& s = *c.self<slice>();
  if (r.no_data_to_core == 1) {
    co_await wait_for(kNoDataRelease);
    if (!give_back_use(s, r, kNoDataRow)) co_return;
    co_await transfer(methods::L2::finished_req, s.interconnect);
  }
  if (r.no_data_to_core != 0 || !is_fetch(r.cmd)) co_await unhandled_value();
  Rcq_tag& e = s.rcq[r.rcq_slot];
  Fetch_dbus_tag& b = s.sstat.fetch_dbus[r.cmd - 1][r.dbus_type];
  for (;;) {
    r.try_time = static_cast<std::int64_t>(now());
    std::int64_t& port = e.port[0].active;
    co_await order(&port, u(r.reload_pri));
    co_await hold_until([&port] { return u(port) < now(); });
    port = static_cast<std::int64_t>(now() + 1);
    b.tot_rcq_port_Qing += since(r.try_time);
    co_await wait_for(2);
    r.shared.grant = 0;
    r.try_time = static_cast<std::int64_t>(now());
    co_await hold_until([&s] { return u(s.rcq_dbus_turnstyle) < now(); });
    s.rcq_dbus_turnstyle = static_cast<std::int64_t>(now() + 1);
    b.tot_rcq_pacing_Qing += since(r.try_time);
    r.try_time = static_cast<std::int64_t>(now());
    spawn_arbiter(methods::L2::rcq_coming_arb, r, s.interconnect);
    co_await wait_for(kArbiterDecision);
    ++b.tot_dbus_trys;
    b.tot_dbus_bounce += kRcqBounce;
    switch (take_data_bus(s, r)) {
      case BusTry::Delivered:
        co_await wait_for(1);
        co_await transfer(methods::L2::datu_back_req, s.interconnect);
        break;
      case BusTry::Collision:
        ++b.tot_dbus_slice_collision;
        [[fallthrough]];
      case BusTry::NoGrant:
        co_await wait_for(kRetry);
        break;
      case BusTry::Invalid:
        co_await unhandled_value();
    }
  }
}

Task<> datu_back(Ctx c) {
  req& r = *c.data<req>();
  L2& l = *c.self<L2>();
  if (!is_fetch(r.cmd)) co_await unhandled_value();
  if (const std::int64_t back = stall_of(l, r).back; back != 0) co_await wait_for(back);
  on_return_record(l, r, [&](auto& rec) {
    rec.valid = data_side(r.cmd) ? 1 - r.cancelled : 1;
    rec.valid_addr = r.addr;
    rec.valid_Haddr = r.Haddr;
    rec.valid_lmqid = r.lmqid;
    rec.valid_iid = r.iid;
    rec.stat_source = r.source;
  });
  Fetch_dbus_tag& b = bus_stats(l, r);
  ++b.tot_count;
  b.tot_dbus_bounce -= kDeliveredBounce;
  b.tot_latency += since(r.ccreate_time);
  if (!give_back_use(slice_at(l, r.slice_id), r, r.cmd - 1)) co_return;
  co_await transfer(methods::L2::finished_req, c.object);
}

void finished(Ctx c) {
  req& r = *c.data<req>();
  L2& l = *c.self<L2>();
  if (r.no_data_to_core != 1) return;
  if (r.stat_L2_hit == 0)
    slice_at(l, r.slice_id).dir[r.L2echo][r.addr_set][r.L2_slot].pref_valid_time = static_cast<std::int64_t>(now());
  stat_& st = stat_of(l);
  if (st.num_dprefs_in_gps == 0)
    nest::stop("Fatal Zel error: num_dprefs_in_gps going negative at time %f\n", pass_time());
  --st.num_dprefs_in_gps;
}

const bool defined = define_method<&rcq_data_to_core>(methods::slice::rcq_data_to_core_req) &&
                     define_method<&datu_back>(methods::L2::datu_back_req) &&
                     define_method<&finished>(methods::L2::finished_req);

}  // namespace
}  // namespace model
