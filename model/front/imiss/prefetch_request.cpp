// The next-line prefetch request: a prefetch step that found its line missing
// asks whether any thread's request already covers the set, takes a nest tag
// and the entry next to the demand request that started the chain, posts the
// request in the core record and starts the next step while prefetches
// remain. A cycle in which another request went out, or without a free tag,
// costs one cycle's wait before the chain goes on.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/l1i_access.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/front/imiss/requests.hpp"
#include "model/inventory/steps.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace imiss;
using fetch::kBuild;
using fetch::now;

constexpr std::int32_t kSerial = 11903;
constexpr std::int64_t kPrefetchCmd = 2;
constexpr std::int64_t kUnwantedPrefetchCmd = 5;  // `prefetch` 1: the nest's want check says no
constexpr std::int64_t kPrefetchKind = 4;
constexpr std::int64_t kMostPrefetches = 4;
constexpr std::int64_t kOwnLine = 2;  // `demand` from here on: a chain on a request entry's own line

// The next step of the chain, as a new agent on a copy of the reference.
void next_step(Ctx c, L1Icache& ic, std::int64_t t) {
  spawn_on_copy(methods::ifetch_unit::L1I_prefetch_ruvan_ref, c.agent_data, c.object);
  ic.prefetch_IF5_xt = now();
  ic.prefetch_IF5_tr = t;
}

[[noreturn]] void stop(const char* message, std::int64_t t, std::int64_t a, std::int64_t b) {
  std::fprintf(stderr, message, static_cast<int>(t), static_cast<int>(a), static_cast<int>(b), pass_time());
  java_exit(pass_time());
}

Task<> make_gps_request_prefetch(Ctx c) {
  const fetch::Unit u(c.object);
  ifetch_unit& ifu = *u.ifu;
  L1Icache& ic = *u.ic;
  stat_& st = *u.st;
  gps& nest = *deref<gps>(ifu.newgps);
  Ifu_req_tag& req = deref<core>(ifu.gps)->ifu_req;
  ref& r = *c.data<ref>();
  const std::int64_t t = r.trace;
  if (!request_row(r)) co_await fail(15, Line{__LINE__});
  if (kBuild.request_thread_check && t != 0 && t != 1) co_await fail(15, Line{__LINE__});
  auto& counts = st.ICpre[r.wg][r.branch_taken];
  // After a wait the chain goes on unless a demand request of the thread came.
  const auto restart = [&] {
    if (ifu.kill_prefetch_time != now()) next_step(c, ic, t);
  };

  if (ic.a_gps_fetch_req != 0) {  // a request went out in this cycle
    ++counts[5].count;
    if (--r.prefetch_count <= 0) co_return;
    co_await wait_for(1);
    restart();
    co_return;
  }
  if (r.demand >= kOwnLine && r.start_wait_time <= ic.kill_chain_prefetch_time) co_return;
  ic.a_gps_fetch_req = t + 1;
  ++st.POWER_ICACHE_STATS[t][14].count;
  r.abcd = 1;
  const std::int64_t code = co_await call(methods::mapper::check_ifu_cg_hold_ref, ifu.cmpl);
  if (code != kNotCovered) {
    if (code == kOtherDemand || code == kOwnDemand) {
      ++counts[4].count;
    } else if (code == kOtherPrefetch || code == kOwnPrefetch || code == kCancelled) {
      ++counts[6].count;
    } else {
      co_await fail(15, Line{__LINE__});
    }
    if (--r.prefetch_count > 0) next_step(c, ic, t);
    co_return;
  }

  // The nest tag; without one the chain keeps its count for the next try.
  req.iid = t;
  const std::int64_t k = fetch::free_nest_tag(nest, now());
  if (k < 0) {
    ++counts[6].count;
    if (r.prefetch_count <= 0) co_return;
    co_await wait_for(1);
    restart();
    co_return;
  }
  take_nest_tag(nest.ifetch_itag[k], r, 0, now());
  if (r.prefetch_count < 1 || r.prefetch_count > kMostPrefetches)
    stop(" prefetch trace %d itag %d t prefetch_count %d !! %f \n", t, k, r.prefetch_count);
  req.iid += 8 * (r.prefetch_count - 1) + 32 * k;
  ifu.itag_request = k;
  req.cmd = r.prefetch == 1 ? kUnwantedPrefetchCmd : kPrefetchCmd;
  address_request(req, r, kPrefetchKind + 2 * r.wg + r.branch_taken);
  const std::int64_t asked = r.prefetch_count--;
  r.a = kBuild.prefetch_reach - r.prefetch_count;
  r.rejected = 0;

  // The entry after the demand request's: a longer chain would reach below
  // the pair and may leave the table.
  r.u = pair_base(ifu) + r.a;
  if (r.u < 0 || r.u >= fetch::kRequests)
    stop(" prefetch trace %d prefetch_count %d takes entry %d outside the request table t %f \n", t, asked, r.u);
  point_core_slot(ifu, r.u, static_cast<int>(t));
  Gps_req_tag& e = ifu.gps_req[r.u];
  if (kBuild.prefetch_squash && outstanding(e)) {
    if (e.demandx == 1) {  // the thread's demand request keeps its entry
      r.rejected = 1;
      req.cmd = 0;
      nest.ifetch_itag[k].used = 0;
    } else {
      r.v = e.gps_iid;
      spawn_on_copy(methods::gps::squash_gps_req_ref, c.agent_data, ifu.newgps);
    }
  }
  if (r.rejected == 0) {
    req.ciu_ptr = ifu.ciu_ptr;
    req.itag = k;
    record_request(ifu, r.u, r, k, 0, now());
    e.cancel = r.prefetch == 1 ? 1 : 0;
    req.clone = 0;
  }
  if (r.prefetch_count > 0) next_step(c, ic, t);
}

const bool defined =
    define_method<&make_gps_request_prefetch>(methods::ifetch_unit::make_gps_request_prefetch_ref, kSerial);

}  // namespace
}  // namespace model
