// The older next-line prefetch engine and the two methods that start it. A
// step filters a line against the unit's line buffers and its last prefetch,
// then posts the prefetch itself in the core record when the request port is
// free. No agent of the running model starts them.
#include "kernel/method.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/l1i_directory.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/front/imiss/requests.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using fetch::kBuild;
using fetch::now;

constexpr std::int64_t kOwnLine = 2;  // `demand`: look at the reference's own line
constexpr std::int64_t kPrefetchCmd = 2;
constexpr std::int64_t kPrefetchKind = 4;

bool filtered(const Previous_prefetch_tag& f, std::int64_t line, const ref& r) {
  return f.laddr == line && f.tag2 == r.r_addr_b;
}

Task<> L1I_prefetch(Ctx c) {
  const fetch::Unit u(c.object);
  ifetch_unit& ifu = *u.ifu;
  L1Icache& ic = *u.ic;
  stat_& st = *u.st;
  ref& r = *c.data<ref>();
  if (!imiss::prefetch_row(r)) co_await fail(15, Line{__LINE__});
  auto& counts = st.ICpre[r.wg][r.branch_taken];
  ++counts[0].count;
  ++st.POWER_IC_PRE_STATS[r.trace][0].count;
  r.id = ++ifu.pfetch_req_id;
  const bool own_line = r.demand == kOwnLine;
  r.demand = 0;
  if (!own_line) {
    const imiss::NextLine next = imiss::next_line(r);
    if (!next.in_page) {
      ++counts[2].count;
      co_return;
    }
    r.r_addr_a = next.real;
    r.addr = next.ea;
  }
  if (imiss::line_present(ic, r)) {
    ++counts[3].count;
    if (--r.prefetch_count <= 0) co_return;
    co_await wait_for(1);
    spawn_on_copy(methods::ifetch_unit::L1I_prefetch_ref, c.agent_data, c.object);
    co_return;
  }
  co_await wait_for(1);

  const std::int64_t line = fetch::l1i_real_tag_of(r.r_addr_a);
  for (std::int64_t k = 0; k < std::ssize(ifu.lbuf); ++k)
    if (ifu.lbuf[k].laddr == line && ifu.lbuf[k].tag2 == r.r_addr_b) {
      r.repl_slot = k;
      ++counts[4].count;
      co_return;
    }
  Previous_prefetch_tag& filter = ifu.previous_prefetch[0];
  if (filter.tstamp != 0 && filtered(filter, line, r)) {
    ++counts[5].count;
    co_return;
  }
  filter = {.laddr = line, .tag2 = r.r_addr_b, .tstamp = now()};
  co_await wait_for(kBuild.prefetch_wait);
  // The port: a fetch that waits for the nest lets a request of its own go first.
  for (;;) {
    if (!filtered(filter, line, r)) {
      ++counts[6].count;
      co_return;
    }
    if (ifu.fetch_state != 7 || ic.a_gps_fetch_req == 0) break;
    co_await wait_for(1);
  }
  if (ic.a_gps_fetch_req != 0) co_return;
  ++st.POWER_IC_PRE_STATS[r.trace][1].count;
  ic.a_gps_fetch_req = 1;
  Ifu_req_tag& req = deref<core>(ifu.gps)->ifu_req;
  req.cmd = kPrefetchCmd;
  req.iid = req.thread_id = r.trace;
  req.core_id = r.addr;
  req.addr = r.r_addr_a;
  req.Haddr = r.r_addr_b;
  req.lmqid = imiss::request_lmqid(kPrefetchKind + 2 * r.wg + r.branch_taken, r.addr);
  if (--r.prefetch_count > 0) spawn_on_copy(methods::ifetch_unit::L1I_prefetch_ref, c.agent_data, c.object);
}

// A reference moved on by one line within its page, started on the line after.
Task<> nsa2_smt_prefetch(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  ref& r = *c.data<ref>();
  r.wg = r.branch_taken = r.demand = 0;
  r.prefetch_count = 1;
  const imiss::NextLine next = imiss::next_line(r);
  if (!next.in_page) {
    ++deref<stat_>(ifu.stat_)->ICpre[0][0][2].count;
    co_return;
  }
  r.r_addr_a = next.real;
  r.addr = next.ea;
  co_await transfer(methods::ifetch_unit::L1I_prefetch_ref, c.object);
}

// A prefetch of the hedge address in r.abcd; one start of the unit per cycle.
Task<> hedge_fetch(Ctx c) {
  ifetch_unit* ifu = c.self<ifetch_unit>();
  ref& r = *c.data<ref>();
  r.prefetch_count = 1;
  r.addr = r.abcd;
  co_await wait_until([ifu] { return ifu->serialize_hedge_fetch == 0; });
  ifu->serialize_hedge_fetch = 1;
  co_await wait_for(1);
  ifu->serialize_hedge_fetch = 0;
  r.demand = kOwnLine;
  r.wg = 0;
  co_await transfer(methods::ifetch_unit::L1I_prefetch_ref, c.object);
}

const bool defined = define_method<&L1I_prefetch>(methods::ifetch_unit::L1I_prefetch_ref) &&
                     define_method<&nsa2_smt_prefetch>(methods::ifetch_unit::nsa2_smt_prefetch_ref) &&
                     define_method<&hedge_fetch>(methods::ifetch_unit::hedge_fetch_ref);

}  // namespace
}  // namespace model
