// The restart of a fetch group that a reload delivered: the fetch address is
// read again in the next cycle, at once when the thread holds the fetch port
// in the write cycle, else by a wake agent at the thread's first later turn
// in which no other booking holds the array.
#include "kernel/method.hpp"
#include "model/front/fetch/stager_stamps.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/front/reload/reload.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace reload;
using fetch::now;

// The fetch-address hold after the restart, by the sector of the address.
std::int64_t restart_hold(std::int64_t sector) {
  const std::int64_t holds[4] = {kReload.even_sector_hold, 4, kReload.even_sector_hold, 0};
  return holds[sector];
}

void signal_ifar_read(Ctx c) {
  const fetch::Unit u(c.object);
  ifetch_unit& ifu = *u.ifu;
  ref& r = *c.data<ref>();
  const fetch::Group& g = ifu.decode_buf[r.u];
  const std::int64_t next = now() + 1;
  r.a = ifu.ghist[ring_index(next, 4)].pat;
  Ifar_read_tag& bru_read = u.bru->ifar_read[ring_index(next, 10)];
  bru_read.xt = next;
  bru_read.iaddr = g.fetch_addr;
  bru_read.ghv = r.a;
  ifu.ifar_read[ring_index(next, 10)] = Ifar_read2_tag{next, g.fetch_addr, r.a};
  ++u.st->BHT_ACC[0].count;
  r.abcd = sector_of(g.fetch_addr);
  ifu.block_ifar_after_bypass_xt = now() + restart_hold(r.abcd);
}

Task<> activate_ifetch_when_ready(Ctx c) {
  const fetch::Unit u(c.object);
  ifetch_unit& ifu = *u.ifu;
  ref& r = *c.data<ref>();
  const L1Icache& ic = *u.ic;
  for (;;) {
    if (ifu.fetch_state != 7) co_return;
    find_and_mark(ifu, r);
    if (r.b == 0) co_return;
    if (u.fetch_turn() && ic.wr_rd_block[0][ring_index(now(), 20)].xt != now()) {
      fetch::StagerStamps::stamp(ifu, ifu.decode_buf[r.u], now() + 1);
      co_await call(methods::ifetch_unit::signal_ifar_read_ref, c.object);
      co_return;
    }
    co_await wait_for(1);
  }
}

const bool defined = define_method<&signal_ifar_read>(methods::ifetch_unit::signal_ifar_read_ref) &&
                     define_method<&activate_ifetch_when_ready>(methods::ifetch_unit::activate_ifetch_when_ready_ref);

}  // namespace
}  // namespace model
