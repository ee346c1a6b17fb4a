// The instruction-miss request: a fetch group that missed (or a touch) takes
// a free nest tag, is posted in the core record's request slot and recorded in
// an entry of the unit's request table; a demand or background request then
// starts the next-line prefetch engine. All in the cycle of the hand-over.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/l1i_access.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/front/imiss/requests.hpp"
#include "model/inventory/steps.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace fetch;

constexpr std::int32_t kSerial = 11902;
constexpr std::int64_t kRequestMark = 502;
constexpr std::int64_t kTouchMark = 520;
constexpr std::int64_t kDemand = 0;
constexpr std::int64_t kTouch = 2;
constexpr std::int64_t kFetchCmd = 1;
constexpr std::int64_t kTouchCmd = 3;

// The entry of a demand request and the unit's core-interface slot.
void choose_entry(ifetch_unit& ifu, ref& r, int t) {
  if (kBuild.odd_request != 0) ++ifu.total_demand_misses;
  r.u = imiss::pair_base(ifu);
  imiss::point_core_slot(ifu, r.u, t);
}

void release_all(ifetch_unit& ifu) {
  for (Gps_req_tag& e : ifu.gps_req) {
    e.valid = e.used = 0;
    for (Status_tag& s : e.sector) s.status = 0;
  }
}

void make_gps_request(Ctx c) {
  Unit u(c.object);
  ifetch_unit& ifu = *u.ifu;
  ref& r = *c.data<ref>();
  L1Icache& ic = *u.ic;
  stat_& st = *u.st;
  gps& nest = *deref<gps>(ifu.newgps);
  Ifu_req_tag& req = deref<core>(ifu.gps)->ifu_req;
  const int t = static_cast<int>(r.trace);
  const std::int64_t mode = r.under_bht;
  if (mode < kDemand || mode > kTouch) return kernel::fail_body(15, __LINE__);
  if (!imiss::request_row(r)) return kernel::fail_body(15, __LINE__);
  if (kBuild.request_thread_check && t != 0 && t != 1) return kernel::fail_body(15, __LINE__);

  if (mode == kDemand) {
    ifu.fetch_state = 7;
    if (Group* waiting = group(ifu.gps_decode_buf)) waiting->schedule = 0;
  }
  ifu.L2ifar_a = r.r_addr_a;
  ifu.L2ifar_b = r.r_addr_b;
  ifu.gps_in_progress = 1;
  ifu.L2ifar_id = r.id;
  ic.a_gps_fetch_req = t + 1;
  if (mode != kTouch) {
    ++st.IC[r.wg][r.branch_taken][4].count;
    ++st.POWER_ICACHE_STATS[t][2].count;
  }
  fetch_milestone(kRequestMark, t, r.fetch_id);
  ++ifu.ifetch_gps_requests;
  ifu.decode_buf[r.buf_index].gps_req_id = r.fetch_id;

  // The nest tag.
  req.cmd = kFetchCmd;
  req.iid = t;
  r.x = free_nest_tag(nest, now());
  if (r.x < 0) {
    std::fprintf(stderr, " !!! all used up trace %d t %f \n", t, pass_time());
    java_exit(pass_time());
  }
  imiss::take_nest_tag(nest.ifetch_itag[r.x], r, 1, now());
  req.iid += 32 * r.x;
  ifu.itag_request = r.x;
  imiss::address_request(req, r, 2 * r.wg + r.branch_taken);
  if (kBuild.release_requests) {
    ic.kill_chain_prefetch_time = now();
    release_all(ifu);
    if (mode != kDemand) return;
  }

  // The entry.
  ifu.kill_prefetch_time = now();
  choose_entry(ifu, r, t);
  Gps_req_tag& e = ifu.gps_req[r.u];
  if (imiss::outstanding(e)) {  // an older request still holds the entry
    r.v = e.gps_iid;
    spawn_on_copy(methods::gps::squash_gps_req_ref, c.agent_data, ifu.newgps);
  }
  if (mode != kTouch)
    for (Gps_req_tag& q : ifu.gps_req) q.demandx = 0;
  req.ciu_ptr = ifu.ciu_ptr;
  req.itag = ifu.itag_request;
  imiss::record_request(ifu, r.u, r, ifu.itag_request, 1, now());
  req.clone = 0;
  if (mode == kTouch) {
    req.cmd = kTouchCmd;
    e.touch = 1;
    e.demandx = 0;
    fetch_milestone(kTouchMark, t, r.fetch_id);
    return;
  }

  // The next line.
  ++nest.L1_5_ifu_touch[t].misses;
  r.prefetch_count = 1;
  if (r.prefetch == 2) r.prefetch = 0;
  if (!kBuild.prefetch_engine) return;
  spawn_on_copy(methods::ifetch_unit::L1I_prefetch_ruvan_ref, c.agent_data, c.object);
  ic.prefetch_IF5_xt = now();
  ic.prefetch_IF5_tr = t;
}

const bool defined = define_method<&make_gps_request>(methods::ifetch_unit::make_gps_request_ref, kSerial);

}  // namespace
}  // namespace model
