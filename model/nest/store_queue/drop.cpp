// The drop of a store line's store-queue entries once its store has been
// done in the L1.5: one or two cycles later the line's entries (or those of
// one 64-byte half) are freed, their credits go back to the core, and the
// next group of the line may close. The older form frees the line's first
// entry only.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/store_queue/store_queue.hpp"

namespace model::store_queue {

namespace {

// Only addresses and ids up to this take part in the drop's lowest-first
// searches.
inline constexpr Cycle kLowWord = 0xffffffff;

// The entry of `fits` with the lowest `key` up to kLowWord (the later entry
// on equal keys); -1 when none.
template <class Fits, class Key>
int lowest_entry(const gps& g, Fits fits, Key key) {
  int lowest = -1;
  for (int k = 0; k < kStoreQueue; ++k) {
    const Request_tag& e = g.L1_5_store_q[k];
    if (!fits(e) || u(key(e)) > kLowWord) continue;
    if (lowest < 0 || u(key(e)) <= u(key(g.L1_5_store_q[lowest]))) lowest = k;
  }
  return lowest;
}

}  // namespace

void wake_next_group(gps& g, std::int64_t addr, std::int64_t haddr, std::int64_t t) {
  const int next = lowest_entry(
      g,
      [&](const Request_tag& e) {
        return e.cmd != 0 && e.state < 3 && e.master != 0 && same_line(e.addr, e.Haddr, addr, haddr);
      },
      [](const Request_tag& e) { return e.request_id; });
  if (next < 0) return;
  const std::int64_t group = g.L1_5_store_q[next].request_id;
  for (Request_tag& e : g.L1_5_store_q)
    if (e.request_id == group && e.state < 3) e.ready_time = t;
}

void free_entry(gps& g, int k) {
  Request_tag& e = g.L1_5_store_q[k];
  e.cmd = e.state = e.dcbz = e.request_id = e.master = 0;
  BusyStoreMark::freed(g, k);
  for (Ok_tag& sector : e.sector) sector.ok = 0;
  release_credit(g, k);
}

namespace {

using namespace kernel;
namespace gm = methods::gps;

// A drop mode above this drops one 64-byte half and wakes no group.
inline constexpr std::int64_t kWholeLine = 2;

Task<> drop_at_complete(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  switch (d->g) {
    case 14: co_await wait_for(1); break;
    case 4: co_await wait_for(2); break;
    default: co_await fail(15, here());
  }
  const std::int64_t t = nest::now();
  const std::int64_t id = d->o;
  auto of_line = [id](const Request_tag& e) { return e.cmd != 0 && e.request_id == id; };
  auto address = [](const Request_tag& e) { return e.addr; };
  if (lowest_entry(*g, of_line, address) < 0)
    nest::stop(" 3cant find store_q id %d t %f ", nest::w(id), pass_time());
  d->x = lowest_entry(*g, [&](const Request_tag& e) { return of_line(e) && e.get_rc != 0; }, address);
  if (d->x < 0) nest::stop(" failed store dispatch on clear stq id %d t %f ", nest::w(id), pass_time());
  const Request_tag& dispatched = g->L1_5_store_q[d->x];
  if (d->h <= kWholeLine) {
    d->a = dispatched.addr;
    d->b = dispatched.Haddr;
    wake_next_group(*g, d->a, d->b, t);
  }
  d->cc = d->h > kWholeLine ? 1 : 0;
  d->z = (dispatched.addr >> 6) & 1;
  for (;;) {
    const int k = first_entry(*g, [&](const Request_tag& e) {
      return of_line(e) && (d->cc == 0 || ((e.addr >> 6) & 1) == d->z);
    });
    if (k < 0) break;
    free_entry(*g, k);
  }
}

Task<> drop_first_entry(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  co_await wait_for(2);
  const std::int64_t id = d->o;
  const int k = first_entry(*g, [id](const Request_tag& e) { return e.cmd != 0 && e.request_id == id; });
  if (k < 0) nest::stop(" 3cant find store_q id %d t %f ", nest::w(id), pass_time());
  d->x = k;
  free_entry(*g, k);
  wake_next_group(*g, g->L1_5_store_q[k].addr, g->L1_5_store_q[k].Haddr, nest::now());
}

const bool defined = define_method<&drop_at_complete>(gm::drop_L1_5_store_q_at_complete_gpsctrlx) &&
                     define_method<&drop_first_entry>(gm::drop_L1_5_store_q_gpsctrlx);

}  // namespace
}  // namespace model::store_queue
