// The nest's callbacks into a thread's instruction-miss request table, on
// the unit of the request's thread: whether the request of a tag is still
// wanted, the drop of a request or of half its line, and the nest request id
// an entry records. Each answers in the cycle it is called in.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/front/imiss/requests.hpp"
#include "model/inventory/steps.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using fetch::now;
using imiss::kNoEntry;

constexpr std::int64_t kLineSectors = 4;
constexpr std::int64_t kHalfLine = 2;         // sectors a partial drop accounts
constexpr std::int64_t kAbandoned = 2;        // sector status of a dropped half line
constexpr std::int64_t kTagHoldCycles = 7;    // a released tag is free again after these
constexpr bool kFourThreads = CORVANE_THREADS == 4;  // an id for no entry stops the run

int w(std::int64_t v) { return static_cast<int>(v); }

// The first outstanding entry of nest tag `itag`, or kNoEntry.
std::int64_t entry_of_tag(const ifetch_unit& ifu, std::int64_t itag) {
  for (std::int64_t k = 0; k < fetch::kRequests; ++k)
    if (ifu.gps_req[k].itag == itag && imiss::outstanding(ifu.gps_req[k])) return k;
  return kNoEntry;
}

// Code 0 while a request of tag `cc` that the fetch unit did not mark
// unwanted covers entries 0 to 3, else 1.
std::int64_t check_gps_request(Ctx c) {
  const ifetch_unit& ifu = *c.self<ifetch_unit>();
  const gpsctrlx& d = *c.data<gpsctrlx>();
  for (std::int64_t k = 0; k < imiss::kCoveringEntries; ++k) {
    const Gps_req_tag& e = ifu.gps_req[k];
    if (e.cancel == 0 && e.itag == d.cc && imiss::outstanding(e)) return 0;
  }
  return 1;
}

// Frees the entry of tag `cc` (`y`), with its fetch id in `h` (0: none).
void drop_gps_request(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  d.h = 0;
  const std::int64_t k = entry_of_tag(ifu, d.cc);
  if (k == kNoEntry) return;
  d.y = k;
  ifu.gps_req[k].valid = 0;
  d.h = ifu.gps_req[k].req_iid;
}

// The nest gives up the half line of address `a` of tag `cc`: the tag counts
// two more sectors and is released once all four are accounted, the entry
// (`y`) marks the half abandoned and is freed with the tag.
void drop_partial_gps_request(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  if (d.cc < 0 || d.cc >= fetch::kNestTags) return kernel::fail_body(15, __LINE__);
  Ifetch_itag_tag& tag = deref<gps>(ifu.newgps)->ifetch_itag[d.cc];
  const std::int64_t n = tag.sectors + kHalfLine;
  if (n > kLineSectors) {
    std::fprintf(stderr, " clone adding 2 from %d to total itag %d t %f \n", w(d.o), w(tag.sectors), pass_time());
    java_exit(pass_time());
  }
  if (n == kLineSectors) {
    tag.used = tag.sectors = 0;
    tag.ready_t = now() + kTagHoldCycles;
  } else {
    tag.sectors = n;
  }
  const std::int64_t k = entry_of_tag(ifu, d.cc);
  if (k == kNoEntry) {
    d.h = 0;
    return;
  }
  d.y = k;
  Gps_req_tag& e = ifu.gps_req[k];
  const std::int64_t first = ((d.a >> 5) & 3) < 2 ? 0 : 2;
  e.sector[first].status = e.sector[first + 1].status = kAbandoned;
  if (tag.used == 0) e.valid = 0;
}

// Records nest request id `o` in the entry of tag `d` made in the previous
// cycle: code 1, or 0 when there is no such outstanding entry.
Task<std::int64_t> set_gps_iid(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  for (d.r = 0; d.r < fetch::kRequests; ++d.r)
    if (ifu.gps_req[d.r].itag == d.d && ifu.gps_req[d.r].ask_t == now() - 1) break;
  if (d.r == fetch::kRequests) {
    if (!kFourThreads) co_return 0;
    std::fprintf(stderr, " id %d itag %d couldnt find gps_req t %f ", w(d.o), w(d.d), pass_time());
    spawn(methods::ifetch_unit::look_at_gps_req_ctrl, c.object);
    co_await wait_for(1);
    java_exit(pass_time());
  }
  Gps_req_tag& e = ifu.gps_req[d.r];
  if (!imiss::outstanding(e)) co_return 0;
  e.gps_iid = d.o;
  if (d.d < 0 || d.d >= fetch::kNestTags) co_await fail(15, Line{__LINE__});
  Ifetch_itag_tag& tag = deref<gps>(ifu.newgps)->ifetch_itag[d.d];
  if (e.req_iid != tag.req_iid) {
    std::fprintf(stderr, " id %d itag %d mismatch req_iid t %f \n", w(d.o), w(d.d), pass_time());
    co_await wait_for(1);
    java_exit(pass_time());
  }
  tag.gps_iid = d.o;
  co_return 1;
}

// Frees the outstanding touch entry (`r`) that recorded nest request id `o`.
void clear_gps_iid(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  for (std::int64_t k = 0; k < fetch::kRequests; ++k) {
    Gps_req_tag& e = ifu.gps_req[k];
    if (e.touch == 1 && e.gps_iid == d.o && imiss::outstanding(e) && e.demandx == 0) {
      d.r = k;
      e.valid = 0;
      return;
    }
  }
}

// Releases the first outstanding entry (`c`) of real line `e`, `f` when it is
// entry `h` - 1.
void invalidate_ifetch(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  for (std::int64_t k = 0; k < fetch::kRequests; ++k) {
    Gps_req_tag& e = ifu.gps_req[k];
    if (e.r_addr_aa != d.e || e.r_addr_bb != d.f || !imiss::outstanding(e)) continue;
    d.c = k;
    if (d.h - 1 == k) {
      e.valid = e.used = e.ask_t = 0;
      for (Status_tag& s : e.sector) s.status = 0;
    }
    return;
  }
}

const bool defined =
    define_method<&drop_gps_request>(methods::ifetch_unit::drop_gps_request_gpsctrlx, 11904) &&
    define_method<&drop_partial_gps_request>(methods::ifetch_unit::drop_partial_gps_request_gpsctrlx, 11905) &&
    define_method<&check_gps_request>(methods::ifetch_unit::check_gps_request_gpsctrlx, 11906) &&
    define_method<&set_gps_iid>(methods::ifetch_unit::set_gps_iid_gpsctrlx, 12038) &&
    define_method<&clear_gps_iid>(methods::ifetch_unit::clear_gps_iid_gpsctrlx, 12039) &&
    define_method<&invalidate_ifetch>(methods::ifetch_unit::invalidate_ifetch_gpsctrlx, 12042);

}  // namespace
}  // namespace model
