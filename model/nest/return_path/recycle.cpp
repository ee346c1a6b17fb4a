// The retry queue of the return path and the agents that move recycled
// return records into it.
#include "kernel/method.hpp"
#include "model/common/host_stores.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/return_path/return_path.hpp"

namespace model::return_path {

void append_retry(gps& g, const Recycle_queue_tag& r) {
  if (g.retry_request_num < 0 || g.retry_request_num >= kRetryEntries)
    nest::stop(" retry_request_num overflow t %f ", kernel::pass_time());
  copy_in_line(g.retry_queue[g.retry_request_num++], r);
  if (g.retry_request_num > kRetryEntries - 1) nest::stop(" retry_request_num overflow t %f ", kernel::pass_time());
}

namespace {

using namespace kernel;

// A recycled record moves to the retry queue after its wait unless the L1.5
// cancelled its fetch meanwhile (request id 0); its slot is free either way.
template <std::int64_t Wait>
Task<> move_recycle_to_retry(Ctx c) {
  auto* d = c.data<gpsctrlx>();
  co_await wait_for(Wait);
  auto* g = c.self<gps>();
  if (d->m < 0 || d->m >= kRecycleSlots) co_await fail(15, here());
  Recycle_queue_tag& r = g->recycle_queue[d->m];
  if (r.request_id != 0) append_retry(*g, r);
  r.xtime = 0;
}

const bool defined = define_method<&move_recycle_to_retry<3>>(methods::gps::move_recycle_to_retry_gpsctrlx) &&
                     define_method<&move_recycle_to_retry<2>>(methods::gps::move_recycle_to_retry2_gpsctrlx);

}  // namespace
}  // namespace model::return_path
