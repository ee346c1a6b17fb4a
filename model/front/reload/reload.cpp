/*
 * Ties a returned sector to the request that asked for it, the fetch group that waits for it and
 * the L1I way that holds its line. Each search compares both real tags and takes the lowest
 * matching index. The two request searches share one loop and differ only in their predicate.
 */
#include "model/front/reload/reload.hpp"

#include "model/front/imiss/requests.hpp"

namespace model::reload {
namespace {

using fetch::kRequests;
using fetch::real_line;
using fetch::RealLine;

bool same_line(const Gps_req_tag& e, RealLine line) {
  return e.r_addr_bb == line.tag2 && fetch::l1i_real_tag_of(e.r_addr_aa) == line.tag1;
}

template <class Matches>
std::int64_t first_request(const ifetch_unit& ifu, const ref& r, Matches matches) {
  const RealLine line = real_line(r);
  for (std::int64_t k = 0; k < kRequests; ++k) {
    const Gps_req_tag& e = ifu.gps_req[k];
    if (imiss::outstanding(e) && same_line(e, line) && matches(e)) return k;
  }
  return kNoEntry;
}

}  // namespace

std::int64_t request_of_tag(const ifetch_unit& ifu, const ref& r) {
  // fetch_id must hold a nest tag here but a request cycle in request_asked_at, which also accepts
  // touches.
  return first_request(ifu, r, [&r](const Gps_req_tag& e) { return e.touch == 0 && e.itag == r.fetch_id; });
}

std::int64_t request_asked_at(const ifetch_unit& ifu, const ref& r) {
  return first_request(ifu, r, [&r](const Gps_req_tag& e) { return e.ask_t == r.fetch_id; });
}

std::int64_t waiting_group(const ifetch_unit& ifu, const ref& r) {
  const RealLine line = real_line(r);
  for (std::int64_t i = 0; i < kDecodeBufs; ++i) {
    const fetch::Group& g = ifu.decode_buf[i];
    if (g.stager_valid_time == 0 && g.used != 0 && g.r_fetch_addr_b == line.tag2 &&
        sector_of(g.fetch_addr) == r.y && fetch::l1i_real_tag_of(g.r_fetch_addr_a) == line.tag1)
      return i;
  }
  return kNoEntry;
}

void mark_resuming(ifetch_unit& ifu, fetch::Group& g) {
  g.schedule = 1;
  // The unit may have no group waiting for the nest, hence the null test.
  if (fetch::Group* waiting = fetch::group(ifu.gps_decode_buf)) waiting->schedule = 1;
}

void find_and_mark(ifetch_unit& ifu, ref& r) {
  // Callers must test b before u, since a failed search leaves u at its old value.
  r.b = 0;
  const std::int64_t i = waiting_group(ifu, r);
  if (i == kNoEntry) return;
  r.u = i;
  mark_resuming(ifu, ifu.decode_buf[i]);
  r.b = 1;
}

std::int64_t line_way(const fetch::L1iSet& set, const ref& r, std::int64_t bits) {
  const RealLine line = real_line(r);
  const std::int64_t ea_tag = ea_tag_of_line(r.e_tag);
  // The real tags are compared too, because an EA alias can match on the EA tag alone;
  // check_for_shared_line passes 0 as bits to find a line held under another thread mask.
  for (std::int64_t w = 0; w < fetch::kL1iWays; ++w)
    if (fetch::ea_match(set[w], ea_tag, bits) && fetch::holds(set[w], line)) return w;
  return fetch::kNoWay;
}

}  // namespace model::reload
