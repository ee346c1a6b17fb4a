// The cancellation of an instruction fetch's earlier nest requests: a new
// fetch request of the core removes the waiting requests with the same
// `ciu_ptr` from the fetch, instruction-prefetch and suspend queues, and
// accounts each one's sectors to its fetch tag, which is cancelled towards the
// core once the tag's whole line is accounted for.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/queue_removal.hpp"

namespace model::l15 {
namespace {

using namespace kernel;
using nest::stop;
using nest::w;

inline constexpr std::int64_t kLineSectors = 4;

// The queues a fetch searches, in this order: the fetches (10), the
// instruction prefetches (12) and the suspended requests, where only
// instruction requests count.
struct SearchedQueue {
  int queue;
  bool instruction_requests_only;
};
constexpr SearchedQueue kSearched[] = {{10, false}, {12, false}, {kSuspendQueue, true}};

// The first entry of the queue with a command that counts and the fetch's
// `ciu_ptr`; -1 when none.
int entry_of_fetch(const Core_queue_tag& q, std::int64_t ciu_ptr, bool instruction_requests_only) {
  for (int x = 0; x < kQueueEntries; ++x) {
    const Request_tag& r = q.request[x];
    if (r.cmd == 0 || r.ciu_ptr != ciu_ptr) continue;
    if (instruction_requests_only && r.cmd != 1 && r.cmd != 2) continue;
    return x;
  }
  return -1;
}

Task<> squash_gps_req_cosk(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  for (const SearchedQueue& searched : kSearched) {
    d->a = searched.queue;
    const int x = entry_of_fetch(g->core_queue[d->a], d->c, searched.instruction_requests_only);
    if (x < 0) continue;
    d->x = x;
    if (d->x >= g->core_queue[d->a].request_num) stop(" found illegal ifu request %d t %f \n", w(d->a), pass_time());
    co_await call(methods::gps::delete_req_x_from_q_a_and_itag_cosk_gpsctrlx, c.object);
  }
}

// Entry x of core queue a, which must hold it; null when a names no core
// queue.
const Request_tag* held_entry(gps& g, std::int64_t a, std::int64_t x) {
  if (!is_core_queue(a)) return nullptr;
  const Core_queue_tag& q = g.core_queue[a];
  nest::check_removal(x, q.request_num, kQueueEntries, "core queue", w(a));
  return &q.request[x];
}

// The fetch tag `itag`; null when there is none.
Ifetch_itag_tag* fetch_tag(gps& g, std::int64_t itag) {
  return itag >= 0 && itag < nest::size_of(g.ifetch_itag) ? &g.ifetch_itag[itag] : nullptr;
}

void cancel_tag(Inst_back_tag& back, std::int64_t itag) {
  back.itag0_cancel = 1;
  back.itag0 = itag;
}

// Accounts entry x of core queue a to its fetch tag, then deletes it; `o`
// becomes its request id.
void delete_req_x_from_q_a_and_itag_cosk(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Request_tag* r = held_entry(*g, d->a, d->x);
  if (r == nullptr) {
    kernel::fail_body(15, here().value);
    return;
  }
  d->s = r->itag;
  Inst_back_tag& back = core_of(*g).inst_back;
  if (back.itag0_cancel == 1)
    stop(" removing ciu ifu itag %d but tag %d already passed t %f \n", w(d->s), w(back.itag0), pass_time());
  if (back.itag0_cancel != 0) {
    kernel::fail_body(15, here().value);
    return;
  }
  if (r->clone == 0) {
    cancel_tag(back, d->s);
  } else {
    Ifetch_itag_tag* tag = fetch_tag(*g, d->s);
    if (tag == nullptr) {
      kernel::fail_body(15, here().value);
      return;
    }
    d->r = tag->sectors + 2 * r->clone;  // a clone accounts for two sectors per count
    if (d->r > kLineSectors)
      stop(" clone removing 2 from %d total itag %d t %f \n", w(tag->sectors), w(d->s), pass_time());
    if (d->r == kLineSectors)
      cancel_tag(back, d->s);
    else
      tag->sectors = d->r;
  }
  d->o = r->request_id;
  delete_core_entry(*g, d->a, d->x);
}

// Frees the fetch tag of entry x of core queue a (reusable two cycles later),
// then deletes the entry.
void delete_req_x_from_q_a_and_itag(Ctx c) {
  auto* g = c.self<gps>();
  auto* op = c.data<ref>();
  const Request_tag* r = held_entry(*g, op->a, op->x);
  if (r == nullptr) {
    kernel::fail_body(15, here().value);
    return;
  }
  Ifetch_itag_tag* tag = fetch_tag(*g, r->itag);
  if (tag == nullptr) {
    kernel::fail_body(15, here().value);
    return;
  }
  if (tag->used == 0)
    stop(" removing ciu ifu request trace %d tag %d nou in use t %f \n", w(r->thread_id), w(r->itag), pass_time());
  tag->used = 0;
  tag->ready_t = nest::now() + 2;
  delete_core_entry(*g, op->a, op->x);
}

// The fetch unit's drop of a nest request leaves the nest as it is.
void squash_gps_req(Ctx) {}

const bool defined =
    define_method<&squash_gps_req_cosk>(methods::gps::squash_gps_req_cosk_gpsctrlx) &&
    define_method<&delete_req_x_from_q_a_and_itag_cosk>(methods::gps::delete_req_x_from_q_a_and_itag_cosk_gpsctrlx) &&
    define_method<&delete_req_x_from_q_a_and_itag>(methods::gps::delete_req_x_from_q_a_and_itag_ref) &&
    define_method<&squash_gps_req>(methods::gps::squash_gps_req_ref);

}  // namespace
}  // namespace model::l15
