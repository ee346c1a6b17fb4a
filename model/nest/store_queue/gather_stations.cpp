// The credit return of a store placed in the L1.5 store queue (two cycles
// after a merge its credit goes back to the core) and the busy gather
// stations of the two L1.5 interleaves, at most eight each.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/store_queue/store_queue.hpp"

namespace model::store_queue {
namespace {

using namespace kernel;
namespace gm = methods::gps;

inline constexpr std::int64_t kStationsPerInterleave = 8;

// `c` 0 gives entry x's credit back; 1 keeps it (the store took an entry).
Task<> return_store_credit(Ctx c) {
  auto* g = c.self<gps>();
  const auto* d = c.data<gpsctrlx>();
  co_await wait_for(2);
  switch (d->c) {
    case 0: release_credit(*g, d->x); break;
    case 1: break;
    default: co_await fail(15, here());
  }
  co_await wait_for(1);
  co_await wait_for(1);
}

bool take_gather_station(Ctx c) {
  auto* g = c.self<gps>();
  auto* op = c.data<inst>();
  op->x = interleave(op->addr);
  Cnt_tag& busy = g->gather_cg_limit[op->x];
  if (busy.cnt >= kStationsPerInterleave) return false;
  ++busy.cnt;
  return true;
}

Task<> free_gather_station(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  co_await wait_for(3);
  d->x = interleave(d->a);
  Cnt_tag& busy = g->gather_cg_limit[d->x];
  if (busy.cnt == 0) nest::stop(" decr .. gather lin about to go neg t %f\n", pass_time());
  --busy.cnt;
}

const bool defined = define_method<&return_store_credit>(gm::decrement_gather_station_L1_5_gpsctrlx) &&
                     define_method<&take_gather_station>(gm::increment_gather_station_inst) &&
                     define_method<&free_gather_station>(gm::decrement_gather_station_gpsctrlx);

}  // namespace
}  // namespace model::store_queue
