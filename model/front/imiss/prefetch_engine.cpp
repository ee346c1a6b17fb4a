// The next-line prefetch engine: a chain of steps, one agent at a time, each
// looking at one line of the page. A line found present lets the chain go on
// while lines remain; a missing line is handed to the prefetch request a few
// cycles later. A redirect or demand miss of the thread ends a step at any of
// its waits.
#include "kernel/method.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/front/imiss/requests.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using fetch::kBuild;
using fetch::now;

constexpr std::int64_t kOwnLine = 2;  // `demand` from here on: the reference's own line

Task<> L1I_prefetch_ruvan(Ctx c) {
  const fetch::Unit u(c.object);
  ifetch_unit& ifu = *u.ifu;
  L1Icache& ic = *u.ic;
  stat_& st = *u.st;
  ref& r = *c.data<ref>();
  if (!imiss::prefetch_row(r)) co_await fail(15, Line{__LINE__});
  auto& counts = st.ICpre[r.wg][r.branch_taken];
  const auto killed = [&ifu] { return ifu.kill_prefetch_time == now(); };
  ++counts[0].count;
  if (kBuild.booked_prefetch) {
    Wr_rd_block_tag& b = ic.wr_rd_block[2][ring_index(now() + 1, std::ssize(ic.wr_rd_block[2]))];
    b.xt = now() + 1;
    b.addr = imiss::next_line(r).ea;
  }
  co_await wait_for(1);
  if (killed()) co_return;
  if (!kBuild.booked_prefetch && ic.prefetch_IF5_xt == now()) {  // the request path started a step now
    ++counts[5].count;
    co_return;
  }
  r.id = ++ifu.pfetch_req_id;
  if (r.demand < kOwnLine) {
    r.demand = 0;
    const imiss::NextLine next = imiss::next_line(r);
    r.y = next.real;
    if (!next.in_page) {
      ++counts[2].count;
      co_return;
    }
    r.r_addr_a = next.real;
    r.addr = next.ea;
  } else if (r.start_wait_time <= ic.kill_chain_prefetch_time) {
    co_return;
  }

  if (imiss::line_present(ic, r)) {
    ++st.POWER_L15_IFU_STATS[r.trace][1].count;
    ++counts[3].count;
    if (--r.prefetch_count <= 0) co_return;
    co_await wait_for(1);
    if (!killed()) spawn_on_copy(methods::ifetch_unit::L1I_prefetch_ruvan_ref, c.agent_data, c.object);
    co_return;
  }
  co_await wait_for(1);
  if (killed()) co_return;
  if (r.demand > 1 && r.start_wait_time <= ic.kill_chain_prefetch_time) co_return;
  for (r.x = kBuild.prefetch_wait; r.x != 0; --r.x) {
    co_await wait_for(1);
    if (killed()) co_return;
  }
  // An L1 access that stamped a miss for this cycle takes the request path:
  // the prefetch request goes on as an agent of its own.
  if (!kBuild.booked_prefetch && ic.gps_request[ring_index(now(), 5)].xt == now()) {
    spawn_on_copy(methods::ifetch_unit::make_gps_request_prefetch_ref, c.agent_data, c.object);
    co_return;
  }
  co_await transfer(methods::ifetch_unit::make_gps_request_prefetch_ref, c.object);
}

// A prefetch reference from request entry r.x, started on the entry's own
// line when the entry index is 2 or more, on the next one otherwise.
Task<> prefetch_prefetch(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  ref& r = *c.data<ref>();
  if (r.x < 0 || r.x >= std::ssize(ifu.gps_req)) co_await fail(15, Line{__LINE__});
  const Gps_req_tag& e = ifu.gps_req[r.x];
  constexpr std::int64_t kLine = 0xffffff80;  // a 32-bit word's line
  r.trace = ifu.trace_if;
  r.r_addr_a = r.y = e.r_addr_aa & kLine;
  r.r_addr_b = e.r_addr_bb;
  r.addr = e.eff_addr & kLine;
  r.wg = r.branch_taken = r.prefetch = 0;
  r.demand = r.x;
  r.prefetch_count = 1;
  r.start_wait_time = now();
  co_await transfer(methods::ifetch_unit::L1I_prefetch_ruvan_ref, c.object);
}

const bool defined = define_method<&L1I_prefetch_ruvan>(methods::ifetch_unit::L1I_prefetch_ruvan_ref) &&
                     define_method<&prefetch_prefetch>(methods::ifetch_unit::prefetch_prefetch_ref);

}  // namespace
}  // namespace model
