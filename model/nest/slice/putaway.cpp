// The work of an RCQ entry on the slice's L2 arrays: the two accesses of a
// castout and its castout bus, and the putaway of a received line through the
// entry's write port. Both pass the pre-arbitration slot, held until they win
// the L2 arbitration.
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

enum class Work { Castout = 3, Putaway = 4 };  // the L2_util index of each
constexpr std::int64_t kNoDataCmd = 5;

std::int64_t at(std::uint64_t t) { return static_cast<std::int64_t>(t); }

template <Work W>
Task<> array_work(Ctx c) {
  req& r = *c.data<req>();
  slice& s = *c.self<slice>();
  Rcq_tag& e = s.rcq[r.rcq_slot];
  if constexpr (W == Work::Putaway) {
    co_await hold_until([&e] { return e.castout_count == 0 && u(e.wport_active) < now(); });
    e.wport_active = at(now() + kHeld);
    co_await wait_for(1);
  }
  for (;;) {
    if constexpr (W == Work::Castout) {
      r.addr = at(u(e.castout_line) << 7);
      co_await wait_for(1);
    }
    co_await order(&s.hilo_arb_grant, u(r.prearb_pri));
    co_await hold_until([&s] { return u(s.hilo_arb_grant) < now(); });
    s.hilo_arb_grant = at(now() + kHeld);
    s.hilo_arb_grant_time = at(now());
    co_await wait_for(1);
    co_await order(&s.L2_arb_grant, u(r.L2arb_pri));
    co_await hold_until([&s] { return u(s.L2_arb_grant) < now(); });
    s.sstat.L2_util[static_cast<int>(W)].tot_cycles += 2;
    s.L2_arb_grant = at(now() + 1);
    s.hilo_arb_grant = at(now());
    co_await wait_for(1);
    if constexpr (W == Work::Putaway) break;
    co_await wait_for(1);
    if (--e.castout_count == 0) break;
  }
  if constexpr (W == Work::Castout) {
    co_await wait_for(1);
    e.castout_in_progress = 1;
    co_await hold_until([&s] { return now() >= u(s.HOVL_castout_bus_avail_time); });
    s.HOVL_castout_bus_avail_time = at(now() + u(stat_of(s).HOVL_castout_bus_busy_time));
    e.castout_in_progress = 0;
  } else {
    e.wport_active = at(now());
    co_await wait_for(1);
    if (r.no_data_to_core == 1)
      r.cmd = kNoDataCmd;
    else if (r.no_data_to_core != 0)
      co_await unhandled_value();
    if (give_back_use(s, r, r.cmd - 1)) co_await transfer(methods::L2::finished_req, s.interconnect);
  }
}

const bool defined = define_method<&array_work<Work::Castout>>(methods::slice::rcq_castout_req) &&
                     define_method<&array_work<Work::Putaway>>(methods::slice::rcq_putaway_req);

}  // namespace
}  // namespace model
