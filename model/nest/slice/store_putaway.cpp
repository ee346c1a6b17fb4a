// A store's line into the slice: the putaway of a 64-byte half through the
// RCQ entry's write port, the pre-arbiter and the L2 arbiter, releasing the
// entry when it is the last use; and the store miss, which draws the line's
// source and beat times, casts out a modified victim, puts both halves away
// and installs the line modified.
#include <cstdint>

#include "kernel/hold.hpp"
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/nest_words.hpp"
#include "model/nest/slice/fetch_miss.hpp"
#include "model/nest/slice/fetch_words.hpp"
#include "model/nest/slice/store_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace slice_model;

constexpr int kPutawayUtil = 6;  // L2_util entry of a store putaway
constexpr std::int64_t kStoreRow = kStoreCmd - 1;
constexpr std::int64_t kModified = 4;
constexpr std::uint64_t kMissMost = 99;  // last element of the miss interarrival histogram

std::int64_t at(std::uint64_t t) { return static_cast<std::int64_t>(t); }

Task<> store_putaway(Ctx c) {
  req& r = *c.data<req>();
  slice& s = *c.self<slice>();
  Rcq_tag& e = s.rcq[r.rcq_slot];
  co_await wait_for(1);
  co_await wait_for(1);
  co_await hold_until([&s, &e] {
    return u(s.store_putaway_arb_grant) < now() && e.castout_count == 0 && u(e.wport_active) < now();
  });
  s.store_putaway_arb_grant = at(now() + 1);
  e.wport_active = at(now() + kHeld);
  for (int n = 0; n < 3; ++n) co_await wait_for(1);
  r.prearb_pri = r.L2arb_pri = 1;
  co_await order(&s.hilo_arb_grant, u(r.prearb_pri));
  co_await hold_until([&s] { return u(s.hilo_arb_grant) < now(); });
  s.hilo_arb_grant = at(now() + kHeld);
  s.hilo_arb_grant_time = at(now());
  co_await wait_for(1);
  co_await order(&s.L2_arb_grant, u(r.L2arb_pri));
  co_await hold_until([&s] { return u(s.L2_arb_grant) < now(); });
  s.sstat.L2_util[kPutawayUtil].tot_cycles += 2;
  s.L2_arb_grant = at(now() + 1);
  s.hilo_arb_grant = at(now());
  co_await wait_for(1);
  e.wport_active = at(now());
  co_await wait_for(1);
  if (give_back_use(s, r, kStoreRow)) co_await transfer(methods::L2::finished_req, s.interconnect);
}

Task<> store_miss(Ctx c) {
  req& r = *c.data<req>();
  slice& s = *c.self<slice>();
  const stat_& st = stat_of(s);
  Sstat_store2_tag& ss = s.core[r.core_id].sstat_store;
  ++ss.L2_miss;
  count_clipped(ss.L2_miss_interarrival, since(ss.prev_L2_miss_time), kMissMost);
  ss.prev_L2_miss_time = at(now());
  if (co_await truth(r.dcbz)) {
    r.db_32 = r.db_64 = r.db_96 = r.db_128 = at(now());
  } else {
    co_await hold_until([&s] { return now() >= u(s.HOVL_fetch_bus_avail_time); });
    s.HOVL_fetch_bus_avail_time = at(now() + u(st.HOVL_fetch_bus_busy_time));
    bool bad = false;
    const SourceRow* from = draw_source(0, bad);
    if (bad) co_await unhandled_value();
    set_beats(r, from, st, now());
  }
  Rcq_tag& e = s.rcq[r.rcq_slot];
  if (co_await truth(r.stat_L2_co)) {
    const Dir_tag& victim = s.dir[r.L2echo][r.addr_set][r.L2_slot];
    e.castout_line = at(line_of(victim.tag_addr));
    e.castout_Haddr = victim.tag_Haddr;
    e.castout_in_progress = 1;
    e.castout_count = 2;
    spawn(methods::slice::rcq_castout_req, c.object);
  } else {
    e.castout_count = 0;
  }
  ++e.used;
  co_await hold_until([&r] { return now() >= u(r.db_64); });
  r.addr = half_base(s, r.addr);
  spawn(methods::slice::dstore_putaway_req, c.object);
  if (co_await truth(r.stcx)) co_await call(methods::L2::stcx_response_req, s.interconnect);
  co_await hold_until([&r] { return now() >= u(r.db_128); });
  r.addr ^= 0x40;
  spawn(methods::slice::rcq_putaway_req, c.object);
  s.dir[r.L2echo][r.addr_set][r.L2_slot] = {
      .status = kModified, .tag_addr = r.addr, .tag_Haddr = r.Haddr, .tstamp = at(now()), .pref_valid_time = 0};
  co_await call(methods::L2::dstore_stat_req, s.interconnect);
}

const bool defined = define_method<&store_putaway>(methods::slice::dstore_putaway_req) &&
                     define_method<&store_miss>(methods::slice::handle_store_miss_req);

}  // namespace
}  // namespace model
