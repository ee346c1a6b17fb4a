// The doubleword statistics of a store line in the directory stage: per
// pair of sectors, the doublewords the store writes only in part (and, after
// a store-read hit, those it writes at all), singly or both of a 16-byte pair.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/store_queue/store_queue.hpp"

namespace model::store_lines {
namespace {

using namespace kernel;
using namespace store_queue;
namespace gm = methods::gps;

// The store read hit: the line is written.
inline constexpr std::int64_t kWriteHit = 2;

bool partial(std::int64_t bytes) { return bytes > 0 && bytes < 0xff; }

void inspect_8byte_pair(Ctx c) {
  auto* g = c.self<gps>();
  const auto* d = c.data<gpsctrlx>();
  if (d->m < 0 || d->m > 1) {
    kernel::fail_body(15, here().value);
    return;
  }
  auto& st = stat_of(*g);
  for (int j = 0; j < 4; ++j) {
    const std::int64_t first = (d->a >> (8 * j)) & 0xff, second = (d->b >> (8 * j)) & 0xff;
    if (partial(first) && partial(second))
      ++st.read16[d->m][0].count;
    else if (partial(first) || partial(second))
      ++st.read8[d->m][0].count;
    if (g->store_status != kWriteHit) continue;
    if (first != 0 && second != 0)
      ++st.writ16[0].count;
    else if (first != 0 || second != 0)
      ++st.writ8[0].count;
  }
}

Task<> update_16b_stats(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  d->a = g->dispatch_L1_5[0].addr;
  d->b = g->dispatch_L1_5[0].Haddr;
  if (g->store_status != kWriteHit) g->store_status = l15_way_of(*g, d->a, d->b) >= 0 ? 1 : 0;
  const auto& sectors = g->store_sector;
  if (g->store_status == 0) {
    int k = 0;
    while (k < 4 && sectors[k].ok == 0) ++k;
    if (k == 4) co_await fail(15, here());
    d->a = sectors[k].ok;
    d->b = sectors[k ^ 1].ok;
    d->m = 0;
    co_await call(gm::inspect_8byte_pair_gpsctrlx, c.object);
    co_return;
  }
  for (const std::int64_t half : {0, 1}) {
    d->a = sectors[2 * half].ok;
    d->b = sectors[2 * half + 1].ok;
    if (d->a == 0 && d->b == 0) continue;
    d->m = half;
    co_await call(gm::inspect_8byte_pair_gpsctrlx, c.object);
  }
}

const bool defined = define_method<&inspect_8byte_pair>(gm::inspect_8byte_pair_gpsctrlx) &&
                     define_method<&update_16b_stats>(gm::update_16b_stats_gpsctrlx);

}  // namespace
}  // namespace model::store_lines
