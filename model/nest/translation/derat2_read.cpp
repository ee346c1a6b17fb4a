// The second-level data-ERAT read of a table walk, before the TLB: one read a
// cycle through the level's port. A walk that holds a miss-queue entry waits
// for the port; one without gives up when the port is busy or a queue entry
// was taken in this cycle. A hit refreshes the entry's use times.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/translation/derat_write.hpp"

namespace model::translation {
namespace {

using namespace kernel;
using nest::now;

constexpr std::int64_t kUnqueuedReady = 4;  // by_req_ready_time of a read without a queue entry

// The entry matches the reference's page x, segment word c, segment2 and
// size class (the one-thread core compares no thread).
bool matches(const Erat2_dir_tag& e, const ref& r) {
  return e.part_iid == r.a && e.tag == r.x && e.size == r.page_size && e.tstamp != 0 && e.segment == r.c &&
         e.segment2 == r.xaddr_c && (CORVANE_THREADS == 1 || e.trace_erat == r.trace);
}

Task<bool> read_derat2_cosk(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  ref& r = *c.data<ref>();
  Derat2_serializer_tag* port = &dc.derat2_serializer[0];
  r.u = 0;
  const bool queued = r.emq_held.addr != nullptr;
  if (!queued && port->requests != 0) co_return false;
  const auto busy = [port] { return cycle() < static_cast<std::uint64_t>(port->xt); };
  if (busy()) {
    if (!queued) co_return false;
    co_await wait_until([busy] { return !busy(); });
  }
  port->xt = now() + 1;
  if (!queued) port->by_req_ready_time = now() + kUnqueuedReady;
  co_await kernel::call<&page_of_ref>(c.object);
  r.y = r.a = r.v = 0;
  for (r.z = 0; r.z < kErat2Entries; ++r.z) {
    Erat2_dir_tag& e = dc.erat2_dir[0][0][r.z];
    if (!matches(e, r)) continue;
    r.v = 1;
    e.last_tstamp = e.tstamp;
    e.tstamp = now();
    port->mru = r.z;
    co_return true;
  }
  co_return false;
}

const bool defined = define_method<&read_derat2_cosk>(methods::L1Dcache::read_derat2_cosk_ref);

}  // namespace
}  // namespace model::translation
