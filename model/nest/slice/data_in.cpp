// The road of a 16-byte beat from an L3 slice into the slice that holds the
// request: the sending slice's fabric port and transit, the L2's routing by
// slice, and the RCQ entry's count of arrived bytes, which decides what each
// beat does: the 32-byte chunks of a fetch go on to the core, the critical
// one first, the two halves to the putaway and the line into the directory;
// a store's line fetch goes to the store putaway.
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

constexpr std::int64_t kStoreCmd = 4;
constexpr std::int64_t kCriticalReloadPri = 2000;

std::int64_t at(std::uint64_t t) { return static_cast<std::int64_t>(t); }

Task<> L3_datu_to_L2(Ctx c) {
  L3slice& l3 = *c.self<L3slice>();
  co_await order(&l3.fabric_bus, 2);
  co_await hold_until([&l3] { return u(l3.fabric_bus) < now(); });
  l3.fabric_bus = at(now() + 1);
  co_await wait_for(2 * l3.fabric_latency);
  co_await transfer(methods::L2::datu_to_L2_req, l3.source_L2);
}

Task<> L2_datu_to_L2(Ctx c) {
  co_await transfer(methods::slice::datu_to_L2_req, c.self<L2>()->slice[c.data<req>()->slice_id].interface);
}

// The line arrived: the directory entry the request fills.
void install(slice& s, const req& r, std::int64_t status) {
  s.dir[r.L2echo][r.addr_set][r.L2_slot] = {
      .status = status, .tag_addr = r.addr, .tag_Haddr = r.Haddr, .tstamp = at(now()), .pref_valid_time = 0};
}

// The reload priority of a chunk after the critical one: its place in the
// sector.
std::int64_t chunk_pri(const req& r) { return 1000 - at((u(r.addr) >> 5) & 3); }

Task<> slice_datu_to_L2(Ctx c) {
  req& r = *c.data<req>();
  slice& s = *c.self<slice>();
  Rcq_tag& e = s.rcq[r.rcq_slot];
  const std::int64_t n = e.gps_receive_count += 16;
  const std::int64_t half = half_base(s, r.addr);
  if (r.cmd == kStoreCmd) {
    --e.used;
    if (n == 64) {
      r.addr = half;
      if (co_await truth(r.stcx)) co_await call(methods::L2::stcx_response_req, s.interconnect);
      co_await transfer(methods::slice::dstore_putaway_req, c.object);
    }
    if (n == 128) {
      r.addr = half ^ 0x40;
      install(s, r, 4);
      co_await transfer(methods::slice::rcq_putaway_req, c.object);
    }
    co_return;
  }
  r.prearb_pri = r.L2arb_pri = 1;
  switch (n) {
    case 32:
      r.dbus_type = 2;
      r.reload_pri = kCriticalReloadPri;
      break;
    case 64:
      r.addr ^= 0x20;
      r.dbus_type = 3;
      spawn(methods::slice::rcq_putaway_req, c.object);
      r.reload_pri = chunk_pri(r);
      break;
    case 96:
      r.dbus_type = 3;
      r.addr = half ^ 0x40;
      r.reload_pri = chunk_pri(r);
      break;
    case 128:
      r.dbus_type = 4;
      r.addr = half ^ 0x60;
      spawn(methods::slice::rcq_putaway_req, c.object);
      install(s, r, 2);
      r.reload_pri = chunk_pri(r);
      break;
    default:
      --e.used;
      co_return;
  }
  co_await transfer(methods::slice::rcq_data_to_core_req, c.object);
}

const bool defined = define_method<&L3_datu_to_L2>(methods::L3slice::datu_to_L2_req) &&
                     define_method<&L2_datu_to_L2>(methods::L2::datu_to_L2_req) &&
                     define_method<&slice_datu_to_L2>(methods::slice::datu_to_L2_req);

}  // namespace
}  // namespace model
