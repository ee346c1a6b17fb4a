// A unit's answers to the mapper's questions about outstanding requests:
// whether one covers a set (and the releases that question makes), the
// census of its requests, and the kill of its oldest prefetch.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/fetch_callees.hpp"
#include "model/front/fetch/l1i_directory.hpp"
#include "model/front/imiss/requests.hpp"
#include "model/inventory/steps.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace imiss {

std::int64_t oldest_prefetch(const ifetch_unit& ifu) {
  std::uint64_t bound = 4294967295u;
  std::int64_t oldest = kNoEntry;
  for (std::int64_t k = 0; k < kCoveringEntries; ++k) {
    const Gps_req_tag& e = ifu.gps_req[k];
    if (!outstanding(e) || e.demandx != 0 || static_cast<std::uint64_t>(e.ask_t) > bound) continue;
    bound = static_cast<std::uint64_t>(e.ask_t);
    oldest = k;
  }
  return oldest;
}

}  // namespace imiss

namespace {

using namespace kernel;
using fetch::kBuild;
using fetch::l1i_real_tag_of;
using fetch::l1i_set_of;
using namespace imiss;

}  // namespace

// The code of this unit (thread r.x) for the set of r.addr, asked by thread
// r.trace; r.u, r.v and r.b name the covering entry, its tag and its cycle.
std::int64_t check_ifu_cg(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  ref& r = *c.data<ref>();
  r.a = r.addr;
  const std::int64_t set = l1i_set_of(r.addr);
  std::int64_t k = 0;
  while (k < imiss::kCoveringEntries) {
    const Gps_req_tag& e = ifu.gps_req[k];
    if (e.touch == 0 && imiss::outstanding(e) && l1i_set_of(e.eff_addr) == set) break;
    ++k;
  }
  if (k == imiss::kCoveringEntries) return kNotCovered;
  Gps_req_tag& e = ifu.gps_req[k];
  r.u = k;
  r.v = e.itag;
  if (r.v < 0 || r.v >= fetch::kNestTags) {
    kernel::fail_body(15, __LINE__);
    return 0;
  }
  const std::int64_t cancelled = deref<gps>(ifu.newgps)->ifetch_itag[r.v].cancelled;
  if (cancelled == 1) {
    e.valid = 0;
    return kCancelled;
  }
  if (cancelled != 0) {
    kernel::fail_body(15, __LINE__);
    return 0;
  }
  r.b = e.ask_t;
  const bool own = r.x == r.trace;
  if (e.demandx == 1) return own ? kOwnDemand : kOtherDemand;
  if (e.demandx != 0) {
    kernel::fail_body(15, __LINE__);
    return 0;
  }
  if (own) return kOwnPrefetch;
  if (r.abcd == 0) {
    if (kBuild.same_line_cover && l1i_real_tag_of(r.r_addr_a) == l1i_real_tag_of(e.r_addr_aa) &&
        r.r_addr_b == e.r_addr_bb)
      return kOtherPrefetchSameLine;
    e.valid = 0;  // the other thread's prefetch gives way
  }
  return kOtherPrefetch;
}

namespace {

// Adds this unit's (thread r.x) outstanding demand requests to r.a and
// prefetches to r.b; an older prefetch than r.c (0: none yet) becomes the
// oldest, with its thread in r.v.
void check_ifux_req(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  ref& r = *c.data<ref>();
  for (const Gps_req_tag& e : ifu.gps_req) {
    if (!imiss::outstanding(e)) continue;
    if (e.demandx == 1) ++r.a;
    if (e.demandx == 0) ++r.b;
  }
  r.y = imiss::oldest_prefetch(ifu);
  if (r.y == kNoEntry) return;
  const std::int64_t asked = ifu.gps_req[r.y].ask_t;
  if (r.c == 0 || asked < r.c) {
    r.c = asked;
    r.v = r.x;
  }
}

// Gives up this unit's oldest prefetch: the nest squashes its request.
void kill_ifux_req(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  ref& r = *c.data<ref>();
  r.y = imiss::oldest_prefetch(ifu);
  if (r.y == kNoEntry) {
    std::fprintf(stderr, " kill but no prefetch ? trace %d victim %d t %f \n", static_cast<int>(r.trace),
                 static_cast<int>(r.x), pass_time());
    java_exit(pass_time());
  }
  Gps_req_tag& e = ifu.gps_req[r.y];
  r.v = e.gps_iid;
  spawn_on_copy(methods::gps::squash_gps_req_ref, c.agent_data, ifu.newgps);
  e.valid = 0;
}

const bool defined = define_method<&check_ifu_cg>(methods::ifetch_unit::check_ifu_cg_ref) &&
                     define_method<&check_ifux_req>(methods::ifetch_unit::check_ifux_req_ref) &&
                     define_method<&kill_ifux_req>(methods::ifetch_unit::kill_ifux_req_ref);

}  // namespace
}  // namespace model
