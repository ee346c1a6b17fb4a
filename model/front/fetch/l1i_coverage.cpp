#include "model/front/fetch/l1i_access.hpp"

#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/l1i_directory.hpp"
#include "model/front/fetch/live_requests.hpp"

namespace model::fetch {
namespace {

constexpr std::int64_t kSectorWritten = 2;
constexpr std::int64_t kBackground = 1;  // under_bht

Next relook(std::int64_t cycles) { return {Next::Relookup, cycles}; }

bool same_line(const Gps_req_tag& q, const ref& r) {
  return RealLine{l1i_real_tag_of(q.r_addr_aa), q.r_addr_bb} == real_line(r);
}

// The thread's own request covers the line: a written sector is looked up
// again, a redirected group keeps waiting, any other waits for the nest.
Next own_request_sector(Access& a, const Gps_req_tag& q) {
  a.r.y = a.r.ics;
  if (q.sector[a.r.y].status == kSectorWritten) return relook(4);
  if (a.g.origin == 2 || a.g.origin == 3) return {Next::Again};
  a.ifu.fetch_state = 7;
  return {Next::End};
}

}  // namespace

std::int64_t free_nest_tag(const gps& nest, std::int64_t now) {
  for (std::int64_t k = 0; k < kNestTags; ++k)
    if (nest.ifetch_itag[k].used == 0 && nest.ifetch_itag[k].ready_t < now) return k;
  return -1;
}

Next new_request(Access& a, std::int64_t now) {
  const bool background = a.r.under_bht == kBackground;
  // The set from the address: the coverage check leaves the address itself in `a`.
  const L1iSet& set = a.ic.dir[l1i_set_of(a.r.addr)];
  const std::int64_t bits = a.ic.thread[a.t].bits;
  // The look-up's own search: a line in a way it does not search has not
  // arrived for it, and looking up again would miss for ever.
  const std::int64_t w = ea_searched(set, a.r.z, bits) ? first_ea_match(set, a.r.z, bits) : kNoWay;
  if (w != kNoWay && a.r.prefetch != 1 && holds(set[w], real_line(a.r))) {
    if (background) return {Next::End};
    const std::int64_t valid = set[w].sector[a.r.ics].valid;
    if (valid != 0 && valid != 1) return {Next::Bad};
    if (valid == 1) return relook(3);
  }
  if (free_nest_tag(a.nest, now) < 0) {
    if (background) return {Next::End};
    a.ifu.retry_gps_request_itag = 1;
    ++a.st.IFU_HOLD[a.t][9].cnt;
    return {Next::Again};
  }
  if (a.ifu.retry_gps_request_itag == 1) return relook(4);
  if (a.ic.a_gps_fetch_req != 0) return background ? Next{Next::End} : Next{Next::Again};
  return {Next::Request};
}

Next act_on_coverage(Access& a, std::int64_t code, std::int64_t now) {
  const bool background = a.r.under_bht == kBackground;
  if (code < 0 || code > 6) return {Next::Bad};
  if (code == 4) {
    if (a.ifu.retry_gps_request != 1) return new_request(a, now);
    return background ? Next{Next::End} : relook(0);
  }
  if (background) return {Next::End};
  switch (code) {
    case 0:  // another thread's demand request
    case 6:  // another thread's prefetch of the same line
      a.ifu.retry_gps_request = 1;
      return {Next::Again};
    case 2:  // another thread's prefetch of another line
    case 5:  // the covering request was cancelled
      return relook(4);
    default:
      break;
  }
  if (a.r.u < 0 || a.r.u >= kRequests) return {Next::Bad};
  Gps_req_tag& q = a.ifu.gps_req[a.r.u];
  if (code == 1) return same_line(q, a.r) ? own_request_sector(a, q) : new_request(a, now);
  // Code 3: the thread's own prefetch covers the set.
  if (!same_line(q, a.r)) {
    q.valid = 0;
    return kBuild.covering_copy ? new_request(a, now) : relook(4);
  }
  if (kBuild.covering_copy) {
    a.ifu.gps_req[0] = q;
    a.ifu.gps_req[0].demandx = 1;
    LiveRequests::mark(a.ifu, 0);
    q.valid = 0;
  } else {
    for (Gps_req_tag& e : a.ifu.gps_req) e.demandx = 0;
    q.demandx = 1;  // the prefetch becomes the demand request
  }
  return own_request_sector(a, q);
}

}  // namespace model::fetch
