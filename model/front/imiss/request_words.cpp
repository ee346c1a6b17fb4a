// What a demand request and a prefetch request write alike: the nest tag,
// the request word's addresses, the request table entry and its pair.
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/live_requests.hpp"
#include "model/front/imiss/requests.hpp"

namespace model::imiss {

using fetch::kBuild;

// The parity is read from total_demand_misses as it stands, so where odd_request is not 0 the
// answer changes with each further miss counted.
std::int64_t pair_base(const ifetch_unit& ifu) {
  return kBuild.odd_request != 0 && ifu.total_demand_misses % 2 != 0 ? kBuild.odd_request : 0;
}

void point_core_slot(ifetch_unit& ifu, std::int64_t e, int t) {
  // A negative ciu_step leaves ciu_ptr as it was.
  if (kBuild.ciu_step >= 0) ifu.ciu_ptr = e + kBuild.ciu_step * t;
}

void take_nest_tag(Ifetch_itag_tag& tag, const ref& r, std::int64_t demandx, std::int64_t now) {
  tag.used = now;
  tag.cancelled = tag.sectors = tag.ready_t = tag.b_to_b = 0;
  tag.demandx = demandx;
  tag.req_iid = r.fetch_id;
  tag.thread_id = r.trace;
}

void address_request(Ifu_req_tag& req, const ref& r, std::int64_t kind) {
  req.thread_id = r.trace;
  req.core_id = r.addr;
  req.addr = r.r_addr_a;
  req.Haddr = r.r_addr_b;
  req.lmqid = request_lmqid(kind, r.addr);
}

void record_request(ifetch_unit& ifu, std::int64_t k, const ref& r, std::int64_t itag, std::int64_t demandx,
                    std::int64_t now) {
  Gps_req_tag& e = ifu.gps_req[k];
  e.r_addr_aa = r.r_addr_a;
  e.r_addr_bb = r.r_addr_b;
  e.eff_addr = r.addr;
  e.valid = 1;
  e.demandx = demandx;
  e.itag = itag;
  e.grptag = r.gtag;
  e.req_iid = r.fetch_id;
  e.used = 0;
  e.ask_t = now;
  // A reused entry can still hold its former line's statuses, such as the 2 that
  // drop_partial_gps_request leaves.
  for (Status_tag& s : e.sector) s.status = 0;
  e.shared_status = r.shared;
  e.touch = e.cancel = 0;
  fetch::LiveRequests::mark(ifu, k);
}

}  // namespace model::imiss
