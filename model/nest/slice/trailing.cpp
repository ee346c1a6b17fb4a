// The three trailing sectors of a line read, the load-queue acknowledgement
// and the data-fetch holdoff of a core with too many data fetches in a slice.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/nest_words.hpp"
#include "model/nest/slice/fetch_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace slice_model;

constexpr std::int64_t kHoldoffFetches = 6;  // data fetches of a core in a slice's load queue before a holdoff
constexpr std::int64_t kNoDataRow = 4;
constexpr std::int64_t kTrailBounce = 1;
constexpr std::int64_t kTrailReloadPri = 1000;  // minus the sector

// Each step changes the generator's copy and spawns a trailing fetch on a copy
// of it: the other sector of the half, then the other half at `zero`'s
// offset, then its other sector.
Task<> trail_gen(Ctx c) {
  req& r = *c.data<req>();
  r.addr ^= 0x20;
  r.stat_L2_hit = 1;
  r.dbus_type = 3;
  spawn(methods::slice::spec_fetch_trail_req, c.object);
  if (r.cancelled == 1) co_return;
  if (r.cancelled != 0) co_await unhandled_value();
  co_await wait_for(1);
  r.dbus_type = 3;
  r.addr = static_cast<std::int64_t>(((u(r.addr) & 0xFFFFFFC0) | (u(c.self<slice>()->zero) & 0x3F)) ^ 0x40);
  spawn(methods::slice::spec_fetch_trail_req, c.object);
  co_await wait_for(1);
  r.addr ^= 0x20;
  r.dbus_type = 1;
  spawn(methods::slice::spec_fetch_trail_req, c.object);
}

Task<> trail(Ctx c) {
  req& r = *c.data<req>();
  slice& s = *c.self<slice>();
  const auto start = static_cast<std::int64_t>(now());
  r.shared.got_L2_arb = start + kHeld;
  r.shared.grant = 0;
  if (r.no_data_to_core == 0)
    spawn_arbiter(methods::L2::spec_coming_arb, r, s.interconnect);
  else if (r.no_data_to_core != 1)
    co_await unhandled_value();
  r.shared.got_L2_arb = start;
  co_await wait_for(3);
  const Rcq_tag* entry = nullptr;
  for (const Rcq_tag& e : s.rcq)
    if (!entry && e.rcq_seq == r.seq && e.used != 0) entry = &e;
  if (!entry) co_return;
  r.rcq_slot = entry - s.rcq;
  const std::uint64_t status = u(entry->rcq_status) & 0xF;
  if (status == 0) co_return;  // a miss: the miss path returns every sector
  if (status > 4) co_await unhandled_value();
  co_await wait_for(1);
  if (r.no_data_to_core == 1) {
    co_await wait_for(1);
    if (give_back_use(s, r, kNoDataRow)) co_await transfer(methods::L2::finished_req, s.interconnect);
    co_return;
  }
  switch (speculative_try(s, r)) {
    case BusTry::Delivered:
      co_await transfer(methods::L2::datu_back_req, s.interconnect);
      break;
    case BusTry::Invalid:
      co_await unhandled_value();
      break;
    case BusTry::Collision:
    case BusTry::NoGrant:
      s.sstat.fetch_dbus[r.cmd - 1][r.dbus_type].tot_dbus_bounce += kTrailBounce;
      r.reload_pri = kTrailReloadPri - static_cast<std::int64_t>((u(r.addr) & 0x7F) >> 5);
      co_await transfer(methods::slice::rcq_data_to_core_req, c.object);
  }
}

Task<> ldq_ack(Ctx c) {
  req& r = *c.data<req>();
  slice& s = *c.self<slice>();
  co_await wait_for(2);
  Ldq_arb_tag& q = s.ldq_arb[r.core_id];
  q.slq_count -= r.i;
  switch (r.cmd) {
    case 1:
      if (q.ldq_ifetch_seq == r.seq) q.ldq_ifetch_seq = 0;
      break;
    case 2:
      --q.ldq_num_iprefetch;
      break;
    case 3:
      if (u(q.ldq_num_dfetch) > kHoldoffFetches) spawn(methods::L2::f_holdoff_dec_req, s.interconnect);
      --q.ldq_num_dfetch;
      break;
    default:
      co_await unhandled_value();
  }
}

template <std::int64_t Change>
void f_holdoff(Ctx c) {
  core_at(*c.self<L2>(), c.data<req>()->core_id).dfetch_holdoff += Change;
}

const bool defined = define_method<&trail_gen>(methods::slice::spec_fetch_trail_gen_req) &&
                     define_method<&trail>(methods::slice::spec_fetch_trail_req) &&
                     define_method<&ldq_ack>(methods::slice::ldq_ack_req) &&
                     define_method<&f_holdoff<1>>(methods::L2::f_holdoff_inc_req) &&
                     define_method<&f_holdoff<-1>>(methods::L2::f_holdoff_dec_req);

}  // namespace
}  // namespace model
